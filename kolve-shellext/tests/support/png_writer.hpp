#pragma once
// Test support: writes real PNG files (8-bit RGBA, uncompressed deflate
// blocks), base64-encodes bytes and wraps a thumbnail in a project file text
// laid out the way the program writes it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kolve::shellext::testing {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Rgba> pixels;  // row by row from the top
  Rgba at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

Image make_image(std::uint32_t width, std::uint32_t height,
                 const std::function<Rgba(std::uint32_t x, std::uint32_t y)>& pixel);

// Four quadrants of different colours (the lower right one half transparent),
// big enough blocks that any scaler keeps their centres' colours.
Image quadrant_image(std::uint32_t width, std::uint32_t height);

std::vector<std::uint8_t> encode_png(const Image& image);

std::string encode_base64(const std::vector<std::uint8_t>& bytes);

// A small project file whose members are written with two-space indentation
// and whose last member is `thumbnail_json` (a JSON value written as is) under
// the key "thumbnail"; without a value the key is left out.
std::string project_file_text(const std::optional<std::string>& thumbnail_json);

// JSON string literal of a base64 text (base64 needs no escaping).
std::string json_string(const std::string& text);

}  // namespace kolve::shellext::testing
