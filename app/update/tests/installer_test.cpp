#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kolve/update/download.hpp"
#include "kolve/update/installer.hpp"
#include "test_desktop.hpp"
#include "update_server.hpp"

namespace kolve::update {
namespace {

using testing::UpdateServer;

TEST(InstallerType, ByTheLastComponentsExtension) {
  const std::pair<const char*, bool> cases[] = {
      {"/d/setup.exe", true},
      {"/d/SETUP.EXE", true},
      {"/d/a.msi", true},
      {"/d/a.dmg", true},
      {"/d/a.pkg", true},
      {"/d/kolve_2.0.0.deb", true},
      {"/d/Kolve.AppImage", true},
      {"/d/kolve.appimage", true},
      {"/d/a.zip", false},
      {"/d/kolve-update", false},
      {"/d/.exe", false},
      {"/d/a.", false},
      {"/d.exe/file", false},
      {"/d/setup.exe?x=1", false},
      {"/d/..", false},
      {"", false},
      {"/d/setup.exe/", true},  // trailing slash: still the name setup.exe
  };
  for (const auto& [path, ok] : cases) EXPECT_EQ(is_installer_type(path), ok) << path;
}

class OpenInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    UpdateServer::shared().reset();
    folder = testing::scratch_folder();
  }

  // Downloads `name` from the loopback server; returns the saved path.
  std::string downloaded(const std::string& name, const std::string& body = "installer") {
    UpdateServer::shared().route("/" + name, {{"body", body}});
    DownloadSettings s;
    s.folder = folder;
    s.ca_file = UpdateServer::shared().ca_file;
    s.env = testing::no_proxy_environment();
    CommandResult a = download_update(UpdateServer::shared().https_url("/" + name), nullptr, s);
    EXPECT_TRUE(a.ok()) << a.error().message;
    return a.ok() ? reply_value(a).get<std::string>() : std::string();
  }

  InstallerLauncher recorder() {
    return [this](const std::string& path) -> std::optional<std::string> {
      launched.push_back(path);
      return std::nullopt;
    };
  }

  std::string folder;
  std::vector<std::string> launched;
};

TEST_F(OpenInstaller, StartsAFileThisProgramDownloaded) {
  std::string path = downloaded("Kolve-Setup.EXE");
  CommandResult a = open_installer(path, recorder());
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_TRUE(reply_value(a).is_null());
  EXPECT_EQ(launched, std::vector<std::string>{path});
}

TEST_F(OpenInstaller, RefusesOtherTypesWithoutLookingForTheFile) {
  EXPECT_EQ(open_installer(folder + "/nothing.zip", recorder()).error().message, "不支持的安装包类型");
  // A link ending in "/" was saved as kolve-update, which has no type.
  std::string path = downloaded("");
  EXPECT_EQ(path, folder + "/kolve-update");
  EXPECT_EQ(open_installer(path, recorder()).error().message, "不支持的安装包类型");
  EXPECT_TRUE(launched.empty());
}

// A link with a query is saved under its path's last segment, so the
// installer it names opens.
TEST_F(OpenInstaller, ALinkWithAQueryOpensUnderItsPathsName) {
  UpdateServer::shared().route("/kolve_2.0.0_amd64.deb", {{"body", "installer"}});
  std::string path = downloaded("kolve_2.0.0_amd64.deb?token=abc");
  ASSERT_EQ(path, folder + "/kolve_2.0.0_amd64.deb");
  CommandResult a = open_installer(path, recorder());
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(launched, std::vector<std::string>{path});
}

TEST_F(OpenInstaller, RefusesEveryFileItDidNotDownloadCompletely) {
  // An existing installer that came from elsewhere.
  std::string foreign = folder + "/foreign.deb";
  std::ofstream(foreign) << "not ours";
  EXPECT_EQ(open_installer(foreign, recorder()).error().message, "安装包不存在");
  // A folder named like an installer.
  std::filesystem::create_directory(folder + "/setup.exe");
  EXPECT_EQ(open_installer(folder + "/setup.exe", recorder()).error().message, "安装包不存在");
  // A missing file.
  EXPECT_EQ(open_installer(folder + "/missing.deb", recorder()).error().message, "安装包不存在");
  // A download that was replaced afterwards, or removed.
  std::string replaced = downloaded("replaced.deb");
  std::filesystem::remove(replaced);
  std::ofstream(replaced) << "swapped in later";
  EXPECT_EQ(open_installer(replaced, recorder()).error().message, "安装包不存在");
  std::string removed = downloaded("removed.deb");
  std::filesystem::remove(removed);
  EXPECT_EQ(open_installer(removed, recorder()).error().message, "安装包不存在");
  // The same file by another spelling of its path.
  std::string own = downloaded("own.deb");
  EXPECT_EQ(open_installer(folder + "/./own.deb", recorder()).error().message, "安装包不存在");
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(open_installer(own, recorder()).ok());
}

TEST_F(OpenInstaller, PassesTheLaunchersErrorOn) {
  std::string path = downloaded("fails.deb");
  CommandResult a = open_installer(path, [](const std::string&) { return std::optional<std::string>("no handler"); });
  EXPECT_EQ(a.error().message, "no handler");
}

TEST_F(OpenInstaller, HandsTheFileToTheDesktopsDefaultHandler) {
  // A name a shell would misread: the handler must get it as one argument.
  std::string path = downloaded("kolve%202.0;$(touch%20x)'&.deb");
  ASSERT_FALSE(path.empty());
  std::filesystem::remove(testing::test_desktop().launch_log);
  CommandResult a = open_installer(path);
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(testing::launched_arguments(1, 10), std::vector<std::string>{path});
  EXPECT_FALSE(std::filesystem::exists(folder + "/x"));
}

}  // namespace
}  // namespace kolve::update
