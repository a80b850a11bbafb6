// Starting the decoder: where the program is looked for, what it is given, and that nothing is
// left behind (no zombie, no output on our terminal, no shell reading its arguments).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/launcher.h"
#include "platform/module.h"
#include "tests/support/read_file.h"

namespace tolmaro::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using tolmaro::test::ReadFile;

// Waits (bounded) for a file to appear; its content, or nothing.
std::optional<std::string> WaitForFile(const fs::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) return ReadFile(path);
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// Children of this process: how many there are, and how many of them are zombies.
struct Children {
  int all = 0;
  int zombies = 0;
};
Children ChildProcesses() {
  Children children;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const auto& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile(entry.path() / "stat");
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(paren + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid != ::getpid()) continue;
    ++children.all;
    if (state == 'Z') ++children.zombies;
  }
  return children;
}

// A probe program that writes what it was started with into $TOLMARO_PROBE_OUT.
void WriteProbe(const fs::path& path, const std::string& where) {
  std::ofstream(path) << "#!/bin/sh\n"
                         "out=\"$TOLMARO_PROBE_OUT\"\n"
                         "in0=$(readlink /proc/$$/fd/0)\n"
                         "out1=$(readlink /proc/$$/fd/1)\n"
                         "err2=$(readlink /proc/$$/fd/2)\n"
                         "{\n"
                         "  echo \"where="
                      << where
                      << "\"\n"
                         "  echo \"cwd=$PWD\"\n"
                         "  for a in \"$@\"; do echo \"arg=$a\"; done\n"
                         "  echo \"stdin=$in0\"\n"
                         "  echo \"stdout=$out1\"\n"
                         "  echo \"stderr=$err2\"\n"
                         "  echo \"session_leader=$(test \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ "
                         "&& echo yes || echo no)\"\n"
                         "} > \"$out.tmp\"\n"
                         "mv \"$out.tmp\" \"$out\"\n";
  fs::permissions(path, fs::perms::owner_all);
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tolmaro-launcher-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "path");
    fs::create_directories(dir_ / "work");
    name_ = "tolmaro-probe-" + std::to_string(::getpid());
    own_folder_probe_ = fs::path(FolderOf(ModuleFileName())) / name_;
    if (const char* p = ::getenv("PATH")) saved_path_ = p;
    ::setenv("PATH", ("/usr/bin:/bin:" + (dir_ / "path").string()).c_str(), 1);
    ::setenv("TOLMARO_PROBE_OUT", (dir_ / "out").c_str(), 1);
  }
  void TearDown() override {
    if (saved_path_) ::setenv("PATH", saved_path_->c_str(), 1);
    ::unsetenv("TOLMARO_PROBE_OUT");
    std::error_code ignored;
    fs::remove(own_folder_probe_, ignored);
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
  std::string name_;
  fs::path own_folder_probe_;
  std::optional<std::string> saved_path_;
};

TEST_F(LauncherTest, StartsFromTheExecutablesFolderFirstThenFromPath) {
  WriteProbe(dir_ / "path" / name_, "path");
  WriteProbe(own_folder_probe_, "own folder");
  const std::string tricky = "a b; touch pwned $(touch pwned2) '\"";
  SystemLauncher().StartHidden(name_, {"--decode", tricky}, (dir_ / "work").string());
  const auto out = WaitForFile(dir_ / "out", 20s);
  ASSERT_TRUE(out.has_value()) << "the probe did not run";
  EXPECT_EQ(*out,
            "where=own folder\n"
            "cwd=" +
                (dir_ / "work").string() +
                "\n"
                "arg=--decode\n"
                "arg=" +
                tricky +
                "\n"
                "stdin=/dev/null\nstdout=/dev/null\nstderr=/dev/null\n"
                "session_leader=yes\n");
  EXPECT_FALSE(fs::exists(dir_ / "work" / "pwned"));
  EXPECT_FALSE(fs::exists(dir_ / "work" / "pwned2"));

  fs::remove(own_folder_probe_);
  fs::remove(dir_ / "out");
  SystemLauncher().StartHidden(name_, {"x"}, (dir_ / "work").string());
  const auto second = WaitForFile(dir_ / "out", 20s);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->substr(0, second->find('\n')), "where=path");
}

TEST_F(LauncherTest, LeavesNoZombie) {
  WriteProbe(dir_ / "path" / name_, "path");
  for (int i = 0; i < 3; ++i) {
    fs::remove(dir_ / "out");
    SystemLauncher().StartHidden(name_, {}, dir_.string());
    ASSERT_TRUE(WaitForFile(dir_ / "out", 20s).has_value());
  }
  // The last probe may still be ending when its output is there, and its reaper needs a
  // moment after that: wait (bounded) until no child is left at all. A launcher that does not
  // reap leaves its children as zombies for good. (Waiting only while a zombie is seen ended at
  // once when the last probe had not ended yet, and then saw it as a zombie for the moment
  // before it was reaped.)
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  Children children = ChildProcesses();
  while (children.all > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    children = ChildProcesses();
  }
  EXPECT_EQ(children.zombies, 0);
  EXPECT_EQ(children.all, 0) << "a probe is still running after 20 s";
}

TEST_F(LauncherTest, WhatCannotStartIsSilent) {
  WriteProbe(dir_ / "path" / name_, "path");
  // A program that is nowhere; a folder that does not exist; an empty name; a PATH entry that
  // is relative is never searched (the probe lies in the current directory here).
  EXPECT_NO_THROW(SystemLauncher().StartHidden("tolmaro-no-such-program", {"--decode", "1.mp3"},
                                               dir_.string()));
  EXPECT_NO_THROW(SystemLauncher().StartHidden(name_, {}, (dir_ / "missing").string()));
  EXPECT_NO_THROW(SystemLauncher().StartHidden("", {}, dir_.string()));
  const auto old_cwd = fs::current_path();
  fs::current_path(dir_ / "path");
  ::setenv("PATH", ":.:work", 1);
  EXPECT_NO_THROW(SystemLauncher().StartHidden(name_, {}, dir_.string()));
  fs::current_path(old_cwd);
  EXPECT_FALSE(WaitForFile(dir_ / "out", 1s).has_value())
      << "a start that should have failed ran the probe";
}

}  // namespace
}  // namespace tolmaro::platform
