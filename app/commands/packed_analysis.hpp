#pragma once
// The packed reply of analyze_tree, which the web UI asks for with
// `packedSets: true`: the engine's JSON of the analysis (same members, same
// order) with the three long lists in forms the page reads many times faster
// than nested arrays (a 100,000-set answer is some 5 MB of JSON otherwise):
//   "min_cut_sets", "min_path_sets":
//     {"kind":"packed_sets","count":N,"ids":[id, ...],"sets":"0,4 1,2,3 ..."}
//     each set as the positions of its ids in `ids`, in the set's order,
//     joined by ","; the sets joined by " " in the family's order (N sets;
//     an empty set is an empty run);
//     or, where the engine holds the sets as rows of bits and those are the
//     shorter text:
//     {"kind":"packed_rows","count":N,"ids":[id, ...],"words":W,"rows":"<base64>"}
//     each set as W 64-bit words, most significant byte first; position p
//     is bit 63 - p % 64 of word p / 64 and a set lists its ids in the
//     order of their positions;
//   "quantitative"."cut_set_probability":
//     {"kind":"packed_numbers","count":N,"float64le":"<base64>"}
//     the doubles' bytes, little-endian, in standard base64 with padding.
#include <kolve/results.hpp>
#include <string>

namespace kolve::commands {

std::string write_packed_tree_analysis(const kolve::TreeAnalysis& analysis);

// Standard base64 with padding (RFC 4648).
std::string base64_encode(const unsigned char* bytes, std::size_t size);

}  // namespace kolve::commands
