/*
 * Builds a throwaway desktop under /tmp and points the process's environment at it, so that
 * opening an installer starts a logging script instead of a real application. A single static
 * object creates the folders, the handler and its MIME associations before main, and removes them
 * at exit. Tests then change the Downloads folder through a rewritten user-dirs.dirs, and read the
 * script's log to learn what was launched.
 */
#include "test_desktop.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kolve::update::testing {
namespace {

void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Creates the files first and sets the environment last. The folder lives as long as this object,
// which is the static one in owner().
struct Owner {
  TestDesktop desktop;
  Owner() {
    char tmpl[] = "/tmp/kolve-update-desktop-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    desktop.root = tmpl;
    desktop.config_home = desktop.root + "/config";
    desktop.data_home = desktop.root + "/data";
    desktop.launch_log = desktop.root + "/launched.txt";
    desktop.home = desktop.root + "/home";
    std::filesystem::create_directories(desktop.home);
    std::string handler = desktop.root + "/handler.sh";
    // Each argument is appended on its own line, so a launch with one file adds one line and
    // earlier launches stay in the log.
    write_file(handler, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + desktop.launch_log + "'; done\n");
    chmod(handler.c_str(), 0755);
    const char* types =
        "application/vnd.debian.binary-package;application/x-msdownload;application/x-ms-dos-executable;"
        "application/x-msi;application/vnd.appimage;application/x-iso9660-appimage;application/octet-stream;"
        "text/plain;";
    write_file(desktop.data_home + "/applications/kolve-test-installer.desktop",
               "[Desktop Entry]\nType=Application\nName=Kolve test installer\nExec=" + handler +
                   " %f\nMimeType=" + types + "\nNoDisplay=true\n");
    std::string defaults = "[Default Applications]\n";
    std::stringstream list(types);
    // Each type becomes one default entry, for example "text/plain;" gives
    // "text/plain=kolve-test-installer.desktop".
    for (std::string type; std::getline(list, type, ';');)
      if (!type.empty()) defaults += type + "=kolve-test-installer.desktop\n";
    write_file(desktop.config_home + "/mimeapps.list", defaults);
    setenv("XDG_CONFIG_HOME", desktop.config_home.c_str(), 1);
    setenv("XDG_DATA_HOME", desktop.data_home.c_str(), 1);
    setenv("HOME", desktop.home.c_str(), 1);
    // Without this address, launches are not directed to the session bus of whoever runs the
    // tests.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ~Owner() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec, so the destructor does not
    // throw for it.
    std::filesystem::remove_all(desktop.root, ec);
  }
};

// Being built on first use, the desktop is also ready for callers in other files' static
// initializers, whatever order those run in.
Owner& owner() {
  static Owner o;
  return o;
}

// Before main, so that GLib never sees the caller's desktop.
const bool kReady = (owner(), true);

}  // namespace

const TestDesktop& test_desktop() { return owner().desktop; }

void set_downloads_folder(const std::string* folder) {
  // A null pointer writes an empty file, which drops an earlier entry.
  std::string text = folder ? "XDG_DOWNLOAD_DIR=\"" + *folder + "\"\n" : "";
  write_file(test_desktop().config_home + "/user-dirs.dirs", text);
  g_reload_user_special_dirs_cache();
}

// Reads the whole log again on each round, every 50 ms. The deadline is checked after reading, so
// the log is read at least once even with zero seconds, and on a timeout the result may hold fewer
// than count lines.
std::vector<std::string> launched_arguments(size_t count, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<std::string> lines;
  while (true) {
    lines.clear();
    std::ifstream in(test_desktop().launch_log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace kolve::update::testing
