// Failures inside the engine that are not defects of the input tree. They are
// thrown by the inner operations and turned into error values at the entries.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kolve {

// What a caller may act on in a failure, beside its text for the user. A
// failure without a code is only shown.
enum class FailureCode {
  none,
  cancelled,      // the caller's cancel flag stopped the analysis
  node_budget,    // the diagrams grew past the node budget (NodeBudgetExceeded)
  work_budget,    // the diagram operations took more steps than the work budget (WorkBudgetExceeded)
  out_of_memory,  // an allocation failed
  internal,       // a broken precondition or an unexpected exception, caught at an entry
};

// The code's name in the JSON form of a rejection; empty for none. These are
// the only places the names are written; the host's boundaries use
// `internal` for the exceptions they catch.
constexpr const char* failure_code_name(FailureCode code) {
  switch (code) {
    case FailureCode::none: return "";
    case FailureCode::cancelled: return "cancelled";
    case FailureCode::node_budget: return "node_budget";
    case FailureCode::work_budget: return "work_budget";
    case FailureCode::out_of_memory: return "out_of_memory";
    case FailureCode::internal: return "internal";
  }
  return "";
}

// A broken precondition of an inner operation (for example a dynamic gate
// handed to the static BDD builder). The entries never let one happen; if one
// does, the entry answers with its text.
struct InternalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A BDD manager grew past the node budget of the analysis.
struct NodeBudgetExceeded : std::runtime_error {
  explicit NodeBudgetExceeded(std::uint64_t budget);
  std::uint64_t budget;
};

// The diagram operations of an analysis took more steps than its work
// budget (a tree whose operations keep being recomputed, or whose diagram
// grows too slowly for the node budget to stop it in time).
struct WorkBudgetExceeded : std::runtime_error {
  explicit WorkBudgetExceeded(std::uint64_t budget);
  std::uint64_t budget;
};

}  // namespace kolve
