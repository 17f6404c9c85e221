/*
 * Drives read_whole_stream with callables in place of a COM stream. FakeStream hands out known
 * bytes in pieces of a chosen size and records the capacity it was offered, so the tests can check
 * the joined data, the number of reads and the chunk size. Failure and an exaggerated byte count
 * are covered as well.
 */
#include "stream_read.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace kolve::shellext {
namespace {

// 0x80070005 becomes negative as a 32-bit signed value, which is what read_whole_stream takes for
// a failure.
constexpr std::int32_t kOk = 0, kFalse = 1, kAccessDenied = std::int32_t(0x80070005u);

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // i * 7 alone repeats every 256 bytes, which would make all 64 KiB chunks alike. The i / 251
  // term shifts the pattern, so a repeated or swapped chunk shows up.
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i * 7 + i / 251);
  return v;
}

// A stream that delivers at most `piece` bytes per read, answering S_FALSE for
// short reads the way many COM streams do, and optionally fails after
// `fail_after` bytes.
struct FakeStream {
  std::vector<std::uint8_t> data;
  std::uint32_t piece = kReadChunkSize;
  std::size_t fail_after = SIZE_MAX;
  std::size_t pos = 0;
  std::vector<std::uint32_t> capacities = {};

  ChunkRead operator()(std::uint8_t* dst, std::uint32_t capacity) {
    capacities.push_back(capacity);
    // Tested before the read and not within it, so the piece that crosses `fail_after` is still
    // delivered in full.
    if (pos >= fail_after) return {kAccessDenied, 0};
    const std::size_t n = std::min<std::size_t>({piece, capacity, data.size() - pos});
    std::memcpy(dst, data.data() + pos, n);
    pos += n;
    return {n < capacity ? kFalse : kOk, std::uint32_t(n)};
  }
};

TEST(StreamRead, ReadsWholeStreamInChunksOf64KiB) {
  for (std::size_t size :
       {std::size_t(0), std::size_t(1), std::size_t(65536), std::size_t(65537), std::size_t(3 * 65536 + 5)}) {
    FakeStream stream{counting_bytes(size)};
    const StreamContents contents = read_whole_stream(std::ref(stream));
    EXPECT_EQ(contents.status, kOk);
    EXPECT_EQ(contents.bytes, stream.data) << size;
    for (std::uint32_t capacity : stream.capacities) EXPECT_EQ(capacity, 65536u);
  }
}

TEST(StreamRead, ShortReadsWithSFalseAreData) {
  FakeStream stream{counting_bytes(200000), 1000};
  const StreamContents contents = read_whole_stream(std::ref(stream));
  EXPECT_EQ(contents.status, kOk);
  EXPECT_EQ(contents.bytes, stream.data);
  // 200 reads of 1000 bytes, then the empty one that ends the loop.
  EXPECT_EQ(stream.capacities.size(), 201u);
}

TEST(StreamRead, FailedReadEndsWithItsStatusAndNoBytes) {
  // 25 reads of 4096 bytes reach 102400, past the limit of 100000; the 26th fails, and the bytes
  // gathered so far must be dropped.
  FakeStream stream{counting_bytes(300000), 4096, 100000};
  const StreamContents contents = read_whole_stream(std::ref(stream));
  EXPECT_EQ(contents.status, kAccessDenied);
  EXPECT_TRUE(contents.bytes.empty());
}

TEST(StreamRead, ReaderClaimingMoreThanItsBufferIsCutToTheChunk) {
  int calls = 0;
  const StreamContents contents = read_whole_stream([&](std::uint8_t* dst, std::uint32_t capacity) {
    if (calls++ > 0) return ChunkRead{kOk, 0};
    std::memset(dst, 0xAB, capacity);
    // Claims 131072 bytes for a 65536-byte buffer; without the cut, the copy would run past the
    // chunk's end.
    return ChunkRead{kOk, capacity * 2};
  });
  EXPECT_EQ(contents.bytes.size(), kReadChunkSize);
}

}  // namespace
}  // namespace kolve::shellext
