// Reading a Tree straight from its JSON text, without a document in between.
#pragma once

#include <optional>
#include <string_view>

#include "kolve/model.hpp"

namespace kolve {

// The tree of a text that is valid JSON of a well-formed tree, read as the
// events of the JSON parser come in; nothing when anything is amiss (not
// JSON, a number beyond a double, a member twice, a missing or mistyped
// member, ...). Whatever it returns is what reading the parsed document
// gives; the caller reads the document to word the problem otherwise.
std::optional<Tree> read_well_formed_tree_text(std::string_view text);

}  // namespace kolve
