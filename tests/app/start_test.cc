// The start sequence with stand-in windows, on Qt's offscreen platform.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <QTimer>
#include <gtest/gtest.h>

#include "app/start.h"
#include "gui/message_box.h"
#include "platform/files.h"
#include "platform/module.h"
#include "translate/translate.h"

namespace tolmaro {
namespace {

namespace fs = std::filesystem;

// Raw bytes, so a manifest compared with the golden file keeps its CR LF; a missing file reads as
// "".
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RecordingBoxes : public gui::MessageBoxHandler {
 public:
  void Show(const gui::MessageBoxRequest& request) override { shown.push_back(request); }
  std::vector<gui::MessageBoxRequest> shown;
};

// Each test starts and ends with nothing at the manifest path beside this test program.
class StartSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manifest_ = platform::ModuleFileName() + ".manifest";
    Clean();
  }
  void TearDown() override { Clean(); }
  void Clean() {
    std::error_code ignored;
    // remove_all also clears the folder that the folder case puts at the manifest path.
    fs::remove_all(manifest_, ignored);
  }
  // argc and argv are static because a Qt application object keeps referring to them after
  // construction. The handler is scoped to this one run, so its boxes are recorded and not shown.
  int Start(const std::function<void(gui::Application&)>& create_main_form) {
    static char arg0[] = "app_tests";
    static char* argv[] = {arg0, nullptr};
    static int argc = 1;
    gui::ScopedMessageBoxHandler scoped(&boxes_);
    return RunStartSequence(argc, argv, create_main_form);
  }
  std::string manifest_;
  RecordingBoxes boxes_;
};

TEST_F(StartSequenceTest, ClosingTheWindowEndsWithZero) {
  bool shown = false;
  gui::Form* form = nullptr;
  const int code = Start([&](gui::Application& app) {
    app.CreateForm(form);
    // The single-shot timer only fires once the event loop runs, so Visible is read after the loop
    // showed the window; Close then ends the loop, and the run returns 0.
    QTimer::singleShot(0, [&] {
      shown = form->Visible();
      form->Close();
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(shown) << "the main window was not shown by the loop";
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(ReadFile(manifest_), ReadFile(TOLMARO_APP_GOLDEN_DIR "/tolmaro.manifest"));
  // The media service the runs used is gone with the framework: nothing may point at it.
  EXPECT_EQ(DefaultRunServices().media, nullptr);
}

TEST_F(StartSequenceTest, FailuresBeforeTheLoopAreReportedAndEndWithOne) {
  const std::string golden = ReadFile(TOLMARO_APP_GOLDEN_DIR "/tolmaro.manifest");
  const Text module = platform::FileNameOf(platform::ModuleFileName());
  struct Case {
    const char* why;
    bool manifest_is_folder;
    std::function<void()> failure;  // raised while the window is created
    Text head;                      // the report's first line up to " at "
    Text message;                   // the report's second line
    bool window_creation_reached;
  };
  const Case cases[] = {
      {"the manifest cannot be created", true, nullptr,
       "Exception EFCreateError in module " + module,
       "Cannot create file \"" + manifest_ + "\". Is a directory.", false},
      {"the window cannot be created (a standard failure)", false,
       [] { throw std::runtime_error("window broke"); },
       "Exception std::runtime_error in module " + module, "window broke.", true},
      {"the window cannot be created (a failure of the program's own)", false,
       [] { throw EWriteError(); }, "Exception EWriteError in module " + module,
       "Stream write error.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Clean();
    boxes_.shown.clear();
    // A folder at the manifest path makes writing the manifest fail before the window callback, so
    // reached stays false.
    if (c.manifest_is_folder) {
      ASSERT_TRUE(fs::create_directory(manifest_));
    }
    bool reached = false;
    bool manifest_ready = false;
    const int code = Start([&](gui::Application& app) {
      reached = true;
      // The callback checks that the manifest was complete before window creation started.
      manifest_ready = ReadFile(manifest_) == golden;
      gui::Form* form = nullptr;
      app.CreateForm(form);  // made, but never shown
      // failure is empty only in the folder case, where this callback is expected never to run.
      c.failure();
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(reached, c.window_creation_reached);
    if (c.window_creation_reached) {
      EXPECT_TRUE(manifest_ready) << "the manifest was not complete before the window";
    }
    ASSERT_EQ(boxes_.shown.size(), 1u);
    const gui::MessageBoxRequest& box = boxes_.shown[0];
    EXPECT_EQ(box.caption, "Application Error");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.icon, gui::MessageIcon::kStop);
    EXPECT_EQ(box.text.rfind(c.head + " at ", 0), 0u) << box.text;
    const auto first_line_end = box.text.find("\r\n");
    ASSERT_NE(first_line_end, Text::npos);
    // The second line is the message with its added full stop, then CR LF.
    EXPECT_EQ(box.text.substr(first_line_end + 2), c.message + "\r\n") << box.text;
    EXPECT_EQ(DefaultRunServices().media, nullptr);
  }
}

}  // namespace
}  // namespace tolmaro
