// The main window, TForm1, through the framework's API and the test driver, on the backend of
// this build: its first state, the translate command against a scripted service on loopback,
// focus and keyboard layout on the first activation, and the tab order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/application.h"
#include "platform/cp1251.h"
#include "tests/gui/driver.h"
#include "tests/ui/ui_test_support.h"
#include "ui/unit1.h"

namespace tolmaro::test {
namespace {

Text W(const char* utf8) {
  return cp1251::FromUtf8(utf8);
}

// clang-format off
const std::vector<Text> kCodes = {
    "ru", "en", "uk", "de", "fr", "cs", "az", "sq", "ar", "hy", "af", "eu", "be",
    "bn", "bg", "cy", "hu", "vi", "gl", "nl", "el", "ka", "gu", "da", "iw", "yi",
    "id", "ga", "is", "es", "it", "kn", "ca", "zh-CN", "ko", "ht", "la", "lv", "lt",
    "mk", "ms", "mt", "no", "fa", "pl", "pt", "ro", "sr", "sk", "sl", "sw", "tl",
    "th", "ta", "te", "tr", "ur", "fi", "hi", "hr", "sv", "eo", "et", "ja"};
// clang-format on

class Unit1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_keyboard_ = Unit1Platform().keyboard;
    Unit1Platform().keyboard = &keyboard_;
  }
  void TearDown() override { Unit1Platform().keyboard = saved_keyboard_; }

  // A window shown and activated, as the program shows it.
  std::unique_ptr<TForm1> ShownWindow() {
    auto form = std::make_unique<TForm1>();
    if (!ShowActive(*form)) return nullptr;
    return form;
  }

  RecordingKeyboard keyboard_;

 private:
  platform::KeyboardService* saved_keyboard_ = nullptr;
};

TEST_F(Unit1Test, WindowSettings) {
  TForm1 form;
  EXPECT_EQ(form.Caption(), "  kelvo_Google Translate API");
  EXPECT_EQ(form.ClientWidth(), 341);
  EXPECT_EQ(form.ClientHeight(), 269);
  EXPECT_TRUE(form.ToolWindow());
  EXPECT_EQ(form.AlphaBlend(), 245);
  EXPECT_EQ(form.Font().name, "Tahoma");
  EXPECT_EQ(form.Font().pixel_height, 11);
  EXPECT_TRUE(form.KeyPreview());
  EXPECT_TRUE(form.ShowHint());
}

TEST_F(Unit1Test, ControlsInTheirPlaces) {
  TForm1 form;
  const struct {
    gui::Control* control;
    int left, top, width, height;
  } cases[] = {
      {form.Memo1, 8, 120, 323, 89},   {form.Memo2, 8, 8, 323, 106},
      {form.Button2, 8, 215, 209, 25}, {form.mylang, 223, 218, 42, 21},
      {form.tolang, 285, 217, 44, 21},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.control->Left(), c.left) << c.control->Name();
    EXPECT_EQ(c.control->Top(), c.top) << c.control->Name();
    EXPECT_EQ(c.control->Width(), c.width) << c.control->Name();
    EXPECT_EQ(c.control->Height(), c.height) << c.control->Name();
  }
  // The label and the check box start where they are put; they may be as wide as their text.
  EXPECT_EQ(form.Label1->Left(), 271);
  EXPECT_EQ(form.Label1->Top(), 222);
  EXPECT_EQ(form.ch->Left(), 8);
  EXPECT_EQ(form.ch->Top(), 246);
  EXPECT_EQ(form.ch->Height(), 17);
  EXPECT_GE(form.ch->Width(), 153);
}

TEST_F(Unit1Test, FirstContent) {
  TForm1 form;
  // The fields in their order of declaration.
  EXPECT_EQ(form.Memo1->Name(), "Memo1");
  EXPECT_EQ(form.Memo2->Name(), "Memo2");
  EXPECT_EQ(form.Button2->Name(), "Button2");
  EXPECT_EQ(form.mylang->Name(), "mylang");
  EXPECT_EQ(form.tolang->Name(), "tolang");
  EXPECT_EQ(form.Label1->Name(), "Label1");
  EXPECT_EQ(form.ch->Name(), "ch");

  EXPECT_EQ(form.Memo1->GetText(), W("тут результат перевода...\r\n"));
  EXPECT_EQ(form.Memo2->GetText(), W("тут исходный текст для перевода...\r\n"));
  EXPECT_EQ(form.Memo2->Hint(), W("Поддержка двойного ENTER-а"));
  EXPECT_TRUE(form.Memo1->VerticalScrollBar());
  EXPECT_TRUE(form.Memo2->VerticalScrollBar());
  EXPECT_EQ(form.Button2->Caption(), W("перевести"));
  EXPECT_EQ(form.Label1->Caption(), ">");
  EXPECT_EQ(form.ch->Caption(), W("воспроизводить перевод"));
  EXPECT_TRUE(form.ch->Checked());
  EXPECT_EQ(form.mylang->GetText(), "ru");
  EXPECT_EQ(form.tolang->GetText(), "en");
  for (gui::ComboBox* list : {form.mylang, form.tolang}) {
    EXPECT_EQ(list->Items(), kCodes) << list->Name();
    EXPECT_EQ(list->DropDownCount(), 8) << list->Name();
  }
}

