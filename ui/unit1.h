#pragma once
// Unit1: the program's one window, TForm1, with its controls and handlers.
#include <atomic>
#include <cstdint>

#include "gui/forms.h"
#include "platform/text.h"
#include "platform/timer.h"

namespace tolmaro {

namespace platform {
class KeyboardService;
}  // namespace platform

class TForm1 : public gui::Form {
 public:
  TForm1();

  // The controls, in their order of declaration.
  gui::Memo* Memo1;       // output box
  gui::Memo* Memo2;       // source box
  gui::Button* Button2;   // translate button
  gui::ComboBox* mylang;  // source language code
  gui::ComboBox* tolang;  // target language code
  gui::Label* Label1;     // ">" between the lists
  gui::CheckBox* ch;      // speak the translation

  // The translate command: reads every control, runs the translation and shows its result.
  void Button2Click(gui::Object* Sender);
  // First activation: focus into the source box, then the Russian keyboard layout.
  void FormActivate(gui::Object* Sender);
  // The source box's character handler: the double-Enter shortcut.
  void Memo2KeyPress(gui::Object* Sender, char& Key);
};

// The one window (owned by the application object).
extern TForm1* Form1;

// The double-Enter shortcut. EnterPending: a first Enter was typed and its window is open (a
// one-byte flag, written by the timer thread too). EnterTimerId: the timer registered last; it
// keeps its value after the timer is cancelled.
extern std::atomic<bool> EnterPending;
extern platform::TimerId EnterTimerId;
static_assert(sizeof(std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free);

// The window of a first Enter, in milliseconds.
inline constexpr std::uint32_t kEnterWindowMs = 500;

// The timer callback: closes the window of a first Enter. Runs on the timer thread.
void EnterWindowExpired(platform::TimerId timer, std::uint32_t message, std::uintptr_t user,
                        std::uintptr_t reserved1, std::uintptr_t reserved2);

// What Unit1 reaches of the system, replaceable by tests (the system's own by default).
struct Unit1Services {
  platform::KeyboardService* keyboard = nullptr;
  platform::TimerService* timers = nullptr;
};
Unit1Services& Unit1Platform();

}  // namespace tolmaro
