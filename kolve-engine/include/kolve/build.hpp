// Building the BDD of a validated static tree, variable i = event i.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "kolve/bdd.hpp"
#include "kolve/model.hpp"

namespace kolve {

// Builds the diagrams of the tree's nodes into one manager, memoised by id,
// so a shared subtree is built once. The tree must outlive the builder.
// Throws InternalError for an id that names nothing or a dynamic gate.
class BddBuilder {
 public:
  BddBuilder(const Tree& tree, BddManager& manager);
  NodeId build(std::string_view id);

 private:
  NodeId build_gate(const Gate& gate);

  const Tree& tree_;
  BddManager& manager_;
  std::unordered_map<std::string_view, std::uint32_t> event_index_;
  std::unordered_map<std::string_view, const Gate*> gates_;
  std::unordered_map<std::string_view, bool> houses_;
  std::unordered_map<std::string_view, NodeId> memo_;
};

// The diagram of the tree's top event in a new manager.
Bdd build_bdd(const Tree& tree, NodeBudget* budget = nullptr);

}  // namespace kolve