// The focus goes into the source box on the first activation, then the Russian layout is
// asked for, once; Tab runs Memo2, Button2, mylang, tolang, ch, Memo1 and back.
TEST_F(Unit1Test, FirstActivationAndTabOrder) {
  auto form = ShownWindow();
  ASSERT_TRUE(form);
  EXPECT_TRUE(ProcessUntil([&] { return form->Memo2->Focused(); }, 5000));
  EXPECT_EQ(keyboard_.calls, std::vector<Text>{"00000419/1"});

  const char* const order[] = {"Button2", "mylang", "tolang", "ch", "Memo1", "Memo2"};
  for (const char* name : order) {
    gui::Control* focused = form->ActiveControl();
    ASSERT_NE(focused, nullptr);
    PressKey(*focused, Press(Key::kTab));
    ASSERT_NE(form->ActiveControl(), nullptr);
    EXPECT_EQ(form->ActiveControl()->Name(), name);
  }

  // Another window and back: no second activation.
  {
    OtherWindow other;
    ASSERT_TRUE(other.Active());
    ASSERT_TRUE(ShowActive(*form));
  }
  ProcessUntil([] { return false; }, 100);
  EXPECT_EQ(keyboard_.calls.size(), 1u);
}

// What the controls hold reaches the run exactly, and its result fills the output box.
TEST_F(Unit1Test, TranslateCommand) {
  const struct {
    const char* reason;
    bool untouched;
    const char* source;  // UTF-8, CR LF between lines
    Text from, to;
    bool speak;
    const char* sent_text;  // the text field as it reaches the service, UTF-8
  } cases[] = {
      {"untouched window", true, "", "ru", "en", true, "тут исходный текст для перевода "},
      {"empty source", false, "", "ru", "en", true, ""},
      {"several lines, nothing added at the end", false, "один\r\nдва", "ru", "en", false,
       "один два"},
      {"codes typed as they are", false, "x", " RU", "xx-yy", true, "x"},
      {"emptied code fields", false, "x", "", "", false, "x"},
  };
  for (const auto& c : cases) {
    ScriptedServer server(GoodRun("Hello"));
    RunServicesScope run(server);
    RecordingBoxes boxes;
    gui::ScopedMessageBoxHandler scoped(&boxes);
    auto form = ShownWindow();
    ASSERT_TRUE(form) << c.reason;
    if (!c.untouched) {
      form->Memo2->SetText(W(c.source));
      form->mylang->SetText(c.from);
      form->tolang->SetText(c.to);
      form->ch->SetChecked(c.speak);
    }
    Click(*form->Button2);

    EXPECT_TRUE(boxes.shown.empty()) << c.reason;
    ASSERT_TRUE(server.WaitForConnections(2)) << c.reason;
    const auto fields = FormFields(server.Requests()[0]);
    EXPECT_EQ(fields.at("text"), W(c.sent_text)) << c.reason;
    EXPECT_EQ(fields.at("sl"), c.from) << c.reason;
    EXPECT_EQ(fields.at("tl"), c.to) << c.reason;
    EXPECT_EQ(run.files.written.count("1.mp3"), 1u) << c.reason;
    std::vector<Text> media = {"stop 1.mp3"};
    if (c.speak) media.push_back("play 1.mp3");
    EXPECT_EQ(run.media.commands, media) << c.reason;
    EXPECT_EQ(form->Memo1->GetText(), "Hello\r\n") << c.reason;
    EXPECT_EQ(form->Memo1->SelStart(), 7) << c.reason;  // the caret behind the line break
    EXPECT_TRUE(form->Button2->Focused()) << c.reason;  // a click leaves the focus on the button
  }
}

