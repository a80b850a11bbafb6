// The manifest file, the title and the start-up error report.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/manifest.h"
#include "app/startup_error.h"
#include "gui/message_box.h"
#include "platform/code_address.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/title.h"

namespace tolmaro {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so CR LF pairs come back unchanged; a missing file gives an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates whatever was there and writes the bytes as they are, so a test can plant content
// shorter or longer than the manifest.
void PutFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The reference manifest for name and description "tolmaro": 529 bytes are 515 fixed bytes plus 7
// for each text, so a file whose CR LF became LF is caught by its size. The check only records a
// failure, so callers still compare with what was read.
std::string Golden() {
  const std::string golden = ReadFile(TOLMARO_APP_GOLDEN_DIR "/tolmaro.manifest");
  EXPECT_EQ(golden.size(), 529u) << "the golden file lost its CR LF";
  return golden;
}

TEST(ManifestText, MatchesTheGoldenFileByteForByte) {
  EXPECT_EQ(ManifestText("tolmaro", "tolmaro"), Golden());
}

TEST(ManifestText, InsertsNameAndDescriptionByteForByte) {
  struct Case {
    const char* why;
    Text name;
    Text description;
  };
  const Case cases[] = {
      {"empty texts", "", ""},
      {"XML specials are not escaped", "a&b<c>\"", "<d>&amp;"},
      {"8-bit bytes are not converted", "\xC0\xFF\x98", "\xD2\xE5\xEA\xF1\xF2"},
      {"name and description differ", "Some.Name", "a longer description"},
  };
  const Text golden = Golden();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Text text = ManifestText(c.name, c.description);
    // Each inserted byte counts once: empty texts give exactly 515 bytes, and "tolmaro" twice
    // gives 515 + 7 + 7 = 529.
    EXPECT_EQ(text.size(), 515u + c.name.size() + c.description.size());
    Text expected = golden;
    // The description starts 13 bytes into the match, the length of "<description>", and replaces
    // the 7 bytes of "tolmaro".
    expected.replace(expected.find("<description>tolmaro<") + 13, 7, c.description);
    // The name attribute's value starts 6 bytes in, after name=" with its quote; the search runs
    // after the first replacement, so shifted positions cannot mislead it.
    expected.replace(expected.find("name=\"tolmaro\"") + 6, 7, c.name);
    EXPECT_EQ(text, expected);
  }
}

// WriteManifest writes beside the running executable: here, beside this test program.
class WriteManifestTest : public ::testing::Test {
 protected:
  // The manifest path is the running executable's full path plus ".manifest": a test program at
  // /x/app_tests gets /x/app_tests.manifest.
  void SetUp() override {
    path_ = platform::ModuleFileName() + ".manifest";
    ASSERT_FALSE(platform::ModuleFileName().empty());
    Clean();
  }
  void TearDown() override { Clean(); }
  // Each error goes into the ignored code, so cleaning a path that does not exist, or that cannot
  // be removed, never fails the test.
  void Clean() {
    std::error_code ignored;
    // Owner read, write and search are restored first, so remove_all is not stopped by a folder or
    // file whose permissions are narrower.
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  std::string path_;
};

TEST_F(WriteManifestTest, PathIsTheExecutablesFullPathPlusManifest) {
  EXPECT_EQ(ManifestPath(), path_);
  EXPECT_EQ(path_.front(), '/');
}

TEST_F(WriteManifestTest, CreatesOrReplacesWhateverWasThere) {
  struct Case {
    const char* why;
    bool exists;
    std::string before;
  };
  const Case cases[] = {
      {"missing file is created", false, ""},
      {"empty file is filled", true, ""},
      {"longer file edited by hand is cut to the 22 lines", true,
       Golden() + "<!-- edited -->\r\n" + std::string(4000, 'x')},
      {"shorter file of other content", true, "<assembly/>"},
      {"same content is written anew", true, Golden()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case starts from no file, so a case with exists false really tests creation.
    Clean();
    if (c.exists) PutFile(path_, c.before);
    // Every case writes the same texts, so all must end as the golden bytes; the case with the
    // 4000-byte tail shows that the old content is cut, not overwritten in place.
    WriteManifest("tolmaro", "tolmaro");
    EXPECT_EQ(ReadFile(path_), Golden());
  }
}

TEST_F(WriteManifestTest, EveryStartTouchesTheFileEvenWhenUnchanged) {
  WriteManifest("tolmaro", "tolmaro");
  // Access and modification times are both set back to 1000000000 seconds after the epoch; the
  // second write must move the modification time more than a day past that, even though its
  // content is the same.
  const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), long_ago, 0), 0);
  WriteManifest("tolmaro", "tolmaro");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_GT(st.st_mtim.tv_sec, 1000000000 + 24 * 3600);
  EXPECT_EQ(ReadFile(path_), Golden());
}

