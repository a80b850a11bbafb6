// The test driver on Qt: key and mouse events as the X11 keyboard and mouse deliver them.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "gui/qt/qt_text.h"
#include "gui/qt/widgets.h"
#include "tests/gui/driver.h"

namespace tolmaro::test {
namespace {

// The key code and the text that a Qt key event carries.
struct QtKey {
  Qt::Key code;
  QString text;
};

// The key code and the text X11 gives a key press.
QtKey QtKeyOf(const KeyPress& press) {
  // Left, Home and F5 carry no text. The other named keys carry the control character that X11
  // gives them.
  switch (press.key) {
    case Key::kEnter:
      return {Qt::Key_Return, QStringLiteral("\r")};
    case Key::kBackspace:
      return {Qt::Key_Backspace, QStringLiteral("\b")};
    case Key::kTab:
      return {Qt::Key_Tab, QStringLiteral("\t")};
    case Key::kLeft:
      return {Qt::Key_Left, QString()};
    case Key::kHome:
      return {Qt::Key_Home, QString()};
    case Key::kDelete:
      return {Qt::Key_Delete, QStringLiteral("\x7f")};
    case Key::kEscape:
      return {Qt::Key_Escape, QStringLiteral("\x1b")};
    case Key::kF5:
      return {Qt::Key_F5, QString()};
    case Key::kChar:
      break;
  }
  // Only lower-case Latin letters, digits and space get their own key code. Any other byte becomes
  // Key_unknown, with its Windows-1251 character as the text.
  const auto byte = static_cast<unsigned char>(press.ch);
  if (byte >= 'a' && byte <= 'z') {
    const auto code = static_cast<Qt::Key>(Qt::Key_A + (byte - 'a'));
    // Ctrl turns a letter into its control character, which is its place in the alphabet. For
    // example, 'v' gives 'v'-'a'+1 = 22 = 0x16. Shift gives the upper-case letter, and Alt leaves
    // the text unchanged.
    if (press.ctrl) return {code, QString(QChar(byte - 'a' + 1))};
    return {code, QString(QChar(press.shift ? byte - ('a' - 'A') : byte))};
  }
  if (byte >= '0' && byte <= '9') {
    return {static_cast<Qt::Key>(Qt::Key_0 + (byte - '0')), QString(QChar(byte))};
  }
  if (byte == ' ') return {Qt::Key_Space, QStringLiteral(" ")};
  return {Qt::Key_unknown, gui::qt::ToQStringExact(Text(1, press.ch))};
}

QWidget* WidgetOf(gui::Control& control) {
  return control.impl().widget.data();
}

}  // namespace

// The focused widget is used when it belongs to the target control. Otherwise the event goes to
// the target's own widget. processEvents runs after the release, so that what the key caused has
// been handled before returning.
void PressKey(gui::Control& target, const KeyPress& press) {
  QWidget* widget = QApplication::focusWidget();
  if (widget == nullptr || gui::qt::ControlOf(widget) != &target) widget = WidgetOf(target);
  const QtKey key = QtKeyOf(press);
  Qt::KeyboardModifiers mods;
  if (press.shift) mods |= Qt::ShiftModifier;
  if (press.ctrl) mods |= Qt::ControlModifier;
  if (press.alt) mods |= Qt::AltModifier;
  QTest::sendKeyEvent(QTest::Press, widget, key.code, key.text, mods);
  QTest::sendKeyEvent(QTest::Release, widget, key.code, key.text, mods);
  QApplication::processEvents();
}

void Click(gui::Button& button) {
  QTest::mouseClick(WidgetOf(button), Qt::LeftButton);
}

// The text is read back from the clipboard. If it does not come back equal, nothing is pasted and
// the result is false.
bool Paste(gui::Memo& box, const Text& text) {
  // Text on an X11 clipboard breaks its lines with LF.
  const QString data = gui::qt::ToQString(text);
  QGuiApplication::clipboard()->setText(data);
  if (QGuiApplication::clipboard()->text() != data) return false;
  PressKey(box, {Key::kChar, 'v', false, true});
  return true;
}

// The result is qWaitForWindowActive's answer, so it is false when the form never became active
// within Qt's wait.
bool ShowActive(gui::Form& form) {
  form.Show();
  form.impl().widget->activateWindow();
  return QTest::qWaitForWindowActive(form.impl().widget);
}

// The window is a member, so deleting the Impl in the destructor destroys and closes it.
struct OtherWindow::Impl {
  QWidget window;
};

OtherWindow::OtherWindow() : impl_(new Impl) {
  impl_->window.show();
  impl_->window.activateWindow();
  active_ = QTest::qWaitForWindowActive(&impl_->window);
}

OtherWindow::~OtherWindow() {
  delete impl_;
}

// Each round processes events for at most 20 ms. If `done` already holds, the result is true
// without processing anything.
bool ProcessUntil(const std::function<bool()>& done, int limit_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// This returns at once. A QTimer then polls every 10 ms from the event loop, including the modal
// loop of the box it waits for, for the active modal QMessageBox. After 10 s without one, polling
// stops and `seen` is left unchanged.
void AnswerNextBox(BoxSeen& seen) {
  auto* poll = new QTimer;
  auto* waited = new QElapsedTimer;
  waited->start();
  QObject::connect(poll, &QTimer::timeout, [poll, waited, &seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr && waited->elapsed() < 10000) return;
    poll->stop();
    // deleteLater is used because the timer is inside its own timeout signal.
    poll->deleteLater();
    delete waited;
    if (box == nullptr) return;
    seen.shown = true;
    seen.caption = gui::qt::FromQString(box->windowTitle());
    seen.text = gui::qt::FromQString(box->text());
    seen.stop_icon = box->icon() == QMessageBox::Critical;
    seen.owned = box->parentWidget() != nullptr;
    box->button(QMessageBox::Ok)->click();
  });
  poll->start(10);
}

void RunLater(int delay_ms, std::function<void()> action) {
  QTimer::singleShot(delay_ms, std::move(action));
}

}  // namespace tolmaro::test
