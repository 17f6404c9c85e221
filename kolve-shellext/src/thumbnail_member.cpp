#include "thumbnail_member.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace kolve::shellext {
namespace {

// Walks the parse events and remembers the last top-level "thumbnail" value.
class ThumbnailMemberReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return scalar(false); }
  bool boolean(bool) override { return scalar(false); }
  bool number_integer(number_integer_t) override { return scalar(false); }
  bool number_unsigned(number_unsigned_t) override { return scalar(false); }
  bool number_float(number_float_t, const string_t&) override { return scalar(false); }
  bool binary(binary_t&) override { return scalar(false); }

  bool string(string_t& value) override {
    if (is_thumbnail_value()) text_ = std::move(value);
    return scalar(true);
  }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (depth_ == 1) key_is_thumbnail_ = name == "thumbnail";
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  std::optional<std::string> result() && {
    if (!top_is_object_ || !has_string_) return std::nullopt;
    return std::move(text_);
  }

 private:
  bool is_thumbnail_value() const { return depth_ == 1 && top_is_object_ && key_is_thumbnail_; }

  bool scalar(bool is_string) {
    if (is_thumbnail_value()) {
      has_string_ = is_string;
      if (!is_string) text_.clear();
    }
    return true;
  }

  bool open(bool is_object) {
    if (depth_ == 0) top_is_object_ = is_object;
    scalar(false);
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool top_is_object_ = false;
  bool key_is_thumbnail_ = false;
  bool has_string_ = false;
  std::string text_;
};

constexpr std::uint8_t kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool starts_with_byte_order_mark(std::span<const std::uint8_t> file) {
  return file.size() >= 3 && file[0] == kUtf8ByteOrderMark[0] && file[1] == kUtf8ByteOrderMark[1] &&
         file[2] == kUtf8ByteOrderMark[2];
}

}  // namespace

std::optional<std::string> find_thumbnail_member(std::span<const std::uint8_t> file) {
  // The JSON reader would skip a byte-order mark silently; project files never
  // carry one, so a file that does is not one of ours.
  if (starts_with_byte_order_mark(file)) return std::nullopt;
  // The reader also takes a NUL byte for the end of the input and would
  // ignore whatever follows it; valid JSON never holds a raw NUL byte.
  if (std::find(file.begin(), file.end(), std::uint8_t{0}) != file.end()) return std::nullopt;
  ThumbnailMemberReader reader;
  const bool complete =
      nlohmann::json::sax_parse(file.begin(), file.end(), &reader, nlohmann::json::input_format_t::json, true);
  if (!complete) return std::nullopt;
  return std::move(reader).result();
}

}  // namespace kolve::shellext
