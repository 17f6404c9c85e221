/*
 * Builds the test pictures and turns them into PNG bytes, base64 text and project file text.
 * encode_png writes the signature and then the IHDR, IDAT and IEND chunks through put_chunk, with
 * the pixel rows wrapped by zlib_stored. Nothing is compressed, so the output size follows
 * directly from the picture size, and no image library takes part in making the input that the
 * tests feed to the code under test.
 */
#include "png_writer.hpp"

#include <array>

namespace kolve::shellext::testing {
namespace {

// Table-driven CRC-32 as PNG uses it, with the table built on the first call. Passing the result
// for one piece as `crc` continues over the next, because the inversion on entry undoes the one on
// return.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Two running sums modulo 65521, with `a` starting at 1. The single byte 0x61 gives a = b = 98, so
// the result is 0x00620062.
std::uint32_t adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Most significant byte first, the order PNG uses for its integers: 512 becomes 00 00 02 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 24));
  out.push_back(std::uint8_t(v >> 16));
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

// The length field counts the data alone, while the CRC also covers the four type letters, hence
// the joined body.
void put_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  put_u32(out, std::uint32_t(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t pos = 0;
  // The body runs once even for empty input, because a deflate stream needs a final block.
  do {
    // A stored block's length field has 16 bits. A 512x320 picture has 320 * 2049 = 655680 raw
    // bytes, which takes ten full blocks and one of 330.
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool final_block = pos + n == raw.size();
    out.push_back(final_block ? 1 : 0);
    // The length and its complement go low byte first, unlike the big-endian checksum at the end
    // of the stream.
    out.push_back(std::uint8_t(n));
    out.push_back(std::uint8_t(n >> 8));
    out.push_back(std::uint8_t(~n));
    out.push_back(std::uint8_t(~n >> 8));
    out.insert(out.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  // The checksum covers the raw bytes, without the block headers.
  put_u32(out, adler32(raw));
  return out;
}

}  // namespace

Image make_image(std::uint32_t width, std::uint32_t height,
                 const std::function<Rgba(std::uint32_t, std::uint32_t)>& pixel) {
  Image image{width, height, {}};
  image.pixels.reserve(std::size_t(width) * height);
  // Rows outside, columns inside: Image::at relies on this order when it computes y * width + x.
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) image.pixels.push_back(pixel(x, y));
  return image;
}

Image quadrant_image(std::uint32_t width, std::uint32_t height) {
  return make_image(width, height, [=](std::uint32_t x, std::uint32_t y) {
    // With an odd side the extra line goes to the right or bottom half: a height of 9 gives 4 rows
    // above and 5 below.
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!right && !bottom) return Rgba{220, 30, 40, 255};
    if (right && !bottom) return Rgba{20, 160, 60, 255};
    if (!right) return Rgba{30, 60, 200, 255};
    return Rgba{200, 100, 50, 128};
  });
}

std::vector<std::uint8_t> encode_png(const Image& image) {
  std::vector<std::uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> header;
  put_u32(header, image.width);
  put_u32(header, image.height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  put_chunk(out, "IHDR", header);
  std::vector<std::uint8_t> raw;
  // Each row takes one filter byte plus four bytes per pixel.
  raw.reserve(std::size_t(image.height) * (1 + std::size_t(image.width) * 4));
  for (std::uint32_t y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter: none
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const Rgba p = image.at(x, y);
      raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
    }
  }
  put_chunk(out, "IDAT", zlib_stored(raw));
  put_chunk(out, "IEND", {});
  return out;
}

std::string encode_base64(const std::vector<std::uint8_t>& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
  }
  // Absent bytes count as zero, so the unused bits of the last character are zero as the strict
  // decoder demands: 0x66 becomes Zg==.
  if (bytes.size() - i == 1) {
    const std::uint32_t v = bytes[i] << 16;
    out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
  }
  return out;
}

std::string json_string(const std::string& text) { return "\"" + text + "\""; }

// The comma is written together with the member, so the text is valid JSON with or without it.
// Passing "null" is different from passing no value: it writes the key with a JSON null. The
// truncation test depends on the thumbnail being last and followed by just a line break and a
// brace.
std::string project_file_text(const std::optional<std::string>& thumbnail_json) {
  std::string text =
      "{\n"
      "  \"schemaVersion\": 1,\n"
      "  \"meta\": {\n"
      "    \"name\": \"泵站失效\"\n"
      "  },\n"
      "  \"tree\": {\n"
      "    \"topEventId\": \"T1\",\n"
      "    \"nodes\": {\n"
      "      \"T1\": {\n"
      "        \"id\": \"T1\",\n"
      "        \"kind\": \"top\",\n"
      "        \"label\": \"泵站停运\",\n"
      "        \"gate\": {\n"
      "          \"type\": \"or\"\n"
      "        },\n"
      "        \"children\": [\n"
      "          \"E1\"\n"
      "        ]\n"
      "      },\n"
      "      \"E1\": {\n"
      "        \"id\": \"E1\",\n"
      "        \"kind\": \"basic\",\n"
      "        \"label\": \"电机故障\",\n"
      "        \"prob\": 0.001\n"
      "      }\n"
      "    }\n"
      "  },\n"
      "  \"layout\": {},\n"
      "  \"thumbnailSvg\": \"PHN2Zy8+\"";
  if (thumbnail_json) text += ",\n  \"thumbnail\": " + *thumbnail_json;
  text += "\n}";
  return text;
}

}  // namespace kolve::shellext::testing
