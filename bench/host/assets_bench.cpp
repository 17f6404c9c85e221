// Cost of answering one request of the content scheme from the embedded
// table: lookup, Brotli decompression and, for pages, the policy header.
#include <benchmark/benchmark.h>

#include "lib.hpp"
#include "platform/assets.hpp"

namespace {

const kolve::platform::EmbeddedAssetSource& source() {
  static const kolve::platform::EmbeddedAssetSource s(kolve::host::embedded_asset_table());
  return s;
}

// The largest embedded file (the main bundle, once the UI is built).
std::string largest_path() {
  std::string best;
  std::size_t size = 0;
  for (const auto& [path, stream] : source().entries())
    if (stream.size() >= size) size = stream.size(), best = std::string(path);
  return best;
}

void BM_EntryPage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kolve::platform::resolve_asset_request(source(), "/"));
}
BENCHMARK(BM_EntryPage);

void BM_ClientRouteFallback(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kolve::platform::resolve_asset_request(source(), "/editor/some/route"));
}
BENCHMARK(BM_ClientRouteFallback);

void BM_LargestFile(benchmark::State& state) {
  const std::string path = largest_path();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto served = kolve::platform::resolve_asset_request(source(), path);
    bytes = served.ok() ? served->body.size() : 0;
    benchmark::DoNotOptimize(served);
  }
  state.SetLabel(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LargestFile)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state) {
  const auto& table = kolve::host::embedded_asset_table();
  const std::string path = largest_path();
  for (auto _ : state) benchmark::DoNotOptimize(table.find(path));
}
BENCHMARK(BM_Lookup);

}  // namespace

BENCHMARK_MAIN();
