// Forms and controls on the Win32 controls (ANSI): multi-line EDIT boxes, drop-down COMBOBOX
// lists with an edit field, BUTTON push buttons and check boxes, STATIC labels, tool tips.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "gui/application.h"
#include "gui/backend.h"
#include "gui/win32/win32.h"

namespace tolmaro::gui {
namespace win32 {
namespace {

// Registered by RegisterFormClass on the first call to FormClassName, which Form's constructor
// makes before it creates its window.
constexpr const char* kFormClass = "TolmaroForm";
// Window property holding the Control* on a control's window, and also on a list's edit field;
// ControlOf reads it.
constexpr const char* kControlProperty = "tolmaro.control";
// Window property holding the Form* on the form's top-level window; FormOf reads it, and ControlOf
// stops its walk upward where it finds it.
constexpr const char* kFormProperty = "tolmaro.form";
// MakeControl takes the next value and increments it, so each control window in the process gets
// its own identifier, and none is reused.
int g_next_control_id = 100;  // above the dialog command identifiers (IDOK, IDCANCEL, ...)

// Runs body under Application::Guard and returns what it produced; result starts as fallback and
// is assigned only when body completes, so fallback comes back otherwise.
template <class F>
LRESULT Guarded(F&& body, LRESULT fallback) {
  LRESULT result = fallback;
  Application::Guard([&] { result = body(); });
  return result;
}

// Every CR and LF alone becomes CR LF: the system's boxes break lines only there.
Text WithCrLf(const Text& text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // For example, "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n": an existing CR LF pair is kept as one
    // break and not doubled.
    if (text[i] == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

Text WindowText(HWND hwnd) {
  // GetWindowTextA writes a terminating NUL, hence the extra byte; the result is cut to the count
  // actually copied, and it is empty on zero length or error.
  const int length = GetWindowTextLengthA(hwnd);
  if (length <= 0) return Text();
  Text text(static_cast<std::size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

SIZE TextExtent(HWND hwnd, const Text& text) {
  SIZE size{0, 0};
  // Measures with the font given to the control by WM_SETFONT, or the DC's default when it has
  // none; the previous font is selected back before the DC is released.
  HDC dc = GetDC(hwnd);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return size;
}

// The frame of a form's style around a client area of the given size.
SIZE FrameSize(HWND hwnd, int client_width, int client_height) {
  RECT rect{0, 0, client_width, client_height};
  // The rectangle grows by the caption and borders of the window's current styles; FALSE means no
  // menu bar is counted.
  AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_EXSTYLE)));
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// ---- window procedures -----------------------------------------------------------------------

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Form* form = FormOf(hwnd);
  // FormOf alone could return a form found on an ancestor; the second test requires the property
  // on this window itself, which exists only between the constructor's SetPropA and the
  // destructor's RemovePropA.
  if (form == nullptr || GetPropA(hwnd, kFormProperty) == nullptr) {
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        // The focus comes back to the same control when the form is activated again.
        HWND focus = GetFocus();
        // The saved handle is checked again on reactivation, because the child may have been
        // destroyed by then.
        if (focus != nullptr && IsChild(hwnd, focus)) form->impl().focus = focus;
        return 0;
      }
      if (HIWORD(wparam) == 0) {  // not minimised
        HWND focus = form->impl().focus;
        if (focus == nullptr || !IsWindow(focus) || !IsChild(hwnd, focus)) {
          // Falls back to the first tab stop, and to the form itself when there is none.
          focus = GetNextDlgTabItem(hwnd, nullptr, FALSE);
        }
        SetFocus(focus != nullptr ? focus : hwnd);
      }
      events::FormActivated(*form);
      // Returning 0 keeps DefWindowProcA from moving the focus to the form window over the choice
      // made above.
      return 0;
    case WM_COMMAND:
      // A nonzero lparam is the handle of the control that sent the notification; a check box is a
      // CheckBox, not a Button, so the cast fails and its clicks raise no event here.
      if (lparam != 0 && HIWORD(wparam) == BN_CLICKED) {
        if (auto* button = dynamic_cast<Button*>(ControlOf(reinterpret_cast<HWND>(lparam)))) {
          events::ButtonClicked(*button);
        }
      }
      return 0;  // the dialog commands of IsDialogMessage (Enter, Escape) do nothing here
    case WM_CLOSE:
      // Closing only hides: the window lives until the Form object is destroyed, and FormClosed
      // decides what closing means.
      ShowWindow(hwnd, SW_HIDE);
      events::FormClosed(*form);
      return 0;
    case WM_CTLCOLORSTATIC:
      // Labels and check boxes on the form's face colour.
      SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNFACE));
      // The system colour brush belongs to the system, so it is never freed here.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The text boxes: characters go through the framework's chain, which hands back what the box
// itself then processes (ApplyChar); Tab is left to the dialog navigation, Enter is the box's.
LRESULT CALLBACK MemoProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* memo = dynamic_cast<Memo*>(ControlOf(hwnd));
  if (memo == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  Control::Impl& impl = memo->impl();
  switch (message) {
    case WM_GETDLGCODE: {
      // The EDIT's own dialog code comes first; for a Tab the bits that would keep the key are
      // cleared, so IsDialogMessageA in DispatchOne moves the focus instead. lparam is the message
      // being checked, or null.
      LRESULT code = CallWindowProcA(impl.system_proc, hwnd, message, wparam, lparam);
      const auto* msg = reinterpret_cast<const MSG*>(lparam);
      if (msg != nullptr && ((msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) ||
                             (msg->message == WM_CHAR && msg->wParam == '\t'))) {
        code &= ~static_cast<LRESULT>(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
      }
      return code;
    }
    case WM_KEYDOWN:
      // The system's box would close a dialog on Escape; here Escape is a character alone.
      if (wparam == VK_ESCAPE) return 0;
      break;
    case WM_CHAR: {
      if (wparam == '\t') return 0;  // Tab moves the focus, never into the text
      const LPARAM saved = impl.char_lparam;
      // ApplyChar replays WM_CHAR with this lparam; restoring the previous value keeps an outer
      // WM_CHAR's lparam when the chain causes another character to arrive while this one is still
      // being handled.
      impl.char_lparam = lparam;
      // The character is not inserted here: only what the chain hands back through ApplyChar
      // reaches the EDIT itself.
      events::CharsTyped(*memo, {static_cast<char>(static_cast<unsigned char>(wparam))});
      impl.char_lparam = saved;
      return 0;
    }
    default:
      break;
  }
  // Every other message goes to the EDIT's original procedure, kept by Attach.
  return CallWindowProcA(impl.system_proc, hwnd, message, wparam, lparam);
}

// The edit field of a list: typed text is completed from the list's items, the rest of the
// item selected so that typing on replaces it.
LRESULT CALLBACK ListFieldProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Control* control = ControlOf(hwnd);
  if (control == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  Control::Impl& impl = control->impl();
  // The original procedure runs first, so the typed character is already in the field when the
  // completion below reads it; its result is what this procedure returns.
  const LRESULT result = CallWindowProcA(impl.field_proc, hwnd, message, wparam, lparam);
  // Only printable characters complete: Backspace and DEL are left alone, so deleting text does
  // not refill it.
  if (message == WM_CHAR && wparam >= 0x20 && wparam != 0x7F) {
    Guarded(
        [&]() -> LRESULT {
          const Text typed = WindowText(hwnd);
          DWORD start = 0, end = 0;
          SendMessageA(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                       reinterpret_cast<LPARAM>(&end));
          // The selection end must be at the very end, so typing in the middle of the text never
          // completes.
          if (typed.empty() || end != typed.size()) return 0;  // only typing at the end
          // Starting at -1 searches the whole list for the first item that begins with the typed
          // text, ignoring case.
          const LRESULT index = SendMessageA(impl.hwnd, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(typed.c_str()));
          if (index == CB_ERR) return 0;
          const LRESULT length = SendMessageA(impl.hwnd, CB_GETLBTEXTLEN, index, 0);
          if (length <= 0) return 0;
          Text item(static_cast<std::size_t>(length) + 1, '\0');
          SendMessageA(impl.hwnd, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(item.data()));
          item.resize(static_cast<std::size_t>(length));
          // The field holds the item, its part beyond what was typed selected.
          SetWindowTextA(hwnd, item.c_str());
          // For example, typed "co" and item "Copper": the field shows "Copper" with "pper"
          // (positions 2 to 6) selected, so the next key replaces it; the item's case replaces the
          // typed one.
          SendMessageA(hwnd, EM_SETSEL, typed.size(), static_cast<LPARAM>(item.size()));
          return 0;
        },
        0);
  }
  return result;
}

void RegisterFormClass() {
  // Registered once per process; CS_DBLCLKS lets forms receive double-click messages.
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXA cls{};
  cls.cbSize = sizeof cls;
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = FormProc;
  cls.hInstance = GetModuleHandleA(nullptr);
  cls.hIcon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  cls.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  // A system colour index plus one is the way a class names a system colour as its background
  // brush.
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = kFormClass;
  RegisterClassExA(&cls);
  registered = true;
}

// Makes a control's window on the form and ties it to its framework object.
std::unique_ptr<Control::Impl> MakeControl(Form& form, const char* cls, DWORD style,
                                           DWORD ex_style = 0) {
  // The window starts at zero size and position until SetBounds places it; the constructors then
  // call Attach to set its property, font and procedure.
  auto impl = std::make_unique<Control::Impl>();
  impl->hwnd = CreateWindowExA(ex_style, cls, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                               0, 0, 0, 0, form.impl().hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(g_next_control_id++)),
                               GetModuleHandleA(nullptr), nullptr);
  return impl;
}

void Attach(Control& control, WNDPROC proc) {
  Control::Impl& impl = control.impl();
  // The property is set before the procedure is replaced, so the first message that reaches proc
  // already finds its Control.
  SetPropA(impl.hwnd, kControlProperty, &control);
  ApplyFont(control.Owner(), impl.hwnd);
  if (proc != nullptr) {
    // The original procedure is kept for CallWindowProcA and for ~Control to put back; with a null
    // proc the control keeps its system procedure and system_proc is not set here.
    impl.system_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(impl.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
  }
}

}  // namespace

Control* ControlOf(HWND hwnd) {
  // Walks from the window up through its parents and returns the first Control found; reaching a
  // form's window ends the walk with nullptr.
  for (; hwnd != nullptr; hwnd = GetParent(hwnd)) {
    if (void* control = GetPropA(hwnd, kControlProperty)) return static_cast<Control*>(control);
    if (GetPropA(hwnd, kFormProperty) != nullptr) return nullptr;
  }
  return nullptr;
}

Form* FormOf(HWND hwnd) {
  // Returns the form of the window itself or of its nearest ancestor that has one.
  for (; hwnd != nullptr; hwnd = GetParent(hwnd)) {
    if (void* form = GetPropA(hwnd, kFormProperty)) return static_cast<Form*>(form);
  }
  return nullptr;
}

const char* FormClassName() {
  // Registering here guarantees the class exists before the first form window is created.
  RegisterFormClass();
  return kFormClass;
}

void ApplyFont(Form& form, HWND control) {
  // Without a form font the control keeps the system's default font.
  if (form.impl().font != nullptr) {
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(form.impl().font), TRUE);
  }
}

}  // namespace win32

// ---- primitives ------------------------------------------------------------------------------

namespace backend {

void ApplyChar(Memo& memo, char key) {
  Control::Impl& impl = memo.impl();
  // The character goes straight to the EDIT's original procedure, past MemoProc, so it is not fed
  // into the chain again; char_lparam is the value MemoProc saved for the WM_CHAR being handled.
  CallWindowProcA(impl.system_proc, impl.hwnd, WM_CHAR,
                  static_cast<WPARAM>(static_cast<unsigned char>(key)), impl.char_lparam);
}

void SetToolTip(Control& control, const Text& tip) {
  Form::Impl& form = control.Owner().impl();
  // One tool tip window per form, created on first use with the form as owner; if creation fails
  // it is tried again on the next call.
  if (form.tooltip == nullptr) {
    form.tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form.hwnd, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
  }
  if (form.tooltip == nullptr) return;
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  // The control's window itself is the tool, and the tool tip watches its mouse messages on its
  // own.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = form.hwnd;
  tool.uId = reinterpret_cast<UINT_PTR>(control.impl().hwnd);
  // Removing first makes a second call replace the text; an empty tip only removes it.
  SendMessageA(form.tooltip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  if (tip.empty()) return;
  // lpszText takes a non-const pointer, so the tip is copied.
  Text text = tip;
  tool.lpszText = text.data();
  SendMessageA(form.tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void SetTabStop(Control& control, bool on) {
  HWND hwnd = control.impl().hwnd;
  LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
  // WS_TABSTOP is what the dialog navigation of IsDialogMessageA stops at on Tab.
  style = on ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  SetWindowLongPtrA(hwnd, GWL_STYLE, style);
}

void SetTabChain(const std::vector<Control*>& order) {
  // The dialog navigation follows the windows' order among their siblings.
  HWND after = HWND_TOP;
  for (Control* control : order) {
    // For {a, b, c}: a goes to the top, b directly after a, c directly after b; controls not
    // listed keep their relative order below c.
    SetWindowPos(control->impl().hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = control->impl().hwnd;
  }
}

}  // namespace backend

// ---- Control ---------------------------------------------------------------------------------

Control::Control(Form& form, Text name, std::unique_ptr<Impl> impl)
    : form_(&form), name_(std::move(name)), impl_(std::move(impl)) {}

Control::~Control() {
  // The windows go with the form's; until then they are the system's controls again.
  if (impl_->hwnd != nullptr) {
    if (impl_->system_proc != nullptr) {
      SetWindowLongPtrA(impl_->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(impl_->system_proc));
    }
    RemovePropA(impl_->hwnd, win32::kControlProperty);
  }
  if (impl_->field != nullptr) {
    // A list's edit field was subclassed separately, in ComboBox's constructor, and is restored
    // the same way.
    SetWindowLongPtrA(impl_->field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(impl_->field_proc));
    RemovePropA(impl_->field, win32::kControlProperty);
  }
}

void Control::SetBounds(int left, int top, int width, int height) {
  // The height as asked is kept, because Height() of a list reports the taller window.
  impl_->height = height;
  // A list's window reaches down over its opened list.
  const int window_height =
      impl_->field != nullptr
          ? height +
                impl_->drop_down_count *
                    static_cast<int>(SendMessageA(impl_->hwnd, CB_GETITEMHEIGHT, 0, 0)) +
                2
          : height;
  MoveWindow(impl_->hwnd, left, top, width, window_height, TRUE);
}

namespace {
RECT RectInParent(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  // The screen rectangle is mapped into the parent's client coordinates as its two corner points.
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}
}  // namespace

int Control::Left() const {
  return RectInParent(impl_->hwnd).left;
}
int Control::Top() const {
  return RectInParent(impl_->hwnd).top;
}
int Control::Width() const {
  const RECT rect = RectInParent(impl_->hwnd);
  return rect.right - rect.left;
}
// For a list this is the window's full height, opened list included, not the height given to
// SetBounds.
int Control::Height() const {
  const RECT rect = RectInParent(impl_->hwnd);
  return rect.bottom - rect.top;
}

void Control::SetFocus() {
  ::SetFocus(impl_->hwnd);
}

bool Control::Focused() const {
  HWND focus = GetFocus();
  // Also true when the focus is in a child, such as a list's edit field.
  return focus != nullptr && (focus == impl_->hwnd || IsChild(impl_->hwnd, focus));
}

// ---- Memo ------------------------------------------------------------------------------------

Memo::Memo(Form& form, Text name)
    : Control(form, std::move(name),
              win32::MakeControl(form, "EDIT",
                                 WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                                 WS_EX_CLIENTEDGE)) {
  // No length limit: the system's box takes 30,000 characters (typed, pasted or replaced)
  // unless told otherwise; 0 raises the limit to the most a multi-line box can hold.
  SendMessageA(impl().hwnd, EM_SETLIMITTEXT, 0, 0);
  // The system's default length limit is lifted above, before the box is attached.
  win32::Attach(*this, win32::MemoProc);
}

Text Memo::GetText() const {
  return win32::WindowText(impl().hwnd);
}

void Memo::SetText(const Text& text) {
  // Line breaks of every kind become CR LF, so "a\nb" shows as two lines.
  SetWindowTextA(impl().hwnd, win32::WithCrLf(text).c_str());
}

void Memo::Clear() {
  SetWindowTextA(impl().hwnd, "");
}

void Memo::AppendLine(const Text& line) {
  HWND hwnd = impl().hwnd;
  const Text text = win32::WindowText(hwnd);
  Text piece;
  // For example, with text "x" the piece is "\r\nline\r\n"; with text ending in "\n" it is only
  // "line\r\n".
  if (!text.empty() && text.back() != '\n') piece += "\r\n";
  piece += win32::WithCrLf(line) + "\r\n";
  SendMessageA(hwnd, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
  // Replacing an empty selection at the end appends the piece without resetting the box's text.
  SendMessageA(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
  SendMessageA(hwnd, EM_SCROLLCARET, 0, 0);
}

void Memo::SetVerticalScrollBar(bool on) {
  HWND hwnd = impl().hwnd;
  LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
  style = on ? (style | WS_VSCROLL) : (style & ~static_cast<LONG_PTR>(WS_VSCROLL));
  SetWindowLongPtrA(hwnd, GWL_STYLE, style);
  ShowScrollBar(hwnd, SB_VERT, on ? TRUE : FALSE);
  // A style change takes effect on the frame only with SWP_FRAMECHANGED.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool Memo::VerticalScrollBar() const {
  return (GetWindowLongPtrA(impl().hwnd, GWL_STYLE) & WS_VSCROLL) != 0;
}

// Positions count characters from the start, each CR LF as two.
int Memo::SelStart() const {
  DWORD start = 0, end = 0;
  SendMessageA(impl().hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}

int Memo::SelLength() const {
  DWORD start = 0, end = 0;
  SendMessageA(impl().hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end - start);
}

void Memo::SetSelection(int start, int length) {
  SendMessageA(impl().hwnd, EM_SETSEL, static_cast<WPARAM>(start),
               static_cast<LPARAM>(start + length));
  SendMessageA(impl().hwnd, EM_SCROLLCARET, 0, 0);
}

// ---- ComboBox --------------------------------------------------------------------------------

ComboBox::ComboBox(Form& form, Text name)
    : Control(form, std::move(name),
              win32::MakeControl(form, "COMBOBOX",
                                 WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL)) {
  // The list window keeps its own procedure; only its edit field is subclassed below.
  win32::Attach(*this, nullptr);
  Impl& state = impl();
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  // A drop-down list has an edit child window; it gets the property too, so ControlOf, Focused and
  // ActiveControl find this list from it.
  if (GetComboBoxInfo(state.hwnd, &info) && info.hwndItem != nullptr) {
    state.field = info.hwndItem;
    SetPropA(state.field, win32::kControlProperty, this);
    state.field_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        state.field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(win32::ListFieldProc)));
  }
}

Text ComboBox::GetText() const {
  return win32::WindowText(impl().hwnd);
}

void ComboBox::SetText(const Text& text) {
  HWND hwnd = impl().hwnd;
  // A text that is an item of the list (exactly, case and all) also makes that item current.
  const std::vector<Text> items = Items();
  const auto found = std::find(items.begin(), items.end(), text);
  // Selecting an item also puts its text in the field; the text set next then stands as given.
  // With no match the current item is left as it was.
  if (found != items.end()) SendMessageA(hwnd, CB_SETCURSEL, found - items.begin(), 0);
  SetWindowTextA(hwnd, text.c_str());
}

void ComboBox::SetItems(const std::vector<Text>& items) {
  HWND hwnd = impl().hwnd;
  // CB_RESETCONTENT also clears the field, so its text is kept and put back afterwards.
  const Text field = GetText();
  SendMessageA(hwnd, CB_RESETCONTENT, 0, 0);
  for (const Text& item : items) {
    // The list has no CBS_SORT, so items keep the order given.
    SendMessageA(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  SetWindowTextA(hwnd, field.c_str());
}

std::vector<Text> ComboBox::Items() const {
  HWND hwnd = impl().hwnd;
  std::vector<Text> items;
  const auto count = static_cast<int>(SendMessageA(hwnd, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT length = SendMessageA(hwnd, CB_GETLBTEXTLEN, i, 0);
    // An error length of -1 counts as 0, giving an empty item.
    Text item(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    SendMessageA(hwnd, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
    items.push_back(item);
  }
  return items;
}

void ComboBox::SetDropDownCount(int rows) {
  impl().drop_down_count = rows;
  // Uses the stored height, not Height(), which includes the old list area; the window grows or
  // shrinks by the new row count.
  SetBounds(Left(), Top(), Width(), impl().height);
}

int ComboBox::DropDownCount() const {
  return impl().drop_down_count;
}

// ---- CheckBox, Button, Label -----------------------------------------------------------------

CheckBox::CheckBox(Form& form, Text name)
    : Control(form, std::move(name),
              win32::MakeControl(form, "BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX)) {
  win32::Attach(*this, nullptr);
}
void CheckBox::SetCaption(const Text& caption) {
  HWND hwnd = impl().hwnd;
  SetWindowTextA(hwnd, caption.c_str());
  // A font wider than the one the layout was made for (a substitute where it is missing) would
  // clip the caption: the box then grows to the right as far as its text needs.
  const int needed = win32::TextExtent(hwnd, caption).cx + GetSystemMetrics(SM_CXMENUCHECK) + 6;
  // The box only grows, never shrinks.
  if (needed > Width()) SetBounds(Left(), Top(), needed, Height());
}
Text CheckBox::Caption() const {
  return win32::WindowText(impl().hwnd);
}
bool CheckBox::Checked() const {
  return SendMessageA(impl().hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
void CheckBox::SetChecked(bool checked) {
  SendMessageA(impl().hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

Button::Button(Form& form, Text name)
    : Control(form, std::move(name),
              win32::MakeControl(form, "BUTTON", WS_TABSTOP | BS_PUSHBUTTON)) {
  win32::Attach(*this, nullptr);
}
void Button::SetCaption(const Text& caption) {
  SetWindowTextA(impl().hwnd, caption.c_str());
}
Text Button::Caption() const {
  return win32::WindowText(impl().hwnd);
}
void Button::Click() {
  // Pressed and released as by the mouse: the form hears BN_CLICKED.
  SendMessageA(impl().hwnd, BM_CLICK, 0, 0);
}

Label::Label(Form& form, Text name)
    : Control(form, std::move(name), win32::MakeControl(form, "STATIC", SS_LEFT | SS_NOPREFIX)) {
  win32::Attach(*this, nullptr);
}
void Label::SetCaption(const Text& caption) {
  HWND hwnd = impl().hwnd;
  SetWindowTextA(hwnd, caption.c_str());
  const SIZE size = win32::TextExtent(hwnd, caption);
  SetBounds(Left(), Top(), size.cx, size.cy);  // sized to its text, left and top kept
}
Text Label::Caption() const {
  return win32::WindowText(impl().hwnd);
}

// ---- Form ------------------------------------------------------------------------------------

Form::Form() : impl_(std::make_unique<Impl>()) {
  // Created hidden, at 320 by 240 until sized, and owned by the application window.
  impl_->hwnd =
      CreateWindowExA(0, win32::FormClassName(), "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                      CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, win32::ApplicationWindow(), nullptr,
                      GetModuleHandleA(nullptr), nullptr);
  // Messages sent during creation reach FormProc before this, and go to default handling.
  SetPropA(impl_->hwnd, win32::kFormProperty, this);
}

Form::~Form() {
  // FormGone runs while the form and its controls still exist.
  events::FormGone(*this);
  controls_.clear();  // the wrappers first: their windows go with the form's
  if (impl_->hwnd != nullptr) {
    // The property goes before DestroyWindow, so the messages of destruction get default handling;
    // the font is deleted only after the windows that used it are gone.
    RemovePropA(impl_->hwnd, win32::kFormProperty);
    DestroyWindow(impl_->hwnd);
  }
  if (impl_->font != nullptr) DeleteObject(impl_->font);
}

void Form::SetName(const Text& name) {
  // Only stored.
  impl_->name = name;
}

void Form::SetCaption(const Text& caption) {
  SetWindowTextA(impl_->hwnd, caption.c_str());
}
Text Form::Caption() const {
  return win32::WindowText(impl_->hwnd);
}

void Form::SetClientSize(int width, int height) {
  // The window size is the given client size plus the frame of the form's current style.
  const SIZE size = win32::FrameSize(impl_->hwnd, width, height);
  SetWindowPos(impl_->hwnd, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
int Form::ClientWidth() const {
  RECT rect{};
  GetClientRect(impl_->hwnd, &rect);
  return rect.right - rect.left;
}
int Form::ClientHeight() const {
  RECT rect{};
  GetClientRect(impl_->hwnd, &rect);
  return rect.bottom - rect.top;
}

void Form::SetToolWindow(bool on) {
  impl_->tool_window = on;
  HWND hwnd = impl_->hwnd;
  // The client size is measured before the style changes and restored after, so the frame changes
  // around it.
  const int width = ClientWidth();
  const int height = ClientHeight();
  // A narrow caption with a close box alone, a frame of fixed size.
  LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
  LONG_PTR ex_style = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
  const LONG_PTR sizing = WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  // On removes the sizing frame and minimise and maximise boxes and keeps caption and system menu;
  // off adds the three back.
  style = on ? (style & ~sizing) | WS_CAPTION | WS_SYSMENU : style | sizing;
  ex_style = on ? ex_style | WS_EX_TOOLWINDOW : ex_style & ~static_cast<LONG_PTR>(WS_EX_TOOLWINDOW);
  SetWindowLongPtrA(hwnd, GWL_STYLE, style);
  SetWindowLongPtrA(hwnd, GWL_EXSTYLE, ex_style);
  const SIZE size = win32::FrameSize(hwnd, width, height);
  SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool Form::ToolWindow() const {
  // Read from the window's styles, not from tool_window; both conditions must hold.
  return (GetWindowLongPtrA(impl_->hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0 &&
         (GetWindowLongPtrA(impl_->hwnd, GWL_STYLE) & WS_THICKFRAME) == 0;
}

void Form::SetAlphaBlend(int alpha) {
  HWND hwnd = impl_->hwnd;
  // For example, 300 becomes 255 and -5 becomes 0; the stored value serves when the attributes
  // cannot be read back.
  impl_->alpha = std::clamp(alpha, 0, 255);
  SetWindowLongPtrA(hwnd, GWL_EXSTYLE, GetWindowLongPtrA(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(impl_->alpha), LWA_ALPHA);
}
int Form::AlphaBlend() const {
  BYTE alpha = 255;
  DWORD flags = 0;
  // A window without the layered style is fully opaque, 255.
  if ((GetWindowLongPtrA(impl_->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) == 0) return 255;
  if (!GetLayeredWindowAttributes(impl_->hwnd, nullptr, &alpha, &flags)) return impl_->alpha;
  return (flags & LWA_ALPHA) != 0 ? alpha : 255;
}

void Form::SetFont(const FontSpec& font) {
  // A negative height selects the font by character height in pixels instead of cell height.
  HFONT created = CreateFontA(-font.pixel_height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.name.c_str());
  // On failure the form keeps its current font.
  if (created == nullptr) return;
  HFONT old = impl_->font;
  impl_->font = created;
  impl_->font_spec = font;
  SendMessageA(impl_->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
  for (const auto& control : controls_) win32::ApplyFont(*this, control->impl().hwnd);
  // The old font is deleted only after the form and every control have the new one.
  if (old != nullptr) DeleteObject(old);
}
FontSpec Form::Font() const {
  // With no created font, the spec last stored is returned.
  if (impl_->font == nullptr) return impl_->font_spec;
  LOGFONTA log{};
  GetObjectA(impl_->font, sizeof log, &log);
  // The height is reported positive whatever its sign in LOGFONT.
  return FontSpec{log.lfFaceName, log.lfHeight < 0 ? -log.lfHeight : log.lfHeight};
}

void Form::Show(ShowState state) {
  HWND hwnd = impl_->hwnd;
  // Centring happens on the first show only; later shows keep the current position.
  if (!impl_->shown_once) {
    impl_->shown_once = true;
    // Centred on the screen's work area when first shown.
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    RECT window{};
    GetWindowRect(hwnd, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // For example, a work area 1920 wide and a window 400 wide give left 760.
    SetWindowPos(hwnd, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  switch (state) {
    case ShowState::kMinimized:
      ShowWindow(hwnd, SW_SHOWMINIMIZED);
      break;
    case ShowState::kMaximized:
      ShowWindow(hwnd, SW_SHOWMAXIMIZED);
      break;
    case ShowState::kNormal:
      ShowWindow(hwnd, SW_SHOWNORMAL);
      break;
  }
}

void Form::Close() {
  // Sent, not posted: FormProc hides the form and raises FormClosed before this returns.
  SendMessageA(impl_->hwnd, WM_CLOSE, 0, 0);
}

bool Form::Visible() const {
  return IsWindowVisible(impl_->hwnd) != FALSE;
}

Control* Form::ActiveControl() const {
  HWND focus = GetFocus();
  // Null when nothing has focus or the focus is in another window.
  if (focus == nullptr || !IsChild(impl_->hwnd, focus)) return nullptr;
  return win32::ControlOf(focus);
}

}  // namespace tolmaro::gui
