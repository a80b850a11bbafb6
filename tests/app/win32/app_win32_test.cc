// The program's pieces that need no window, on Windows: the manifest beside the executable
// (created, replaced, refused with the system's text when another handle holds it) and the
// title taken from the executable's name.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/manifest.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/title.h"
#include "tests/support/host_path.h"
#include "tests/support/read_file.h"

namespace tolmaro {
namespace {

namespace fs = std::filesystem;
using tolmaro::test::ReadFile;

// The golden file is read through HostPath; as on other systems, it must be 529 bytes with its CR
// LF.
std::string Golden() {
  const std::string golden =
      ReadFile(tolmaro::test::HostPath(TOLMARO_APP_GOLDEN_DIR "/tolmaro.manifest"));
  EXPECT_EQ(golden.size(), 529u) << "the golden file lost its CR LF";
  return golden;
}

class WriteManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(platform::ModuleFileName().empty());
    path_ = platform::ModuleFileName() + ".manifest";
    Clean();
  }
  void TearDown() override { Clean(); }
  void Clean() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string path_;
};

TEST_F(WriteManifestTest, BesideTheExecutableCreatedOrReplaced) {
  EXPECT_EQ(ManifestPath(), path_);
  // The file name follows this test program's executable name.
  EXPECT_EQ(fs::path(path_).filename().string(), "app_win32_tests.exe.manifest");
  WriteManifest("tolmaro", "tolmaro");
  EXPECT_EQ(ReadFile(path_), Golden());
  // A longer file edited by hand; the second WriteManifest must give back exactly the golden
  // bytes.
  std::ofstream(path_, std::ios::binary) << Golden() << "<!-- edited by hand -->\r\n";
  WriteManifest("tolmaro", "tolmaro");
  EXPECT_EQ(ReadFile(path_), Golden());
}

TEST_F(WriteManifestTest, HeldOpenByAnotherHandleIsEFCreateErrorWithTheSystemsText) {
  std::ofstream(path_, std::ios::binary) << "held by someone else";
  // A read handle that shares read and write still makes WriteManifest fail with
  // ERROR_SHARING_VIOLATION; the message is the fixed prefix plus the system's text for that code.
  const HANDLE holder =
      ::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  try {
    WriteManifest("tolmaro", "tolmaro");
    ADD_FAILURE() << "no failure raised";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + path_ + "\". " +
                               platform::SystemErrorText(ERROR_SHARING_VIOLATION));
  }
  ::CloseHandle(holder);
  // The failed write left the old content as it was.
  EXPECT_EQ(ReadFile(path_), "held by someone else");
}

TEST(Title, FollowsTheExecutablesName) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"C:\\Program Files\\tolmaro\\tolmaro.exe", "tolmaro"},
      {"C:\\x\\TOLMARO.EXE", "Tolmaro"},
      {"D:\\a.b\\My.Program.v2.exe", "My"},
      {"C:\\x\\\xD2\xCE\xCB\xCC\xC0\xD0\xCE.exe", "\xD2\xEE\xEB\xEC\xE0\xF0\xEE"},  // ТОЛМАРО
      {"C:\\Tolmaro", "Tolmaro"},
  };
  // Backslashes separate folders here; "C:\\Tolmaro" has no dot, so the whole file name is the
  // title.
  for (const auto& c : cases) EXPECT_EQ(platform::TitleFromExecutablePath(c.path), c.title) << c.path;
}

}  // namespace
}  // namespace tolmaro
