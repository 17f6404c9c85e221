/*
 * Turns a list of stream items into one line of text, so that a test table can state a whole
 * result as a plain string. Items are written in list order with one space between them, and an
 * empty list gives an empty string. Values are copied in without escaping, so the text is meant
 * for comparison and not for parsing back.
 */
#pragma once
// A compact text form of stream items, for tables of expected results.
#include <sstream>
#include <string>
#include <vector>

#include "kolve/ai/wire.hpp"

namespace kolve::ai {

// A missing value prints as "-" and a present but empty one as nothing, so `[0,-,-,-]` and
// `[0,,,]` stay different results.
inline std::string opt_text(const std::optional<std::string>& t) { return t ? *t : "-"; }

inline std::string items_text(const std::vector<StreamItem>& items) {
  std::ostringstream out;
  bool first_item = true;
  for (const StreamItem& it : items) {
    if (!first_item) out << ' ';
    first_item = false;
    if (auto* d = std::get_if<item::Delta>(&it)) {
      out << "Delta(" << d->text << ")";
    } else if (auto* r = std::get_if<item::Reasoning>(&it)) {
      out << "Reasoning(" << r->text << ")";
    } else if (auto* t = std::get_if<item::ToolCallDeltas>(&it)) {
      out << "ToolCallDeltas(";
      bool first = true;
      for (const auto& d : t->deltas) {
        if (!first) out << ' ';
        first = false;
        out << '[' << d.index << ',' << opt_text(d.id) << ',' << opt_text(d.name) << ',' << opt_text(d.arguments)
            << ']';
      }
      out << ")";
    } else if (auto* u = std::get_if<item::Usage>(&it)) {
      out << "Usage(" << u->prompt << ',' << u->completion << ',' << u->cached << ")";
    } else if (auto* f = std::get_if<item::FinishReason>(&it)) {
      out << "FinishReason(" << f->reason << ")";
    } else if (auto* s = std::get_if<item::Sources>(&it)) {
      out << "Sources(";
      // Source entries follow each other without a space, unlike the tool call fragments above.
      for (const auto& src : s->sources)
        out << '[' << src.index << ',' << src.title << ',' << src.url << ',' << src.site_name << ']';
      out << ")";
    } else if (std::holds_alternative<item::Done>(it)) {
      out << "Done";
    } else if (auto* e = std::get_if<item::ProviderError>(&it)) {
      out << "ProviderError(" << e->message << ")";
    }
  }
  return out.str();
}

}  // namespace kolve::ai
