// The double-Enter shortcut of the source box, typed through the test driver on the backend of
// this build. Most cases use a timer service the test fires by hand; one uses the real one with
// wide margins.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/application.h"
#include "platform/cp1251.h"
#include "tests/gui/driver.h"
#include "tests/ui/ui_test_support.h"
#include "ui/unit1.h"

namespace tolmaro::test {
namespace {

// Timers that fire only when the test says so. Every call is logged with the flag as it was
// at that moment: "set 1 -> 1" (flag set, the new timer is 1), "kill 1 0", "fire 1".
class ManualTimers : public platform::TimerService {
 public:
  platform::TimerId SetEvent(std::uint32_t delay_ms, std::uint32_t,
                             platform::TimerCallback callback, std::uintptr_t,
                             platform::TimerKind kind) override {
    ++registrations;
    const std::string flag = EnterPending.load() ? "1" : "0";
    if (refuse) {
      log.push_back("set " + flag + " -> 0");
      return 0;
    }
    last_delay = delay_ms;
    last_kind = kind;
    callback_ = callback;
    registered.insert(++next_id_);
    log.push_back("set " + flag + " -> " + std::to_string(next_id_));
    return next_id_;
  }
  void KillEvent(platform::TimerId id) override {
    log.push_back("kill " + std::to_string(id) + " " + (EnterPending.load() ? "1" : "0"));
    registered.erase(id);
  }

  // Every registered timer fires once (on this thread; the callback only writes the flag).
  void FireAll() {
    for (platform::TimerId id : std::set<platform::TimerId>(registered)) {
      log.push_back("fire " + std::to_string(id));
      callback_(id, 0, 0, 0, 0);
    }
  }

  bool refuse = false;
  int registrations = 0;
  std::uint32_t last_delay = 0;
  platform::TimerKind last_kind = platform::TimerKind::kOneShot;
  std::set<platform::TimerId> registered;
  std::vector<std::string> log;

 private:
  platform::TimerCallback callback_ = nullptr;
  platform::TimerId next_id_ = 0;
};

class DoubleEnterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Unit1Platform();
    Unit1Platform().keyboard = &keyboard_;
    Unit1Platform().timers = &manual_;
    EnterPending = false;
    EnterTimerId = 0;
  }
  void TearDown() override { Unit1Platform() = saved_; }

  std::unique_ptr<TForm1> ShownWindow(const Text& source, int caret) {
    auto form = std::make_unique<TForm1>();
    if (!ShowActive(*form)) return nullptr;
    form->Memo2->SetText(source);
    form->Memo2->SetFocus();
    form->Memo2->SetSelection(caret, 0);
    return form;
  }

  // Types the events of `script` into the source box: E Enter, C Ctrl+Enter, x a letter,
  // A Alt+X, L the left arrow, S Shift+left, F every registered timer fires.
  void Play(TForm1& form, const std::string& script) {
    gui::Memo& box = *form.Memo2;
    for (const char event : script) {
      switch (event) {
        case 'E':
          PressKey(box, Press(Key::kEnter));
          break;
        case 'C':
          PressKey(box, {Key::kEnter, 0, false, true});
          break;
        case 'x':
          PressKey(box, Char('x'));
          break;
        case 'A':
          PressKey(box, {Key::kChar, 'x', false, false, true});
          break;
        case 'L':
          PressKey(box, Press(Key::kLeft));
          break;
        case 'S':
          PressKey(box, {Key::kLeft, 0, true});
          break;
        case 'F':
          manual_.FireAll();
          break;
        default:
          FAIL() << "unknown event in the script";
      }
    }
  }

  RecordingKeyboard keyboard_;
  ManualTimers manual_;
  Unit1Services saved_;
};

const Text kOutputStart = cp1251::FromUtf8("тут результат перевода...\r\n");

