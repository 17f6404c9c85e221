#include "kolve/update/download.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <atomic>
#include <cerrno>
#include <charconv>

#include "kolve/http/client.hpp"
#include "kolve/update/settings.hpp"
#include "kolve/http/status.hpp"
#include "kolve/update/checksums.hpp"
#include "kolve/update/installers.hpp"
#include "kolve/update/partials.hpp"
#include "kolve/update/text.hpp"

namespace kolve::update {
namespace {

bool is_directory(const char* path) { return path && *path && g_file_test(path, G_FILE_TEST_IS_DIR); }

bool same_folder(const char* a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a, &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<uint64_t> content_length(const http::ResponseHead& head) {
  auto text = head.header("content-length");
  if (!text || text->empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// The link without user name and password, for the file's origin mark.
std::string without_credentials(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return url;
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (at == std::string::npos || at < start) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

// Marks the file with the link it came from (the freedesktop convention
// that file managers show); volumes without user attributes stay unmarked.
void mark_origin(const std::string& path, const std::string& url) {
  std::string origin = without_credentials(url);
  (void)setxattr(path.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0);
}

// Raised by cancel_download, lowered when a download starts: the web UI runs
// one download at a time.
std::atomic<bool> cancel_requested{false};

std::string seconds_text(std::chrono::milliseconds time) { return std::to_string((time.count() + 999) / 1000); }

void report(const ProgressSink& progress, uint64_t downloaded, std::optional<uint64_t> total) {
  if (!progress) return;
  try {
    progress(downloaded, total);
  } catch (...) {
    // A report that cannot be delivered does not stop the download.
  }
}

}  // namespace

std::string installer_file_name(std::string_view url) {
  // The name comes from the link's path: a query ("?token=…") or fragment is
  // no part of the file's name.
  std::string_view name = url.substr(0, url.find_first_of("?#"));
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (auto sep = name.find_last_of("\\:"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
  // A name with leading dots would be hidden, and "." or ".." no name at all:
  // the dots go (with the blanks between them), so a link never names a dot
  // file such as .bashrc.
  for (std::string_view before; before != name;) {
    before = name;
    name = trim_unicode_space(name);
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  }
  if (name.empty()) return "kolve-update";
  return std::string(name);
}

std::string download_folder_for(const std::string& home, const char* configured) {
  // A Downloads folder configured as the home folder itself counts as none.
  if (is_directory(configured) && !same_folder(configured, home)) return configured;
  std::string downloads = home + "/Downloads";
  if (!home.empty() && g_mkdir_with_parents(downloads.c_str(), 0755) == 0 && is_directory(downloads.c_str()))
    return downloads;
  return g_get_tmp_dir();
}

std::string download_folder() {
  const char* home = g_get_home_dir();
  return download_folder_for(home ? home : "", g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
}

nlohmann::ordered_json progress_payload(uint64_t downloaded, std::optional<uint64_t> total) {
  nlohmann::ordered_json j;
  j["downloaded"] = downloaded;
  j["total"] = total.value_or(0);
  return j;
}

namespace {
// A transfer that failed or broke off; its text begins with what happened.
CommandResult transfer_failed(std::string text) { return err(Error::coded(codes::kDownloadFailed, std::move(text))); }
}  // namespace

CommandResult download_update(const std::string& url, const ProgressSink& progress, const DownloadSettings& settings) {
  if (url.size() < 8 || url.compare(0, 8, "https://") != 0 || url.find('\0') != std::string::npos)
    return refused("不支持的下载链接");

  std::string folder = settings.folder ? *settings.folder : download_folder();
  std::string target = folder;
  if (target.empty() || target.back() != '/') target += '/';
  target += installer_file_name(url);
  // What killed downloads left here goes before a new one starts.
  remove_stale_partials(folder);
  PartialFile file;

  http::ClientConfig config;
  config.connect_timeout = settings.connect_timeout;
  config.total_timeout = std::chrono::milliseconds(0);
  config.max_redirects = 10;
  config.https_only = true;
  config.ca_file = settings.ca_file;
  config.env = settings.env;
  config.user_agent.clear();
  auto built = http::Client::build(config);
  if (!built.client) return transfer_failed("下载失败：" + http::chain_text(built.failure));

  std::optional<std::string> expected = expected_checksum(url);
  Sha256 checksum;
  std::optional<uint64_t> total;
  uint64_t downloaded = 0, last_report = 0;
  std::optional<int> refused_status;
  std::optional<std::string> file_error;
  bool cancelled = false, too_slow = false;
  // When at least low_speed_bytes had last arrived since the time before.
  auto progressed_at = std::chrono::steady_clock::now();
  uint64_t progressed_bytes = 0;
  cancel_requested = false;

  http::ResponseHandler handler;
  handler.keep_going = [&] {
    if (cancel_requested.load()) {
      cancelled = true;
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (downloaded - progressed_bytes >= settings.low_speed_bytes) {
      progressed_at = now;
      progressed_bytes = downloaded;
    } else if (now - progressed_at >= settings.low_speed_time) {
      too_slow = true;
      return false;
    }
    return true;
  };
  handler.on_head = [&](const http::ResponseHead& head) {
    if (head.status < 200 || head.status > 299) {
      refused_status = head.status;
      return false;
    }
    total = content_length(head);
    file_error = file.create(target);
    return !file_error;
  };
  handler.on_data = [&](std::string_view chunk) {
    if ((file_error = file.write_all(chunk))) return false;
    checksum.update(chunk.data(), chunk.size());
    downloaded += chunk.size();
    if (downloaded - last_report >= kProgressStep) {
      report(progress, downloaded, total);
      last_report = downloaded;
    }
    return true;
  };

  http::Request request;
  request.url = url;
  http::Outcome outcome = built.client->send(request, handler);
  std::optional<std::string> close_error = file.close_file();

  if (cancelled) return refused(std::string(kDownloadCancelledText));
  if (too_slow)
    return transfer_failed(std::string(outcome.head ? "下载中断：" : "下载失败：") + "服务器 " +
                           seconds_text(settings.low_speed_time) + " 秒内传来的数据不足 " +
                           std::to_string(settings.low_speed_bytes) + " 字节，已停止下载");
  if (file_error) return refused(*file_error);
  if (refused_status) return transfer_failed("下载失败：HTTP " + http::status_text(*refused_status));
  if (outcome.failed_sending()) return transfer_failed("下载失败：" + http::chain_text(outcome.failure));
  if (!outcome.completed()) {
    std::string reason = http::chain_text(outcome.failure);
    return transfer_failed("下载中断：" + (reason.empty() ? std::string("the transfer was stopped") : reason));
  }
  if (close_error) return refused(*close_error);

  report(progress, downloaded, std::max(total.value_or(0), downloaded));

  if (expected) {
    std::string actual = checksum.hex();
    if (actual != *expected)
      return err(Error::coded(codes::kChecksumMismatch, "下载失败：安装包的 SHA-256 校验值与更新清单不符，文件已删除",
                              {{"expected", *expected}, {"actual", actual}}));
  }
  if (auto error = file.keep_as(target)) return refused(*error);
  mark_origin(target, url);
  if (!g_utf8_validate(target.data(), static_cast<gssize>(target.size()), nullptr)) return refused("下载路径编码异常");
  if (auto identity = regular_file_identity(target)) remember_download(target, *identity);
  return CommandResult(nlohmann::json(target));
}

void cancel_download() { cancel_requested = true; }

CommandResult download_update(const std::string& url, const ProgressSink& progress) {
  DownloadSettings settings;
  if (const auto& test = test_endpoint()) settings.ca_file = test->ca_file;
  return download_update(url, progress, settings);
}

}  // namespace kolve::update
