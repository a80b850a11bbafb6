// The application primitives on Win32: the common controls, the application window that the
// task bar shows with the program's title, and the message loop with the dialog keys.
#include <windows.h>

#include <commctrl.h>

#include "gui/application.h"
#include "gui/backend.h"
#include "gui/win32/win32.h"

namespace tolmaro::gui {
namespace win32 {
namespace {

constexpr const char* kApplicationClass = "TolmaroApplication";

HWND g_application_window = nullptr;

HICON ProgramIcon() {
  // The icon group of the executable's resources; the system's when it has none.
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  return icon != nullptr ? icon : LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
}

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      // The application window never keeps the focus: it hands it to the main form.
      if (LOWORD(wparam) != WA_INACTIVE) {
        if (Application* app = Application::Instance(); app != nullptr && app->MainForm()) {
          HWND main = app->MainForm()->impl().hwnd;
          if (IsWindowVisible(main) && IsWindowEnabled(main)) SetActiveWindow(main);
          return 0;
        }
      }
      break;
    case WM_CLOSE:
      // Closing the task-bar entry closes the main form.
      if (Application* app = Application::Instance(); app != nullptr && app->MainForm()) {
        app->MainForm()->Close();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

void RegisterApplicationClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXA cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = ApplicationProc;
  cls.hInstance = GetModuleHandleA(nullptr);
  cls.hIcon = ProgramIcon();
  cls.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  cls.lpszClassName = kApplicationClass;
  RegisterClassExA(&cls);
  registered = true;
}

class Win32Toolkit : public backend::Toolkit {
 public:
  Win32Toolkit() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterApplicationClass();
    // A window of no size in the middle of the screen: only its task-bar entry is seen.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    g_application_window =
        CreateWindowExA(0, kApplicationClass, "",
                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y,
                        0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~Win32Toolkit() override {
    if (g_application_window != nullptr) DestroyWindow(g_application_window);
    g_application_window = nullptr;
  }
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;
};

}  // namespace

HWND ApplicationWindow() {
  return g_application_window;
}

void DispatchOne(MSG& message) {
  // The dialog keys go to the form the message is for: Tab moves along the tab order, Alt with
  // a letter is a mnemonic (and types nothing).
  HWND top = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (top != nullptr && FormOf(top) != nullptr && IsDialogMessageA(top, &message)) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

}  // namespace win32

namespace backend {

std::unique_ptr<Toolkit> StartToolkit(int& /*argc*/, char** /*argv*/) {
  return std::make_unique<win32::Win32Toolkit>();
}

void SetProgramTitle(const Text& title, Form* /*main_form*/) {
  if (HWND app = win32::ApplicationWindow()) SetWindowTextA(app, title.c_str());
}

int RunMessageLoop() {
  if (HWND app = win32::ApplicationWindow()) ShowWindow(app, SW_SHOWNOACTIVATE);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) win32::DispatchOne(message);
  return 0;
}

void QuitMessageLoop() {
  PostQuitMessage(0);
}

void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // the loop ends when it sees it
      return;
    }
    win32::DispatchOne(message);
  }
}

void CancelModes() {
  if (GetCapture() != nullptr) ReleaseCapture();
  // An opened list closes.
  if (HWND focus = GetFocus()) {
    for (HWND hwnd = focus; hwnd != nullptr; hwnd = GetParent(hwnd)) {
      char cls[16] = {};
      GetClassNameA(hwnd, cls, sizeof cls);
      if (lstrcmpiA(cls, "ComboBox") == 0) {
        SendMessageA(hwnd, CB_SHOWDROPDOWN, FALSE, 0);
        break;
      }
    }
  }
}

}  // namespace backend
}  // namespace tolmaro::gui