TEST_F(DoubleEnterTest, Shortcut) {
  const struct {
    const char* reason;
    Text source;  // the box's text, caret at its end
    std::string script;
    Text text;  // the box's text afterwards
    bool translated;
    bool pending;  // EnterPending afterwards
  } cases[] = {
      {"Enter, Enter within the window: translated, text as before", "ab", "EE", "ab", true, false},
      {"a single Enter opens the window", "ab", "E", "ab\r\n", false, true},
      {"the window expired: two line breaks, a new window", "ab", "EFE", "ab\r\n\r\n", false, true},
      {"a third Enter translates and takes back the second only", "ab", "EFEE", "ab\r\n", true,
       false},
      {"a letter between closes the window", "ab", "ExE", "ab\r\nx\r\n", false, true},
      {"Alt+letter between types nothing and leaves the window open", "ab", "EAE", "ab", true,
       false},
      {"caret moved between: the character before it goes", "ab", "ELE", "a\r\n", true, false},
      {"selection made between: the selection goes", "ab", "ESSE", "a", true, false},
      {"Ctrl+Enter is another character and never translates", "ab", "ECE", "ab\r\n\r\n\r\n", false,
       true},
      {"Ctrl+Enter twice", "ab", "CC", "ab\r\n\r\n", false, false},
      {"held Enter: each repeat counts", "ab", "EEE", "ab\r\n", true, true},
  };
  for (const auto& c : cases) {
    manual_ = ManualTimers();
    EnterPending = false;
    EnterTimerId = 0;
    ScriptedServer server(GoodRun("Hello"));
    RunServicesScope run(server);
    RecordingBoxes boxes;
    gui::ScopedMessageBoxHandler scoped(&boxes);
    auto form = ShownWindow(c.source, static_cast<int>(c.source.size()));
    ASSERT_TRUE(form) << c.reason;
    Play(*form, c.script);
    EXPECT_EQ(form->Memo2->GetText(), c.text) << c.reason;
    EXPECT_EQ(form->Memo1->GetText(), c.translated ? Text("Hello\r\n") : kOutputStart) << c.reason;
    EXPECT_EQ(server.AcceptedCount(), c.translated ? 2u : 0u) << c.reason;
    EXPECT_EQ(EnterPending.load(), c.pending) << c.reason;
    // An open window has exactly its timer registered; a closed one none.
    EXPECT_EQ(manual_.registered.size(), c.pending ? 1u : 0u) << c.reason;
    if (manual_.registrations > 0) {
      EXPECT_EQ(manual_.last_delay, 500u) << c.reason;
      EXPECT_EQ(manual_.last_kind, platform::TimerKind::kPeriodic) << c.reason;
    }
    EXPECT_TRUE(boxes.shown.empty()) << c.reason;
    EXPECT_TRUE(form->Memo2->Focused()) << c.reason;  // the focus stays in the source box
  }
}

// The timer calls in order, with the flag at each: a first Enter cancels the old timer while
// the flag is still clear, then sets the flag, then registers the new timer, so an old timer
// can never fire into the new window.
TEST_F(DoubleEnterTest, TimerCallsInOrder) {
  const struct {
    const char* reason;
    std::string script;
    std::vector<std::string> calls;
  } cases[] = {
      {"a first Enter", "E", {"kill 0 0", "set 1 -> 1"}},
      {"a first Enter after an expired window",
       "EFE",
       {"kill 0 0", "set 1 -> 1", "fire 1", "kill 1 0", "set 1 -> 2"}},
      {"a first Enter after a letter closed the window",
       "ExE",
       {"kill 0 0", "set 1 -> 1", "kill 1 0", "kill 1 0", "set 1 -> 2"}},
      {"the second Enter: the Backspace cancels, then the Enter again",
       "EE",
       {"kill 0 0", "set 1 -> 1", "kill 1 0", "kill 1 0"}},
      {"a first Enter after a translation",
       "EEE",
       {"kill 0 0", "set 1 -> 1", "kill 1 0", "kill 1 0", "kill 1 0", "set 1 -> 2"}},
  };
  for (const auto& c : cases) {
    manual_ = ManualTimers();
    EnterPending = false;
    EnterTimerId = 0;
    ScriptedServer server(GoodRun("Hello"));
    RunServicesScope run(server);
    auto form = ShownWindow("ab", 2);
    ASSERT_TRUE(form) << c.reason;
    Play(*form, c.script);
    EXPECT_EQ(manual_.log, c.calls) << c.reason;
  }
}

