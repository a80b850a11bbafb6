#pragma once
// The Win32 windows behind the framework's forms and controls (backend-internal). Everything
// goes through the ANSI functions: the program's text is Windows-1251, the system's ANSI code
// page on the program's platform.
#include <windows.h>

#include "gui/forms.h"

namespace tolmaro::gui {

struct Control::Impl {
  HWND hwnd = nullptr;
  WNDPROC system_proc = nullptr;  // the window procedure of the control's class
  HWND field = nullptr;           // a list's edit field
  WNDPROC field_proc = nullptr;   // its window procedure
  LPARAM char_lparam = 1;         // the key data of the character being processed
  int drop_down_count = 8;
  int height = 0;  // the height given (a list's window is as tall as its opened list)
};

struct Form::Impl {
  HWND hwnd = nullptr;
  HWND tooltip = nullptr;
  HFONT font = nullptr;
  FontSpec font_spec;
  Text name;
  HWND focus = nullptr;  // the control that held the focus when the form was left
  bool tool_window = false;
  bool shown_once = false;
  int alpha = 255;
};

namespace win32 {

// The application window: the owner of every form, the task-bar entry named by the title.
HWND ApplicationWindow();

// The framework object behind a window (the window itself or one of its ancestors).
Control* ControlOf(HWND hwnd);
Form* FormOf(HWND hwnd);

// The window class of the forms (registered at the first use).
const char* FormClassName();

// Tells the form's controls about the form's font.
void ApplyFont(Form& form, HWND control);

// The message loop's treatment of one message: the dialog keys of the form it is for (Tab,
// the mnemonics of Alt), otherwise translated to characters and dispatched.
void DispatchOne(MSG& message);

}  // namespace win32
}  // namespace tolmaro::gui
