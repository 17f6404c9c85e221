#pragma once
// The installer download: streams the link's body into a partial file in the
// user's Downloads folder, reports progress, verifies the announced checksum
// and renames the file to its final name only when it is complete.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kolve/http/proxy.hpp"
#include "kolve/update/answer.hpp"

namespace kolve::update {

// Bytes written so far and the announced length (none when the server gave
// no Content-Length). The last call of a download always carries a total.
using ProgressSink = std::function<void(uint64_t downloaded, std::optional<uint64_t> total)>;

// At least this many bytes between two progress reports during a transfer.
inline constexpr uint64_t kProgressStep = 262144;

struct DownloadSettings {
  std::optional<std::string> folder;   // none: download_folder()
  std::optional<std::string> ca_file;  // none: the system's root certificates
  std::chrono::milliseconds connect_timeout{10000};
  // A transfer that receives fewer than low_speed_bytes in low_speed_time
  // (a silent or trickling server) is given up; there is no limit on the
  // whole duration.
  std::chrono::milliseconds low_speed_time{30000};
  uint64_t low_speed_bytes = 1024;
  http::EnvLookup env;  // empty: the process environment
};

// The file name a link is saved under: the text after the last "/", then
// after the last backslash or colon, trimmed, without leading dots;
// "kolve-update" when nothing is left. A query or fragment stays part of the
// name.
std::string installer_file_name(std::string_view url);

// The configured Downloads folder when it exists and is not `home` itself,
// else `home`/Downloads (created when missing), else the temporary folder.
// A download never lands straight in the home folder.
std::string download_folder_for(const std::string& home, const char* configured);
// download_folder_for the user's home folder and XDG Downloads folder.
std::string download_folder();

// The payload of the update://download-progress event: {downloaded, total},
// total 0 when none was announced.
nlohmann::ordered_json progress_payload(uint64_t downloaded, std::optional<uint64_t> total);

// Resolves with the saved file's path; rejects with "不支持的下载链接",
// "下载失败：…" or "下载中断：…" (code download_failed), checksum_mismatch,
// kDownloadCancelledText, "下载路径编码异常" or the system's error text. A download that does not end with its file kept
// leaves no partial file.
CommandResult download_update(const std::string& url, const ProgressSink& progress, const DownloadSettings& settings);
CommandResult download_update(const std::string& url, const ProgressSink& progress);

inline constexpr std::string_view kDownloadCancelledText = "下载已取消";

// Ends the running download (from any thread): it rejects with
// kDownloadCancelledText and removes its partial file. A download started
// later is not affected.
void cancel_download();

}  // namespace kolve::update
