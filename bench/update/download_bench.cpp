// Downloads a large installer from the loopback HTTPS server: bytes per
// second, progress reports per download and the growth of the peak resident
// memory (the body goes to disk chunk by chunk, never whole into memory).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "kolve/update/download.hpp"
#include "update_server.hpp"

namespace {

using namespace kolve::update;

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_DownloadInstaller(benchmark::State& state) {
  const auto mib = static_cast<int>(state.range(0));
  auto& server = testing::UpdateServer::shared();
  server.route("/big.deb", {{"repeat", std::string(1024, 'k')}, {"times", mib * 1024}, {"write", 262144}});
  DownloadSettings settings;
  settings.folder = testing::scratch_folder();
  settings.ca_file = server.ca_file;
  settings.env = testing::no_proxy_environment();
  long rss_before = peak_rss_kib();
  size_t reports = 0;
  for (auto _ : state) {
    reports = 0;
    CommandResult a = download_update(
        server.https_url("/big.deb"), [&](uint64_t, std::optional<uint64_t>) { ++reports; }, settings);
    if (!a.ok()) state.SkipWithError(a.error().message.c_str());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(mib) * 1024 * 1024);
  state.counters["reports"] = static_cast<double>(reports);
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peak_rss_kib() - rss_before) / 1024.0;
}
BENCHMARK(BM_DownloadInstaller)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
