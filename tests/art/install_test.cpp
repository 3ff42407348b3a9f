// The installed launcher: it starts the game from the installed data folder, wherever it is called
// from and through a symbolic link, and passes the arguments on. The stand-in install has the
// layout the build was configured with (a Debian package's is another).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using ravonik::testing::RunCommand;

void WriteExecutable(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = fs::temp_directory_path() / ("ravonik_launcher_" + std::to_string(::getpid()));
    fs::create_directories(prefix_ / RAVONIK_INSTALL_BINDIR);
    fs::copy_file(RAVONIK_LAUNCHER, launcher());
    // A stand-in for the game that tells where it was started and with what.
    WriteExecutable(prefix_ / RAVONIK_INSTALL_LIBEXECDIR / "ravonik/ravonik",
                    "#!/bin/sh\necho \"$(pwd)|$*\"\n");
  }
  void TearDown() override { fs::remove_all(prefix_); }
  fs::path launcher() const { return prefix_ / RAVONIK_INSTALL_BINDIR / "ravonik"; }
  fs::path prefix_;
};

TEST_F(Launcher, StartsTheGameInTheDataFolderFromAnywhere) {
  fs::create_directories(prefix_ / RAVONIK_INSTALL_GAME_DATADIR);
  const std::string data = fs::canonical(prefix_ / RAVONIK_INSTALL_GAME_DATADIR).string();
  int status = -1;
  EXPECT_EQ(RunCommand("cd / && " + launcher().string() + " one two", &status), data + "|one two\n");
  EXPECT_EQ(status, 0);
  fs::create_symlink(launcher(), prefix_ / "link");
  EXPECT_EQ(RunCommand("cd /tmp && " + (prefix_ / "link").string(), &status), data + "|\n");
  EXPECT_EQ(status, 0);
}

TEST_F(Launcher, FailsWithAMessageWhenTheDataFolderIsMissing) {
  int status = 0;
  const std::string out = RunCommand(launcher().string() + " 2>&1", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("data folder"), std::string::npos) << out;
}

}  // namespace