// The translated text is the box's text after the first line break was taken back.
TEST_F(DoubleEnterTest, TheRunGetsTheTextWithoutTheFirstLineBreak) {
  ScriptedServer server(GoodRun("Hello"));
  RunServicesScope run(server);
  auto form = ShownWindow("one\r\ntwo", 8);
  ASSERT_TRUE(form);
  Play(*form, "EE");
  ASSERT_TRUE(server.WaitForConnections(2));
  EXPECT_EQ(FormFields(server.Requests()[0]).at("text"), "one two");
}

// A failing run on the second Enter: the first line break stays removed, no second one,
// the flag clear, no timer left, the message reported.
TEST_F(DoubleEnterTest, FailingRunOnTheSecondEnter) {
  ScriptedServer server({Script::Answer("HTTP/1.0 503 Service Unavailable\r\n\r\n")});
  RunServicesScope run(server);
  RecordingBoxes boxes;
  gui::ScopedMessageBoxHandler scoped(&boxes);
  auto form = ShownWindow("ab", 2);
  ASSERT_TRUE(form);
  Play(*form, "EE");
  EXPECT_EQ(form->Memo2->GetText(), "ab");
  EXPECT_EQ(form->Memo1->GetText(), "");
  EXPECT_FALSE(EnterPending);
  EXPECT_TRUE(manual_.registered.empty());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "HTTP/1.0 503 Service Unavailable.");
  // The next Enter starts afresh as a first Enter.
  Play(*form, "E");
  EXPECT_EQ(form->Memo2->GetText(), "ab\r\n");
  EXPECT_TRUE(EnterPending);
}

// No timer can be registered: the window is not opened, so Enter stays a plain line break
// however the next one comes.
TEST_F(DoubleEnterTest, NoTimerNoWindow) {
  manual_.refuse = true;
  ScriptedServer server(GoodRun("Hello"));
  RunServicesScope run(server);
  auto form = ShownWindow("ab", 2);
  ASSERT_TRUE(form);
  Play(*form, "EE");
  EXPECT_EQ(form->Memo2->GetText(), "ab\r\n\r\n");
  EXPECT_EQ(server.AcceptedCount(), 0u);
  EXPECT_FALSE(EnterPending);
  EXPECT_EQ(EnterTimerId, platform::TimerId{0});
  EXPECT_EQ(manual_.registrations, 2);
}

// Enter elsewhere has its usual effect.
TEST_F(DoubleEnterTest, EnterInTheOutputBoxIsALineBreak) {
  ScriptedServer server(GoodRun("Hello"));
  RunServicesScope run(server);
  auto form = ShownWindow("ab", 2);
  ASSERT_TRUE(form);
  form->Memo1->SetText("r");
  form->Memo1->SetFocus();
  form->Memo1->SetSelection(1, 0);
  PressKey(*form->Memo1, Press(Key::kEnter));
  PressKey(*form->Memo1, Press(Key::kEnter));
  EXPECT_EQ(form->Memo1->GetText(), "r\r\n\r\n");
  EXPECT_EQ(server.AcceptedCount(), 0u);
  EXPECT_FALSE(EnterPending);
}

// The real timer: two quick Enters translate; after the window has expired by itself (the
// flag cleared on the timer thread) the next Enter is a first one again.
TEST_F(DoubleEnterTest, RealTimer) {
  Unit1Platform().timers = &platform::SystemTimers();
  ScriptedServer server(GoodRun("Hello"));
  RunServicesScope run(server);
  auto form = ShownWindow("ab", 2);
  ASSERT_TRUE(form);
  Play(*form, "EE");
  EXPECT_EQ(form->Memo2->GetText(), "ab");
  EXPECT_EQ(form->Memo1->GetText(), "Hello\r\n");

  Play(*form, "E");
  EXPECT_TRUE(EnterPending);
  EXPECT_TRUE(ProcessUntil([] { return !EnterPending; }, 10000));  // closes by itself
  Play(*form, "E");
  EXPECT_EQ(form->Memo2->GetText(), "ab\r\n\r\n");
  EXPECT_EQ(server.AcceptedCount(), 2u);  // still the one run
  platform::SystemTimers().KillEvent(EnterTimerId);
}

}  // namespace
}  // namespace tolmaro::test
