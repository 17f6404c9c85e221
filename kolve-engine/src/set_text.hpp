// The JSON text of ids and of families of sets, as the JSON library's dump
// writes them.
#pragma once

#include <string>

#include "kolve/cut_set_list.hpp"
#include "text_out.hpp"

namespace kolve {

// Plain printable ASCII needs no escaping.
inline bool is_plain_id(const std::string& id) {
  for (unsigned char c : id) {
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

// An id as a JSON string: escaped by the JSON library, invalid UTF-8
// replaced (writing never fails on an id).
std::string escaped_id(const std::string& id);

// [[id, ...], ...]: each id's text is made once, and each set is written in
// one piece.
void write_sets(TextOut& out, const CutSetList& sets);

}  // namespace kolve
