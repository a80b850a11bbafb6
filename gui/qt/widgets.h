#pragma once
// The Qt widgets behind the framework's forms and controls (backend-internal).
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "gui/forms.h"

namespace tolmaro::gui {

struct Control::Impl {
  QPointer<QWidget> widget;
};

struct Form::Impl {
  QPointer<QWidget> widget;
  bool tool_window = false;
  bool shown_once = false;
};

namespace qt {

// The form's top-level window: raises the activation event and ends the program when the main
// form closes.
class FormWidget : public QWidget {
 public:
  explicit FormWidget(Form& form);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Form& form_;
};

// The multi-line text box: turns key presses into the characters of the system's keyboard and
// hands them to the framework's character chain, which gives back what is to be applied.
class MemoWidget : public QPlainTextEdit {
 public:
  MemoWidget(Memo& memo, QWidget* parent);

  // The box's own handling of one character.
  void ApplyChar(char key);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  Memo& memo_;
};

// The characters a key press produces, as the system's keyboard gives them (empty for keys
// that produce none, and for Tab, which moves the focus).
std::vector<char> CharactersOf(const QKeyEvent& event);
// Whether a key press that produces no character must not reach the toolkit's own text
// handling either (it would insert its text).
bool WritesNothing(const QKeyEvent& event);

// The framework object behind a widget (the widget itself or one of its ancestors).
Control* ControlOf(QWidget* widget);
Form* FormOf(QWidget* widget);

}  // namespace qt
}  // namespace tolmaro::gui
