#pragma once
// A private desktop for the test process, set up before main: its own
// XDG config and data folders with a handler application for installer
// types that records what it was started with, and a user-dirs.dirs whose
// Downloads folder the tests can change.
#include <string>
#include <vector>

namespace kolve::update::testing {

struct TestDesktop {
  std::string root;
  std::string config_home;  // XDG_CONFIG_HOME
  std::string data_home;    // XDG_DATA_HOME
  std::string launch_log;   // the handler appends one line per argument
  std::string home;         // HOME: a fresh, empty folder
};

const TestDesktop& test_desktop();

// Points the XDG Downloads folder at `folder` (none: no entry) and makes
// GLib read it again.
void set_downloads_folder(const std::string* folder);

// Lines the handler has logged so far, waiting up to `seconds` for at least
// `count` of them.
std::vector<std::string> launched_arguments(size_t count, int seconds);

}  // namespace kolve::update::testing
