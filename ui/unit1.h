#pragma once
// Unit1: the program's one window, TForm1, with its controls and handlers.
#include "gui/forms.h"
#include "platform/text.h"

namespace tolmaro {

namespace platform {
class KeyboardService;
}  // namespace platform

class TForm1 : public gui::Form {
 public:
  TForm1();

  // The controls, in their order of declaration.
  gui::Memo* Memo1;      // output box
  gui::Memo* Memo2;      // source box
  gui::Button* Button2;  // translate button
  gui::ComboBox* mylang;  // source language code
  gui::ComboBox* tolang;  // target language code
  gui::Label* Label1;    // ">" between the lists
  gui::CheckBox* ch;     // speak the translation

  // The translate command: reads every control, runs the translation and shows its result.
  void Button2Click(gui::Object* Sender);
  // First activation: focus into the source box, then the Russian keyboard layout.
  void FormActivate(gui::Object* Sender);
};

// The one window (owned by the application object).
extern TForm1* Form1;

// The 64 language codes of both lists, in their order.
extern const char* const kLanguageCodes[64];

// What Unit1 reaches of the system, replaceable by tests (the system's own by default).
struct Unit1Services {
  platform::KeyboardService* keyboard = nullptr;
};
Unit1Services& Unit1Platform();

}  // namespace tolmaro
