// The window framework's behaviour through its own API and the test driver, on the backend of
// this build: the period rule and the default exception handler, the text box's characters and
// its character chain, the tab order, the activation event, and the loop ending with the main
// form.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <stdexcept>
#include <vector>

#include "gui/application.h"
#include "gui/forms.h"
#include "gui/message_box.h"
#include "tests/gui/driver.h"

namespace tolmaro::test {
namespace {

using gui::Object;

class RecordingBoxes : public gui::MessageBoxHandler {
 public:
  void Show(const gui::MessageBoxRequest& request) override { shown.push_back(request); }
  std::vector<gui::MessageBoxRequest> shown;
};

// A form with one text box, one button and one list.
class SmallForm : public gui::Form {
 public:
  SmallForm() {
    SetCaption("small");
    SetClientSize(200, 150);
    memo = Create<gui::Memo>("memo");
    memo->SetBounds(5, 5, 190, 80);
    memo->SetTabOrder(0);
    button = Create<gui::Button>("button");
    button->SetBounds(5, 90, 60, 25);
    button->SetTabOrder(1);
    list = Create<gui::ComboBox>("list");
    list->SetBounds(70, 90, 60, 21);
    list->SetTabOrder(2);
    ApplyTabOrder();
  }
  gui::Memo* memo;
  gui::Button* button;
  gui::ComboBox* list;
};

gui::Application& App() {
  return *gui::Application::Instance();
}

TEST(PeriodRule, AppendsAPeriodOnlyAfterBytesAboveIt) {
  const struct {
    const char* reason;
    Text message;
    Text shown;
  } cases[] = {
      {"empty stays empty", "", ""},
      {"letter gets a period", "Not Found", "Not Found."},
      {"digit gets a period", "status 404", "status 404."},
      {"slash 0x2F sorts after the period", "a/", "a/."},
      {"period kept single", "refused.", "refused."},
      {"blank unchanged", "x ", "x "},
      {"line break unchanged", "Socket Error # 5\r\n", "Socket Error # 5\r\n"},
      {"exclamation unchanged", "x!", "x!"},
      {"bracket unchanged", "(x)", "(x)"},
      {"comma unchanged", "x,", "x,"},
      {"hyphen 0x2D unchanged", "x-", "x-"},
      {"Cyrillic byte above 0x7F gets a period", "\xE0\xE1", "\xE0\xE1."},
  };
  for (const auto& c : cases) EXPECT_EQ(gui::ExceptionMessageText(c.message), c.shown) << c.reason;
}

TEST(MessageBoxText, ClipboardTextAsTheSystemBoxesWriteIt) {
  EXPECT_EQ(gui::MessageBoxClipboardText("Tolmaro", "Not Found."),
            "---------------------------\r\nTolmaro\r\n"
            "---------------------------\r\nNot Found.\r\n"
            "---------------------------\r\nOK   \r\n"
            "---------------------------\r\n");
}

// The default handler: what each kind of failure shows, through the seam; the window goes on.
TEST(DefaultHandler, ShowsEachFailureOwnedByTheActiveForm) {
  const struct {
    const char* reason;
    std::function<void()> fail;
    const char* expected;  // nullptr: nothing shown
  } cases[] = {
      {"own exception", [] { throw Exception("Stream write error"); }, "Stream write error."},
      {"standard exception", [] { throw std::runtime_error("bad thing"); }, "bad thing."},
      {"message ending in a line break", [] { throw Exception("two\r\nlines\r\n"); },
       "two\r\nlines\r\n"},
      {"silent abort", [] { throw gui::EAbort(); }, nullptr},
      {"not a standard exception", [] { throw 42; }, "Unknown failure."},
  };
  SmallForm form;
  ASSERT_TRUE(ShowActive(form));
  for (const auto& c : cases) {
    RecordingBoxes boxes;
    gui::ScopedMessageBoxHandler scoped(&boxes);
    form.button->OnClick = [&c](Object*) { c.fail(); };
    Click(*form.button);  // the failure leaves the handler; the loop goes on
    if (c.expected == nullptr) {
      EXPECT_TRUE(boxes.shown.empty()) << c.reason;
      continue;
    }
    ASSERT_EQ(boxes.shown.size(), 1u) << c.reason;
    EXPECT_EQ(boxes.shown[0].text, c.expected) << c.reason;
    EXPECT_EQ(boxes.shown[0].caption, "Tolmaro") << c.reason;
    EXPECT_EQ(boxes.shown[0].icon, gui::MessageIcon::kStop) << c.reason;
    EXPECT_EQ(boxes.shown[0].owner, &form) << c.reason;
  }
  int runs = 0;
  form.button->OnClick = [&runs](Object*) { ++runs; };
  Click(*form.button);
  EXPECT_EQ(runs, 1);
}

// A hidden active form owns no box: the box then has no owner.
TEST(DefaultHandler, AHiddenFormOwnsNoBox) {
  SmallForm form;
  ASSERT_TRUE(ShowActive(form));
  form.Close();
  ASSERT_FALSE(form.Visible());
  RecordingBoxes boxes;
  gui::ScopedMessageBoxHandler scoped(&boxes);
  App().HandleException(Exception("late"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].owner, nullptr);
}

// The real box of the default handler: the title as caption, the stop icon, owned by the form.
TEST(DefaultHandler, RealBoxOwnedByTheForm) {
  SmallForm form;
  ASSERT_TRUE(ShowActive(form));
  BoxSeen seen;
  AnswerNextBox(seen);
  App().HandleException(Exception("Connection refused"));
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.caption, "Tolmaro");
  EXPECT_EQ(seen.text, "Connection refused.");
  EXPECT_TRUE(seen.stop_icon);
  EXPECT_TRUE(seen.owned);
}

// Which keys give the box's character event which character.
TEST(TextBox, KeysAndTheirCharacters) {
  const struct {
    const char* reason;
    KeyPress press;
    Text chars;  // empty: no character event
  } cases[] = {
      {"letter", Char('a'), "a"},
      {"Shift+letter", {Key::kChar, 'a', true}, "A"},
      {"digit", Char('5'), "5"},
      {"space", Char(' '), " "},
      {"Enter", Press(Key::kEnter), "\r"},
      {"Shift+Enter", {Key::kEnter, 0, true}, "\r"},
      {"Ctrl+Enter", {Key::kEnter, 0, false, true}, "\n"},
      {"Backspace", Press(Key::kBackspace), "\b"},
      {"Ctrl+V", {Key::kChar, 'v', false, true}, "\x16"},
      {"Escape", Press(Key::kEscape), "\x1b"},
      {"arrow", Press(Key::kLeft), ""},
      {"Home", Press(Key::kHome), ""},
      {"Delete", Press(Key::kDelete), ""},
      {"F5", Press(Key::kF5), ""},
      {"Alt+letter", {Key::kChar, 'x', false, false, true}, ""},
  };
  SmallForm form;
  ASSERT_TRUE(ShowActive(form));
  for (const auto& c : cases) {
    form.memo->SetText("");
    form.memo->SetFocus();
    Text seen;
    form.memo->OnKeyPress = [&seen](Object*, char& key) {
      seen.push_back(key);
      key = 0;  // the box ignores it, so only the event is observed
    };
    PressKey(*form.memo, c.press);
    EXPECT_EQ(seen, c.chars) << c.reason;
    // The handler swallowed every character, and keys without one write nothing either.
    EXPECT_EQ(form.memo->GetText(), "") << c.reason;
  }
}

// Tab gives no character: it moves the focus along the tab order.
TEST(TextBox, TabMovesTheFocus) {
  SmallForm form;
  ASSERT_TRUE(ShowActive(form));
  int events = 0;
  form.memo->OnKeyPress = [&events](Object*, char&) { ++events; };
  form.memo->SetFocus();
  PressKey(*form.memo, Press(Key::kTab));
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(form.button->Focused());
  EXPECT_EQ(form.ActiveControl(), form.button);
}

// The tab order follows the numbers given, not the order of creation.
TEST(Form, TabOrderFollowsTheNumbers) {
  SmallForm form;
  form.button->SetTabOrder(2);
  form.list->SetTabOrder(1);
  form.ApplyTabOrder();
  ASSERT_TRUE(ShowActive(form));
  form.memo->SetFocus();
  PressKey(*form.memo, Press(Key::kTab));
  EXPECT_EQ(form.ActiveControl(), form.list);
  PressKey(*form.list, Press(Key::kTab));
  EXPECT_EQ(form.ActiveControl(), form.button);
  PressKey(*form.button, Press(Key::kTab));
  EXPECT_EQ(form.ActiveControl(), form.memo);
}

// What the box does with the character its event leaves.
TEST(TextBox, AppliesTheCharacterLeft) {
  const struct {
    const char* reason;
    Text start;
    int sel_start, sel_length;
    KeyPress typed;
    int replacement;  // what the handler sets the key to; -1: keep
    Text after;
  } cases[] = {
      {"letter kept", "ab", 1, 0, Char('x'), -1, "axb"},
      {"letter replaced", "ab", 2, 0, Char('x'), 0xFF, "ab\xFF"},
      {"letter swallowed", "ab", 2, 0, Char('x'), 0, "ab"},
      {"Enter inserts CR LF", "ab", 1, 0, Press(Key::kEnter), -1, "a\r\nb"},
      {"Ctrl+Enter inserts CR LF too", "ab", 2, 0, Press(Key::kEnter), 10, "ab\r\n"},
      {"Backspace takes the line break", "a\r\nb", 3, 0, Press(Key::kBackspace), -1, "ab"},
      {"Backspace takes the selection", "abcd", 1, 2, Press(Key::kBackspace), -1, "ad"},
      {"Backspace at the start does nothing", "ab", 0, 0, Press(Key::kBackspace), -1, "ab"},
      {"letter replaces the selection", "abcd", 1, 2, Char('x'), -1, "axd"},
  };
  SmallForm form;
  ASSERT_TRUE(ShowActive(form));
  for (const auto& c : cases) {
    form.memo->SetText(c.start);
    form.memo->SetFocus();
    form.memo->SetSelection(c.sel_start, c.sel_length);
    const int replacement = c.replacement;
    form.memo->OnKeyPress = [replacement](Object*, char& key) {
      if (replacement >= 0) key = static_cast<char>(replacement);
    };
    PressKey(*form.memo, c.typed);
    EXPECT_EQ(form.memo->GetText(), c.after) << c.reason;
  }
}

// A character delivered by program code takes the whole road: key preview, the box's event,
// then the box's own handling.
TEST(TextBox, PerformCharTakesTheOrdinaryRoad) {
  SmallForm form;
  form.memo->SetText("ab\r\n");
  form.memo->SetSelection(4, 0);
  Text road;
  form.SetKeyPreview(true);
  form.OnKeyPress = [&road, &form](Object* sender, char& key) {
    EXPECT_EQ(sender, &form);
    road.append("F").push_back(key);
  };
  form.memo->OnKeyPress = [&road, &form](Object* sender, char& key) {
    EXPECT_EQ(sender, form.memo);
    road.append("M").push_back(key);
  };
  form.memo->PerformChar('\b');
  EXPECT_EQ(road, "F\bM\b");
  EXPECT_EQ(form.memo->GetText(), "ab");
}

// The key preview sees typed characters first and may swallow them.
TEST(TextBox, KeyPreviewRunsFirstAndMaySwallow) {
  SmallForm form;
  ASSERT_TRUE(ShowActive(form));
  form.memo->SetText("");
  form.memo->SetFocus();
  int box_events = 0;
  form.SetKeyPreview(true);
  form.OnKeyPress = [](Object*, char& key) {
    if (key == 'q') key = 0;
  };
  form.memo->OnKeyPress = [&box_events](Object*, char&) { ++box_events; };
  PressKey(*form.memo, Char('q'));
  PressKey(*form.memo, Char('w'));
  EXPECT_EQ(form.memo->GetText(), "w");
  EXPECT_EQ(box_events, 1);
  form.SetKeyPreview(false);
  PressKey(*form.memo, Char('q'));
  EXPECT_EQ(form.memo->GetText(), "wq");
}

// A failure in the character event is reported, and the character is not applied.
TEST(TextBox, FailingCharacterEventIsReportedAndDropsTheCharacter) {
  SmallForm form;
  ASSERT_TRUE(ShowActive(form));
  RecordingBoxes boxes;
  gui::ScopedMessageBoxHandler scoped(&boxes);
  form.memo->SetText("ab");
  form.memo->SetFocus();
  form.memo->SetSelection(2, 0);
  form.memo->OnKeyPress = [](Object*, char&) { throw Exception("Connection refused"); };
  PressKey(*form.memo, Press(Key::kEnter));
  EXPECT_EQ(form.memo->GetText(), "ab");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Connection refused.");
}

TEST(TextBox, AppendLine) {
  const struct {
    const char* reason;
    Text before, line, after;
  } cases[] = {
      {"empty box", "", "Hello", "Hello\r\n"},
      {"empty line into empty box", "", "", "\r\n"},
      {"after a line break", "a\r\n", "b", "a\r\nb\r\n"},
      {"text without a final break", "a", "b", "a\r\nb\r\n"},
  };
  SmallForm form;
  for (const auto& c : cases) {
    form.memo->SetText(c.before);
    form.memo->AppendLine(c.line);
    EXPECT_EQ(form.memo->GetText(), c.after) << c.reason;
    EXPECT_EQ(form.memo->SelStart(), static_cast<int>(c.after.size())) << c.reason;
    EXPECT_EQ(form.memo->SelLength(), 0) << c.reason;
  }
}

TEST(TextBox, SelectionCountsLineBreaksAsTwo) {
  SmallForm form;
  form.memo->SetText("ab\r\ncd\r\n");
  form.memo->SetSelection(4, 2);  // "cd"
  EXPECT_EQ(form.memo->SelStart(), 4);
  EXPECT_EQ(form.memo->SelLength(), 2);
  form.memo->PerformChar('x');
  EXPECT_EQ(form.memo->GetText(), "ab\r\nx\r\n");
  form.memo->SetSelection(8, 0);
  EXPECT_EQ(form.memo->SelStart(), 7);  // past the end: at the end
}

// A text of `length` characters (CR LF counting two, as the system's boxes count them): numbered
// lines with Cyrillic letters, so that a piece lost anywhere shows.
Text LongText(std::size_t length) {
  Text text;
  for (int n = 0; text.size() < length; ++n) {
    Text line = "\xF1\xF2\xF0\xEE\xEA\xE0 " + std::to_string(n) + " ";  // "строка N "
    line.resize(98, static_cast<char>('a' + n % 26));
    text += line + "\r\n";
  }
  text.resize(length);
  if (text.back() == '\r') text.back() = '.';  // no half line break at the end
  return text;
}

// Equal texts, or where they part (a long text's whole printout would say nothing).
testing::AssertionResult SameText(const Text& got, const Text& expected) {
  if (got == expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return testing::AssertionFailure()
         << got.size() << " characters instead of " << expected.size() << ", first different at "
         << at << ": \"" << got.substr(at, 20) << "\" instead of \"" << expected.substr(at, 20)
         << "\"";
}

// The box has no length limit (the system's boxes of Windows stop at 30,000 characters unless
// told otherwise): a long text set, pasted, appended or typed onto comes back whole.
TEST(TextBox, TakesLongTextsWhole) {
  const Text long_text = LongText(100000);
  ASSERT_EQ(long_text.size(), 100000u);
  const struct {
    const char* reason;
    Text start;
    std::function<bool(gui::Memo&)> act;
    Text after;
  } cases[] = {
      {"set", "", [&](gui::Memo& m) { m.SetText(long_text); return true; }, long_text},
      {"pasted into an empty box", "", [&](gui::Memo& m) { return Paste(m, long_text); },
       long_text},
      {"pasted behind a text", "ab\r\n", [&](gui::Memo& m) { return Paste(m, long_text); },
       "ab\r\n" + long_text},
      {"pasted over a long text", long_text, [&](gui::Memo& m) {
         m.SetSelection(0, static_cast<int>(long_text.size()));
         return Paste(m, long_text + "!");
       }, long_text + "!"},
      {"appended as a line", "ab", [&](gui::Memo& m) { m.AppendLine(long_text); return true; },
       "ab\r\n" + long_text + "\r\n"},
      {"typed behind a long text", long_text, [&](gui::Memo& m) {
         PressKey(m, Char('q'));
         PressKey(m, Press(Key::kEnter));
         return true;
       }, long_text + "q\r\n"},
  };
  SmallForm form;
  ASSERT_TRUE(ShowActive(form));
  for (const auto& c : cases) {
    form.memo->SetText(c.start);
    form.memo->SetFocus();
    form.memo->SetSelection(static_cast<int>(c.start.size()), 0);
    ASSERT_TRUE(c.act(*form.memo)) << c.reason << ": the clipboard did not take the text";
    EXPECT_TRUE(SameText(form.memo->GetText(), c.after)) << c.reason;
  }
}

// The list: the field's text, and an item's text makes that item current.
TEST(ComboBox, FieldAndItems) {
  SmallForm form;
  form.list->SetItems({"ru", "en", "zh-CN"});
  form.list->SetText("en");
  EXPECT_EQ(form.list->GetText(), "en");
  EXPECT_EQ(form.list->Items(), (std::vector<Text>{"ru", "en", "zh-CN"}));
  form.list->SetText(" RU");  // not an item: the field holds it as it is
  EXPECT_EQ(form.list->GetText(), " RU");
  form.list->SetItems({"a", "b"});  // the field keeps its text
  EXPECT_EQ(form.list->GetText(), " RU");
  form.list->SetDropDownCount(8);
  EXPECT_EQ(form.list->DropDownCount(), 8);
}

// Typing into a list's field completes the text from the items, without regard to case; the
// completed part is selected, so that typing on replaces it.
TEST(ComboBox, TypingCompletesFromTheItems) {
  SmallForm form;
  form.list->SetItems({"ru", "en", "zh-CN"});
  form.list->SetText("");
  ASSERT_TRUE(ShowActive(form));
  form.list->SetFocus();
  PressKey(*form.list, Char('z'));
  EXPECT_EQ(form.list->GetText(), "zh-CN");
  PressKey(*form.list, Char('x'));
  EXPECT_EQ(form.list->GetText(), "zx");  // no item begins so: as typed
  // Without regard to case: the letters typed keep their case on Qt ("En"), the system's
  // lists of Windows give the item's ("en").
  form.list->SetText("");
  PressKey(*form.list, {Key::kChar, 'e', true});
  Text completed = form.list->GetText();
  for (char& c : completed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(completed, "en");
}

// The activation event comes when the focus first enters the form; a box of the program
// closing, or another window handing the focus back, raises it no more.
TEST(Form, ActivationComesOnce) {
  SmallForm form;
  int activations = 0;
  form.OnActivate = [&activations](Object*) { ++activations; };
  ASSERT_TRUE(ShowActive(form));
  EXPECT_TRUE(ProcessUntil([&] { return activations == 1; }, 5000));

  BoxSeen seen;
  AnswerNextBox(seen);
  gui::ShowMessageBox({&form, "Tolmaro", "x.", gui::MessageIcon::kStop});
  ASSERT_TRUE(seen.shown);
  ASSERT_TRUE(ShowActive(form));
  {
    OtherWindow other;
    ASSERT_TRUE(other.Active());
    ASSERT_TRUE(ShowActive(form));
  }
  ProcessUntil([] { return false; }, 100);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(App().ActiveForm(), &form);
}

// The first form created is the main form; closing a form that is not the main form leaves the
// loop running, closing the main form ends it with exit code 0. (Last: it leaves a main form
// behind in the application.)
TEST(Form, ZZMainFormEndsTheLoop) {
  SmallForm* first = nullptr;
  SmallForm* second = nullptr;
  App().CreateForm(first);
  App().CreateForm(second);
  ASSERT_EQ(App().MainForm(), first);
  RunLater(0, [second] { second->Close(); });
  bool second_closed_early = false;
  RunLater(50, [&] {
    second_closed_early = !second->Visible() && first->Visible();
    first->Close();
  });
  EXPECT_EQ(App().Run(), 0);
  EXPECT_TRUE(second_closed_early);
  EXPECT_FALSE(first->Visible());
}

}  // namespace
}  // namespace tolmaro::test