TEST_F(WriteManifestTest, UncreatableFileRaisesEFCreateErrorAndKeepsTheOldFile) {
  // Both ways work for any user, root included.
  {
    SCOPED_TRACE("the manifest path is a folder");
    // Opening a directory for writing fails with the system text "Is a directory", which ends the
    // expected message.
    ASSERT_TRUE(fs::create_directory(path_));
    try {
      WriteManifest("tolmaro", "tolmaro");
      ADD_FAILURE() << "no failure raised";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file \"" + path_ + "\". Is a directory");
    }
    EXPECT_TRUE(fs::is_directory(path_));
    Clean();
  }
  {
    SCOPED_TRACE("another open file holds the manifest");
    PutFile(path_, "held by someone else");
    const int holder = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The exclusive, non-blocking flock on a second descriptor must make WriteManifest fail; the
    // check after close shows the content was not touched.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    try {
      WriteManifest("tolmaro", "tolmaro");
      ADD_FAILURE() << "no failure raised";
    } catch (const EFCreateError& e) {
      // Only the fixed prefix is compared, since the system's text after it is not fixed by this
      // test.
      EXPECT_EQ(e.Message().rfind("Cannot create file \"" + path_ + "\". ", 0), 0u)
          << e.Message();
    }
    ::close(holder);
    EXPECT_EQ(ReadFile(path_), "held by someone else");
  }
}

// The title is the file name after the last slash, cut before its first dot, with its first letter
// upper case and the rest lower case. "/opt/x/.hidden" gives "" because the cut leaves nothing,
// and a path without a slash is its own file name.
TEST(Title, FollowsTheExecutablesName) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"/usr/bin/tolmaro", "tolmaro"},
      {"/opt/x/Tolmaro.exe", "Tolmaro"},
      {"/opt/x/TOLMARO.EXE", "Tolmaro"},
      {"/opt/x/tOLMARO", "tolmaro"},
      {"/a.b/My.Program.v2.exe", "My"},        // cut before the first dot of the file name
      {"/opt/x/ABC-Def_9.exe", "Abc-def_9"},   // only letters change
      {"/opt/x/\xD2\xCE\xCB\xCC\xC0\xD0\xCE.exe", "\xD2\xEE\xEB\xEC\xE0\xF0\xEE"},  // ТОЛМАРО
      {"/opt/x/\xA8\xC6.exe", "\xA8\xE6"},     // Ё keeps its case first, Ж is lowered
      {"/opt/x/.hidden", ""},
      {"NoSlash.EXE", "Noslash"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::TitleFromExecutablePath(c.path), c.title) << c.path;
  }
}

