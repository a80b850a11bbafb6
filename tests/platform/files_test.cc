/*
 * Tests the file helpers. WriteWholeFile replaces all of a file's content. It fails with
 * EFCreateError, whose message names the absolute path and the system's text, or with EWriteError
 * when a write comes up short. SystemErrorText trims its text and gives Windows-1251 even in
 * Russian UTF-8 or KOI8-R sessions. FullPathName resolves paths by letters, and FolderOf and
 * FileNameOf split a path at its last slash. FilesTest gives each test its own emptied temporary
 * folder and removes it afterwards.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/cp1251.h"
#include "platform/module.h"
#include "tests/support/russian_locale.h"

namespace tolmaro::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep concurrent runs and separate tests apart. The remove_all
    // below clears whatever an earlier aborted run left behind.
    dir_ = fs::temp_directory_path() /
           ("tolmaro-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps "\r\n" and embedded NUL bytes as they are, so the comparisons are byte for
  // byte.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

TEST_F(FilesTest, CreatesThenReplacesWholeContent) {
  const auto path = (dir_ / "a.bin").string();
  WriteWholeFile(path, std::string("long old content\r\n", 18));
  EXPECT_EQ(Read(path), "long old content\r\n");
  // The explicit length keeps the NUL in the content. The second write is shorter than the first,
  // so the check shows the file was truncated and not overwritten in place.
  WriteWholeFile(path, std::string("new\0x", 5));
  EXPECT_EQ(Read(path), std::string("new\0x", 5));
  WriteWholeFile(path, "");
  EXPECT_EQ(Read(path), "");
}

TEST_F(FilesTest, FileHeldByAnotherLockIsNotCreatedAndStaysUnchanged) {
  const auto path = (dir_ / "held.bin").string();
  WriteWholeFile(path, "kept");
  // The lock is taken through a separate descriptor. The expected text is EWOULDBLOCK's, so
  // WriteWholeFile's own exclusive lock is refused at once rather than waited on.
  const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  try {
    WriteWholeFile(path, "replaced");
    ADD_FAILURE() << "expected EFCreateError";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + path + "\". " + SystemErrorText(EWOULDBLOCK));
    EXPECT_STREQ(e.ClassName(), "EFCreateError");
  }
  ::close(other);
  // Once the other lock is released, the file still holds "kept". The refused attempt neither
  // truncated it nor wrote to it.
  EXPECT_EQ(Read(path), "kept");
}

TEST_F(FilesTest, CreateFailureNamesTheFullPathAndTheSystemText) {
  // A folder where the file should be: cannot be opened for writing, even by root.
  fs::create_directories(dir_ / "sub" / "1.mp3");
  const fs::path old_cwd = fs::current_path();
  // The relative name "1.mp3" resolves inside sub, and the message must still show the absolute
  // path.
  fs::current_path(dir_ / "sub");
  try {
    WriteWholeFile("1.mp3", "x");
    ADD_FAILURE() << "expected EFCreateError";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(),
              "Cannot create file \"" + (dir_ / "sub" / "1.mp3").string() + "\". Is a directory");
  }
  fs::current_path(old_cwd);
}

// In a Russian session the C library's texts are Russian UTF-8 and file names are UTF-8: the
// message is Text all the same, and the file is still created under its own bytes.
TEST_F(FilesTest, RussianSessionMessagesAreWindows1251) {
  // An empty Error() means the Russian locale could be set up. Otherwise the expected texts below
  // would not apply.
  test::ScopedRussianLocale russian;
  ASSERT_EQ(russian.Error(), "");
  struct Case {
    const char* why;
    const char* folder_to_make;  // under the test folder
    const char* path;            // relative to the test folder; UTF-8 as the file system has it
    const char* shown_path;      // in the message, UTF-8 here and Windows-1251 there
    const char* reason;
  };
  const Case cases[] = {
      {"a folder where the file should be", "папка/1.mp3", "папка/1.mp3", "папка/1.mp3",
       "Это каталог"},
      {"a folder that does not exist", nullptr, "нет/1.mp3", "нет/1.mp3",
       "Нет такого файла или каталога"},
      {"letters the code page cannot hold", "日本.d/x.bin", "日本.d/x.bin", "??.d/x.bin",
       "Это каталог"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.folder_to_make != nullptr) fs::create_directories(dir_ / c.folder_to_make);
    try {
      WriteWholeFile((dir_ / c.path).string(), "x");
      ADD_FAILURE() << "expected EFCreateError";
    } catch (const EFCreateError& e) {
      // The test folder's own path is converted as well, since the whole message is Windows-1251.
      EXPECT_EQ(e.Message(), "Cannot create file \"" + cp1251::FromUtf8(dir_.string()) + "/" +
                                 cp1251::FromUtf8(c.shown_path) + "\". " +
                                 cp1251::FromUtf8(c.reason));
    }
  }
  EXPECT_EQ(SystemErrorText(EACCES), cp1251::FromUtf8("Отказано в доступе"));
  // The system's own bytes still name the file: a Cyrillic folder can be written.
  const fs::path good = dir_ / "речь";
  fs::create_directories(good);
  // The name reaches the system as its UTF-8 bytes, untouched by the code-page conversion used for
  // messages.
  WriteWholeFile((good / "1.mp3").string(), "mp3");
  EXPECT_EQ(Read(good / "1.mp3"), "mp3");
}

// A Russian session in an older 8-bit coding: the texts come in KOI8-R and are converted too.
TEST(SystemErrorText, RussianKoi8SessionGivesWindows1251) {
  // Here the C library's texts arrive in KOI8-R, and they must come out the same as from the UTF-8
  // session.
  test::ScopedRussianLocale russian("KOI8-R");
  ASSERT_EQ(russian.Error(), "");
  EXPECT_EQ(SystemErrorText(EISDIR), cp1251::FromUtf8("Это каталог"));
  EXPECT_EQ(SystemErrorText(EACCES), cp1251::FromUtf8("Отказано в доступе"));
}

TEST_F(FilesTest, ShortWriteIsStreamWriteError) {
  // Writes to /dev/full fail with ENOSPC, so the content cannot all be written.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  try {
    WriteWholeFile("/dev/full", "abc");
    ADD_FAILURE() << "expected EWriteError";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
    EXPECT_STREQ(e.ClassName(), "EWriteError");
  }
}

TEST(FullPathName, ResolvesAgainstTheCurrentDirectoryByLetters) {
  const std::string cwd = fs::current_path().string();
  struct Case {
    std::string in, out;
  };
  // Resolution works on the letters alone. ".." at the root stays at the root, repeated slashes
  // collapse and a trailing slash is dropped. Relative inputs are joined to the current directory,
  // and when that directory is "/" no "//" appears.
  const Case cases[] = {
      {"/a/b/../c/./d", "/a/c/d"},
      {"/", "/"},
      {"/..", "/"},
      {"x.mp3", cwd == "/" ? "/x.mp3" : cwd + "/x.mp3"},
      {"./x/../y", cwd == "/" ? "/y" : cwd + "/y"},
      {"//a//b/", "/a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPathName(c.in), c.out) << c.in;
}

TEST(SystemErrorText, DropsTrailingBlanksBreaksAndStops) {
  // 99999 is a number the system has no error for, yet it must still give some text, and no text
  // may end in a full stop, blank or line break.
  for (int e : {EACCES, ENOENT, ENOSPC, EISDIR, 99999}) {
    const Text t = SystemErrorText(e);
    ASSERT_FALSE(t.empty());
    const char last = t.back();
    EXPECT_TRUE(last != '.' && last != ' ' && last != '\n' && last != '\r') << t;
  }
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

TEST(ModulePath, FolderAndFileName) {
  struct Case {
    std::string path, folder, name;
  };
  // The folder of "/tolmaro" is "/", not "". A bare name has an empty folder, and only the last
  // slash splits, so dots in folder or file names do not matter.
  const Case cases[] = {
      {"/opt/tolmaro/bin/tolmaro", "/opt/tolmaro/bin", "tolmaro"},
      {"/tolmaro", "/", "tolmaro"},
      {"tolmaro", "", "tolmaro"},
      {"/a.b/My.Prog.exe", "/a.b", "My.Prog.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
  }
  // The running executable's own path must be absolute and must exist.
  const Text self = ModuleFileName();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  EXPECT_TRUE(fs::exists(self));
}

}  // namespace
}  // namespace tolmaro::platform
