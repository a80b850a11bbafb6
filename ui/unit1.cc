#include "ui/unit1.h"

#include "platform/keyboard.h"
#include "translate/languages/languages.h"
#include "translate/translate.h"

namespace tolmaro {

TForm1* Form1 = nullptr;
std::atomic<bool> EnterPending{false};
platform::TimerId EnterTimerId = 0;

Unit1Services& Unit1Platform() {
  static Unit1Services services{&platform::SystemKeyboard(), &platform::SystemTimers()};
  return services;
}

namespace {

// The window's texts, in Windows-1251.
const Text kOutputStart =
    "\xF2\xF3\xF2 \xF0\xE5\xE7\xF3\xEB\xFC\xF2\xE0\xF2 "
    "\xEF\xE5\xF0\xE5\xE2\xEE\xE4\xE0...\r\n";  // тут результат перевода...
// тут исходный текст для перевода...
const Text kSourceStart =
    "\xF2\xF3\xF2 \xE8\xF1\xF5\xEE\xE4\xED\xFB\xE9 \xF2\xE5\xEA\xF1\xF2 "
    "\xE4\xEB\xFF \xEF\xE5\xF0\xE5\xE2\xEE\xE4\xE0...\r\n";
const Text kSourceHint =
    "\xCF\xEE\xE4\xE4\xE5\xF0\xE6\xEA\xE0 \xE4\xE2\xEE\xE9\xED\xEE\xE3\xEE "
    "ENTER-\xE0";  // Поддержка двойного ENTER-а
const Text kButtonCaption = "\xEF\xE5\xF0\xE5\xE2\xE5\xF1\xF2\xE8";  // перевести
const Text kSpeakCaption =
    "\xE2\xEE\xF1\xEF\xF0\xEE\xE8\xE7\xE2\xEE\xE4\xE8\xF2\xFC "
    "\xEF\xE5\xF0\xE5\xE2\xEE\xE4";  // воспроизводить перевод

std::vector<Text> LanguageList() {
  std::vector<Text> codes;
  for (const auto& language : languages::kLanguages) codes.emplace_back(language.code);
  return codes;
}

}  // namespace

TForm1::TForm1() {
  SetName("Form1");
  SetCaption("  kelvo_Google Translate API");
  SetToolWindow(true);
  SetClientSize(341, 269);
  SetAlphaBlend(245);
  SetFont(gui::FontSpec{"Tahoma", 11});
  SetKeyPreview(true);
  SetShowHint(true);
  OnActivate = [this](gui::Object* sender) { FormActivate(sender); };

  // Created in this order; declared in the order of the fields.
  Label1 = Create<gui::Label>("Label1");
  Label1->SetBounds(271, 222, 8, 13);
  Label1->SetCaption(">");

  Memo1 = Create<gui::Memo>("Memo1");
  Memo1->SetBounds(8, 120, 323, 89);
  Memo1->SetText(kOutputStart);
  Memo1->SetVerticalScrollBar(true);
  Memo1->SetTabOrder(0);

  Memo2 = Create<gui::Memo>("Memo2");
  Memo2->SetBounds(8, 8, 323, 106);
  Memo2->SetText(kSourceStart);
  Memo2->SetVerticalScrollBar(true);
  Memo2->SetHint(kSourceHint);
  Memo2->SetTabOrder(1);
  Memo2->OnKeyPress = [this](gui::Object* sender, char& key) { Memo2KeyPress(sender, key); };

  Button2 = Create<gui::Button>("Button2");
  Button2->SetBounds(8, 215, 209, 25);
  Button2->SetCaption(kButtonCaption);
  Button2->SetTabOrder(2);
  Button2->OnClick = [this](gui::Object* sender) { Button2Click(sender); };

  mylang = Create<gui::ComboBox>("mylang");
  mylang->SetBounds(223, 218, 42, 21);
  mylang->SetItems(LanguageList());
  mylang->SetDropDownCount(8);
  mylang->SetText("ru");
  mylang->SetTabOrder(3);

  tolang = Create<gui::ComboBox>("tolang");
  tolang->SetBounds(285, 217, 44, 21);
  tolang->SetItems(LanguageList());
  tolang->SetDropDownCount(8);
  tolang->SetText("en");
  tolang->SetTabOrder(4);

  ch = Create<gui::CheckBox>("ch");
  ch->SetBounds(8, 246, 153, 17);
  ch->SetCaption(kSpeakCaption);
  ch->SetChecked(true);
  ch->SetTabOrder(5);

  ApplyTabOrder();
}

void TForm1::Button2Click(gui::Object* /*Sender*/) {
  Memo1->Clear();
  const bool speak = ch->Checked();
  const Text source_lang = mylang->GetText();
  const Text target_lang = tolang->GetText();
  const Text source = Memo2->GetText();
  const Text result = RunTranslation(source, target_lang, source_lang, kSpeechFile, speak);
  Memo1->AppendLine(result);
}

void TForm1::FormActivate(gui::Object* /*Sender*/) {
  Memo2->SetFocus();
  if (platform::KeyboardService* keyboard = Unit1Platform().keyboard) {
    keyboard->LoadKeyboardLayout(platform::kRussianLayout, platform::kKlfActivate);
  }
}

void TForm1::Memo2KeyPress(gui::Object* /*Sender*/, char& Key) {
  platform::TimerService& timers = *Unit1Platform().timers;
  if (Key == '\r' && !EnterPending.load()) {
    // A first Enter: the old timer goes before the flag is set, so that it cannot fire into
    // the new window; the line break is inserted as for any Enter.
    timers.KillEvent(EnterTimerId);
    EnterPending.store(true);
    EnterTimerId =
        timers.SetEvent(kEnterWindowMs, 0, EnterWindowExpired, 0, platform::TimerKind::kPeriodic);
    if (EnterTimerId == 0) {
      // Without a timer nothing would ever close the window, and an Enter typed any time later
      // would take back a character and translate: no window is opened then.
      EnterPending.store(false);
    }
    return;
  }
  if (Key == '\r') {
    // A second Enter within the window: take the first line break back (a Backspace typed
    // through the box, which runs this handler again), translate, swallow this Enter.
    EnterPending.store(false);
    Memo2->PerformChar('\b');
    Button2Click(nullptr);
    Key = 0;
    timers.KillEvent(EnterTimerId);
    return;
  }
  // Any other character closes the window.
  EnterPending.store(false);
  timers.KillEvent(EnterTimerId);
}

void EnterWindowExpired(platform::TimerId /*timer*/, std::uint32_t /*message*/,
                        std::uintptr_t /*user*/, std::uintptr_t /*reserved1*/,
                        std::uintptr_t /*reserved2*/) {
  EnterPending.store(false);
}

}  // namespace tolmaro