// The report's first line is "Exception", the class, "in module", the module and the offset as 8
// upper-case hex digits (0x1A2B gives 00001A2B). The second line is the message with a full stop
// added unless it already ends in one or is empty. Both lines end in CR LF.
TEST(StartupErrorText, FormatsTheReport) {
  struct Case {
    const char* why;
    Text class_name;
    std::uintptr_t offset;
    Text message;
    Text expected;
  };
  const Case cases[] = {
      {"a full stop is added", "EWriteError", 0x1A2B, "Stream write error",
       "Exception EWriteError in module tolmaro at 00001A2B.\r\nStream write error.\r\n"},
      {"no second full stop", "EFCreateError", 0xDEADBEEF, "Cannot create file \"/x\". Done.",
       "Exception EFCreateError in module tolmaro at DEADBEEF.\r\n"
       "Cannot create file \"/x\". Done.\r\n"},
      {"a trailing blank still gets one", "Exception", 0, "gone ",
       "Exception Exception in module tolmaro at 00000000.\r\ngone .\r\n"},
      {"so does a closing bracket", "Exception", 0x10, "(x)",
       "Exception Exception in module tolmaro at 00000010.\r\n(x).\r\n"},
      {"an empty message gets none", "Exception", 0x10, "",
       "Exception Exception in module tolmaro at 00000010.\r\n\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartupErrorText(c.class_name, "tolmaro", c.offset, c.message), c.expected)
        << c.why;
  }
}

// The program's own failures give their class names, std::bad_alloc gives EOutOfMemory, other
// standard failures their type name, and null gives "Exception".
TEST(StartupErrorText, NamesTheFailuresClass) {
  const EFCreateError create("Cannot create file \"x\". No");
  const EWriteError write;
  const std::bad_alloc no_memory;
  const std::runtime_error other("other");
  EXPECT_EQ(FailureClassName(&create), "EFCreateError");
  EXPECT_EQ(FailureClassName(&write), "EWriteError");
  EXPECT_EQ(FailureClassName(&no_memory), "EOutOfMemory");
  EXPECT_EQ(FailureClassName(&other), "std::runtime_error");
  EXPECT_EQ(FailureClassName(nullptr), "Exception");
}

// Keeps each request, so a test reads the caption, owner, icon and text of each box.
class RecordingBoxes : public gui::MessageBoxHandler {
 public:
  void Show(const gui::MessageBoxRequest& request) override { shown.push_back(request); }
  std::vector<gui::MessageBoxRequest> shown;
};

// Its address lies in this executable's code, which gives a real code address to report.
void SomeStep() {}

TEST(ReportStartupError, ShowsOneOwnerlessStopBox) {
  RecordingBoxes boxes;
  gui::ScopedMessageBoxHandler scoped(&boxes);
  const auto code = reinterpret_cast<std::uintptr_t>(&SomeStep);
  // The call with null comes first; its box must start with the generic "Exception" line.
  ReportStartupError(nullptr, code);
  const EWriteError failure;
  ReportStartupError(&failure, code);
  ASSERT_EQ(boxes.shown.size(), 2u);

  const Text module = platform::FileNameOf(platform::ModuleFileName());
  char offset[32];
  // The same format as the report: the low 32 bits of the offset, 8 upper-case hex digits.
  std::snprintf(offset, sizeof offset, "%08X",
                static_cast<unsigned>(platform::CodeOffset(code) & 0xFFFFFFFFu));
  const Text head = "Exception EWriteError in module " + module + " at " + offset + ".\r\n";
  const gui::MessageBoxRequest& box = boxes.shown[1];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.caption, "Application Error");
  EXPECT_EQ(box.icon, gui::MessageIcon::kStop);
  EXPECT_EQ(box.text, head + "Stream write error.\r\n");
  EXPECT_EQ(boxes.shown[0].text.rfind("Exception Exception in module " + module, 0), 0u);
}

TEST(CodeOffset, IsRelativeToTheExecutablesLoadBase) {
  // The step's code lies inside the executable file, so its offset from the load base is
  // smaller than the file; the raw address of a position-independent program is not.
  const auto code = reinterpret_cast<std::uintptr_t>(&SomeStep);
  const auto offset = platform::CodeOffset(code);
  EXPECT_LT(offset, fs::file_size(platform::ModuleFileName()));
  // The offset is the address minus the load base, so it can never exceed the address.
  EXPECT_LE(offset, code);
}

}  // namespace
}  // namespace tolmaro
