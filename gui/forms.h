#pragma once
// Forms and the controls the program's window uses. Sizes and positions are device-independent
// pixels (96 per inch); the backend scales them for the screen. Every text is Text:
// Windows-1251 bytes with CR LF between lines; characters the code page cannot hold become "?".
//
// Controls belong to their form: a form's Create<T>(name) makes a control, and the form
// releases all of them with itself. Every event handler runs guarded: a failure that leaves it
// goes to Application::HandleException and the message loop goes on.
#include <functional>
#include <memory>
#include <vector>

#include "platform/text.h"

namespace tolmaro::gui {

class Form;
class Control;

// The sender of an event: the control or form that raised it, or nullptr when program code
// calls a handler directly.
class Object {
 public:
  virtual ~Object() = default;
};

using NotifyEvent = std::function<void(Object* sender)>;
// A character event: `key` is the character (a Windows-1251 byte); setting it to 0 makes the
// control ignore the character, any other value is what the control then processes.
using KeyPressEvent = std::function<void(Object* sender, char& key)>;

// How a form is first shown.
enum class ShowState { kNormal, kMinimized, kMaximized };

struct FontSpec {
  Text name = "Tahoma";
  int pixel_height = 11;  // the character height in pixels at 96 dots per inch
};

class Control : public Object {
 public:
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const Text& Name() const { return name_; }
  Form& Owner() const { return *form_; }

  void SetBounds(int left, int top, int width, int height);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;

  // Position in the tab order, from 0; a negative value takes the control out of it.
  void SetTabOrder(int order);
  int TabOrder() const { return tab_order_; }

  void SetHint(const Text& hint);
  const Text& Hint() const { return hint_; }

  void SetFocus();
  bool Focused() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  Control(Form& form, Text name, std::unique_ptr<Impl> impl);

 private:
  friend class Form;
  Form* form_;
  Text name_;
  int tab_order_ = -1;
  Text hint_;
  std::unique_ptr<Impl> impl_;
};

// Multi-line text box: wraps lines at its width, Enter makes a line break, Tab moves the focus.
class Memo : public Control {
 public:
  Memo(Form& form, Text name);

  // The whole text, lines separated by CR LF (soft breaks of wrapping are not part of it).
  Text GetText() const;
  void SetText(const Text& text);
  void Clear();
  // Appends `line` as one line: after a line break when the text does not end with one, then
  // the line and CR LF; the caret goes to the end.
  void AppendLine(const Text& line);

  void SetVerticalScrollBar(bool on);
  bool VerticalScrollBar() const;

  // The caret and the selection, in characters from the start of GetText() with CR LF counting
  // as two (as the system's text boxes count them).
  int SelStart() const;
  int SelLength() const;
  void SetSelection(int start, int length);

  // Characters typed into the box reach OnKeyPress before the box processes them. The
  // characters are those of the system's keyboard: letters, digits, punctuation, space,
  // Enter (13; Ctrl+Enter 10), Backspace (8), the control characters of Ctrl+letter; other
  // keys and Tab produce none.
  KeyPressEvent OnKeyPress;

  // Delivers a character as if it had been typed: through the form's key preview, OnKeyPress,
  // and the box's ordinary handling of it. Returns when all of that is done.
  void PerformChar(char key);
};

// Drop-down list with an editable field; typed text is completed from the list, without regard
// to case, the completed part selected.
class ComboBox : public Control {
 public:
  ComboBox(Form& form, Text name);

  Text GetText() const;  // the field's text
  void SetText(const Text& text);
  void SetItems(const std::vector<Text>& items);
  std::vector<Text> Items() const;
  void SetDropDownCount(int rows);
  int DropDownCount() const;
};

class CheckBox : public Control {
 public:
  CheckBox(Form& form, Text name);
  void SetCaption(const Text& caption);
  Text Caption() const;
  bool Checked() const;
  void SetChecked(bool checked);
};

class Button : public Control {
 public:
  Button(Form& form, Text name);
  void SetCaption(const Text& caption);
  Text Caption() const;
  NotifyEvent OnClick;
  // Clicks the button as the user does (OnClick with this button as sender).
  void Click();
};

class Label : public Control {
 public:
  Label(Form& form, Text name);
  void SetCaption(const Text& caption);  // the label is sized to its text
  Text Caption() const;
};

class Form : public Object {
 public:
  Form();
  ~Form() override;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Makes a control of class T on this form, owned by it, named `name`.
  template <class T>
  T* Create(Text name) {
    auto control = std::make_unique<T>(*this, std::move(name));
    T* raw = control.get();
    controls_.push_back(std::move(control));
    return raw;
  }
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }

  void SetName(const Text& name);
  void SetCaption(const Text& caption);
  Text Caption() const;
  void SetClientSize(int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;
  // Narrow caption bar with a close box alone, frame not resizable.
  void SetToolWindow(bool on);
  bool ToolWindow() const;
  // Constant opacity, 0..255 (255: opaque), where the system can show it.
  void SetAlphaBlend(int alpha);
  int AlphaBlend() const;
  // The font of the form and of every control on it.
  void SetFont(const FontSpec& font);
  FontSpec Font() const;
  // Typed characters pass OnKeyPress of the form before the focused control.
  void SetKeyPreview(bool on) { key_preview_ = on; }
  bool KeyPreview() const { return key_preview_; }
  // Controls' hints show as tool tips when on.
  void SetShowHint(bool on);
  bool ShowHint() const { return show_hint_; }

  // Applies the tab order that the controls were given.
  void ApplyTabOrder();

  void Show(ShowState state = ShowState::kNormal);
  void Close();
  bool Visible() const;
  Control* ActiveControl() const;

  // Raised when the keyboard focus enters the form while no other form of the program held it.
  NotifyEvent OnActivate;
  // The form's own character handler (runs first when KeyPreview is on).
  KeyPressEvent OnKeyPress;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
  std::vector<std::unique_ptr<Control>> controls_;
  bool key_preview_ = false;
  bool show_hint_ = false;
};

}  // namespace tolmaro::gui