// No length limit on either box (the system's boxes of Windows hold 30,000 characters unless
// told otherwise): a 100,000-character source pasted into the window reaches the service whole,
// and a translation of 40,000 characters, one paragraph, is shown whole. (Wine's box takes
// seconds to wrap a paragraph that long: the answer is no longer than it needs to be.)
TEST_F(Unit1Test, LongTextsWhole) {
  Text source;      // numbered lines, CR LF between them
  Text sent;        // the same on the wire: each line break a blank
  std::string koi;  // the answer: the first lines again, "строка" in KOI8
  Text shown;       // the answer in the box
  const Text word = W("строка");
  for (int n = 0; source.size() < 100000; ++n) {
    Text line = word + " " + std::to_string(n) + " ";
    line.resize(98, static_cast<char>('a' + n % 26));
    source += line + "\r\n";
    sent += line + " ";
    if (n >= 400) continue;
    koi += "\xD3\xD4\xD2\xCF\xCB\xC1" + line.substr(word.size()) + " ";
    shown += line + " ";
  }
  ASSERT_EQ(source.size(), 100000u);
  ASSERT_EQ(shown.size(), 39600u);

  ScriptedServer server(GoodRun(koi));
  RunServicesScope run(server);
  RecordingBoxes boxes;
  gui::ScopedMessageBoxHandler scoped(&boxes);
  auto form = ShownWindow();
  ASSERT_TRUE(form);
  ASSERT_TRUE(ProcessUntil([&] { return form->Memo2->Focused(); }, 5000));
  form->Memo2->SetSelection(0, static_cast<int>(form->Memo2->GetText().size()));
  ASSERT_TRUE(Paste(*form->Memo2, source));  // in place of the first text
  const Text pasted = form->Memo2->GetText();
  EXPECT_EQ(pasted.size(), source.size());
  EXPECT_TRUE(pasted == source);

  Click(*form->Button2);
  EXPECT_TRUE(boxes.shown.empty());
  ASSERT_TRUE(server.WaitForConnections(2));
  const Text posted = FormFields(server.Requests()[0]).at("text");
  EXPECT_EQ(posted.size(), sent.size());
  EXPECT_TRUE(posted == sent);
  const Text result = form->Memo1->GetText();
  EXPECT_EQ(result.size(), shown.size() + 2);
  EXPECT_TRUE(result == shown + "\r\n");
}

// The result is turned from KOI8 into the box's text; an empty result is one line break.
TEST_F(Unit1Test, ResultInTheOutputBox) {
  const struct {
    const char* reason;
    std::string answer_koi8;
    Text shown;
  } cases[] = {
      {"Cyrillic", "\xD0\xD2\xC9\xD7\xC5\xD4", W("привет\r\n")},
      {"empty result", "", "\r\n"},
  };
  for (const auto& c : cases) {
    ScriptedServer server(GoodRun(c.answer_koi8));
    RunServicesScope run(server);
    TForm1 form;
    form.Button2Click(nullptr);
    EXPECT_EQ(form.Memo1->GetText(), c.shown) << c.reason;
  }
}

// A failing run leaves the output box empty (not the old result) and reports the message
// with the period rule, owned by the window; the window goes on working.
TEST_F(Unit1Test, FailingRun) {
  const struct {
    const char* reason;
    std::string answer;
    Text message;
  } cases[] = {
      {"status line gets a period", "HTTP/1.0 404 Not Found\r\n\r\n", "HTTP/1.0 404 Not Found."},
      {"closed before the status line", "", "Connection Closed Gracefully."},
  };
  for (const auto& c : cases) {
    ScriptedServer server({Script::Answer(c.answer)});
    RunServicesScope run(server);
    RecordingBoxes boxes;
    gui::ScopedMessageBoxHandler scoped(&boxes);
    auto form = ShownWindow();
    ASSERT_TRUE(form) << c.reason;
    form->Memo1->SetText("old result\r\n");
    Click(*form->Button2);
    EXPECT_EQ(form->Memo1->GetText(), "") << c.reason;
    ASSERT_EQ(boxes.shown.size(), 1u) << c.reason;
    EXPECT_EQ(boxes.shown[0].text, c.message) << c.reason;
    EXPECT_EQ(boxes.shown[0].caption, "Tolmaro") << c.reason;
    EXPECT_EQ(boxes.shown[0].icon, gui::MessageIcon::kStop) << c.reason;
    EXPECT_EQ(boxes.shown[0].owner, form.get()) << c.reason;
    EXPECT_TRUE(form->Visible()) << c.reason;
  }
}

}  // namespace
}  // namespace tolmaro::test
