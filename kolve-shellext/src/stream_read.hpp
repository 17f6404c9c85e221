#pragma once
// Reading a whole stream in fixed-size chunks. The reader is any callable
// (destination, capacity) -> ChunkRead, so the loop is the same for a COM
// stream and for a test's fake one.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kolve::shellext {

inline constexpr std::uint32_t kReadChunkSize = 65536;

// One read: its HRESULT-style status (negative is a failure) and the number
// of bytes it delivered.
struct ChunkRead {
  std::int32_t status = 0;
  std::uint32_t bytes = 0;
};

struct StreamContents {
  std::int32_t status = 0;  // 0 when the stream was read to its end
  std::vector<std::uint8_t> bytes;
};

// Reads until a read delivers no bytes. A read that delivers bytes counts as
// data whatever its non-negative status (short reads with S_FALSE included);
// a failed read ends with its status and no bytes.
template <class Read>
StreamContents read_whole_stream(Read&& read) {
  std::vector<std::uint8_t> chunk(kReadChunkSize);
  StreamContents contents;
  for (;;) {
    const ChunkRead r = read(chunk.data(), kReadChunkSize);
    if (r.status < 0) return StreamContents{r.status, {}};
    if (r.bytes == 0) break;
    const std::uint32_t n = std::min(r.bytes, kReadChunkSize);
    contents.bytes.insert(contents.bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  return contents;
}

}  // namespace kolve::shellext
