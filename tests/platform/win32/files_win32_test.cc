// Files on Windows: created or replaced with no sharing, the system's own texts in the
// failures, full paths against the current folder, the module's path.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/code_address.h"
#include "platform/files.h"
#include "platform/module.h"
#include "tests/support/read_file.h"

namespace tolmaro::platform {
namespace {

namespace fs = std::filesystem;
using tolmaro::testing::ReadFile;

// FormatMessageA's text for `code`, asked for here on its own, with the end trimmed.
std::string SystemsOwnText(DWORD code) {
  // Room for the system's message; FormatMessageA returns 0 when it has no text for the code, and
  // the text built below is then empty.
  char buffer[1024] = {};
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  // Trims every trailing space, CR, LF, tab and dot, so a message ending in ".\r\n" loses all
  // three characters, the form SystemErrorText is expected to give.
  while (!text.empty() && std::string(" \r\n\t.").find(text.back()) != std::string::npos) {
    text.pop_back();
  }
  return text;
}

// Each test gets its own folder named by process id and test name, so tests and concurrent runs do
// not collide; tests may change the current folder, so it is saved and restored.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tolmaro-files-" + std::to_string(::GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same id and name may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_cwd_ = fs::current_path();
  }
  void TearDown() override {
    // The current folder is moved back first because Windows will not remove a folder that is some
    // process's current directory.
    fs::current_path(old_cwd_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
  fs::path old_cwd_;
};

TEST_F(FilesTest, CreatesThenReplacesWholeContent) {
  const auto path = (dir_ / "a.bin").string();
  // The first content (18 bytes) is longer than the next, so the check shows that a rewrite
  // truncates the file; the CR LF shows the bytes are written unchanged.
  WriteWholeFile(path, std::string("long old content\r\n", 18));
  EXPECT_EQ(ReadFile(path), "long old content\r\n");
  // A length of 5 keeps the embedded NUL, so writing must go by size, not stop at the NUL.
  WriteWholeFile(path, std::string("new\0x", 5));
  EXPECT_EQ(ReadFile(path), std::string("new\0x", 5));
  WriteWholeFile(path, "");
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(FilesTest, FileHeldOpenByAnotherHandleIsNotCreatedAndStaysUnchanged) {
  // A relative name is written, yet the message below must carry the full path, so WriteWholeFile
  // resolves it against the current folder.
  fs::current_path(dir_);
  WriteWholeFile("1.mp3", "kept");
  // Another handle that shares everything: ours shares nothing, so it cannot be had.
  const HANDLE other =
      ::CreateFileA("1.mp3", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // The expected text is taken straight from the system, not from the code under test.
  const std::string text = SystemsOwnText(ERROR_SHARING_VIOLATION);
  ASSERT_FALSE(text.empty());
  try {
    WriteWholeFile("1.mp3", "replaced");
    ADD_FAILURE() << "expected EFCreateError";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + (dir_ / "1.mp3").string() + "\". " + text);
    EXPECT_STREQ(e.ClassName(), "EFCreateError");
  }
  ::CloseHandle(other);
  // The file is read only after the other handle is closed.
  EXPECT_EQ(ReadFile(dir_ / "1.mp3"), "kept");
}

TEST_F(FilesTest, AFolderInTheWayIsACreateFailureWithTheSystemsText) {
  // A folder named 1.mp3 blocks the file; opening it as a file for writing fails with access
  // denied.
  fs::create_directories(dir_ / "sub" / "1.mp3");
  fs::current_path(dir_ / "sub");
  try {
    WriteWholeFile("1.mp3", "x");
    ADD_FAILURE() << "expected EFCreateError";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + (dir_ / "sub" / "1.mp3").string() + "\". " +
                               SystemsOwnText(ERROR_ACCESS_DENIED));
  }
}

TEST(SystemErrorText, IsTheSystemsTextWithoutItsEnd) {
  for (const DWORD code :
       {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
    const Text text = SystemErrorText(static_cast<int>(code));
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_EQ(text, SystemsOwnText(code));
    const char last = text.back();
    EXPECT_TRUE(last != '.' && last != ' ' && last != '\n' && last != '\r') << text;
  }
}

// The text comes in the ANSI code page (Windows-1251 on a Russian system, where it is Russian):
// the system's wide text converted to that code page.
TEST(SystemErrorText, IsInTheAnsiCodePage) {
  // The environment variable is optional; when set, it pins the code page this run must have.
  if (const char* acp = std::getenv("TOLMARO_EXPECT_ACP")) {
    EXPECT_EQ(std::to_string(::GetACP()), acp);
  }
  wchar_t wide[1024] = {};
  const DWORD units = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, ERROR_SHARING_VIOLATION, 0, wide, 1024, nullptr);
  ASSERT_GT(units, 0u);
  char narrow[2048] = {};
  // `units` counts no terminating NUL, so none is converted; a failed conversion gives 0 bytes and
  // an empty expected text.
  const int bytes = ::WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(units), narrow,
                                          sizeof narrow, nullptr, nullptr);
  std::string expected(narrow, static_cast<std::size_t>(bytes));
  while (!expected.empty() && std::string(" \r\n\t.").find(expected.back()) != std::string::npos) {
    expected.pop_back();
  }
  EXPECT_EQ(SystemErrorText(ERROR_SHARING_VIOLATION), expected);
}

TEST_F(FilesTest, FullPathNameResolvesAgainstTheCurrentFolder) {
  fs::current_path(dir_);
  const std::string cwd = fs::current_path().string();
  struct Case {
    std::string in, out;
  };
  // A relative name is joined to the current folder, "." and ".." are collapsed, ".." at a drive
  // root stays at the root, and forward slashes become backslashes.
  const Case cases[] = {
      {"1.mp3", cwd + "\\1.mp3"},
      {".\\x\\..\\y", cwd + "\\y"},
      {"C:\\a\\b\\..\\c\\.\\d", "C:\\a\\c\\d"},
      {"C:\\..", "C:\\"},
      {"C:/a/b", "C:\\a\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPathName(c.in), c.out) << c.in;
}

// Gives the test a function whose address lies inside this executable.
int Probe() {
  return 7;
}

TEST(ModulePath, FolderFileNameAndTheRunningExecutable) {
  struct Case {
    std::string path, folder, name;
  };
  // Only a drive root keeps its trailing backslash in the folder, a bare name has an empty folder,
  // and dots inside folder names do not split anything.
  const Case cases[] = {
      {"C:\\Program Files\\tolmaro\\tolmaro.exe", "C:\\Program Files\\tolmaro", "tolmaro.exe"},
      {"C:\\tolmaro.exe", "C:\\", "tolmaro.exe"},
      {"tolmaro.exe", "", "tolmaro.exe"},
      {"D:\\a.b\\My.Prog.exe", "D:\\a.b", "My.Prog.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
  }
  const Text self = ModuleFileName();
  ASSERT_GT(self.size(), 3u);
  EXPECT_EQ(self.substr(1, 2), ":\\") << self;
  EXPECT_EQ(FileNameOf(self), "platform_tests.exe");
  EXPECT_TRUE(fs::exists(self));
}

TEST(CodeOffset, IsRelativeToTheExecutablesLoadBase) {
  const auto address = reinterpret_cast<std::uintptr_t>(&Probe);
  const auto base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(nullptr));
  EXPECT_EQ(CodeOffset(address), address - base);
  // 64 << 20 is 67,108,864, a 64 MiB bound on how far the code can lie from the load base.
  EXPECT_LT(CodeOffset(address), std::uintptr_t{64} << 20);
}

}  // namespace
}  // namespace tolmaro::platform
