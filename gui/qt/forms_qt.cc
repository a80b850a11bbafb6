// Forms and controls on Qt Widgets.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "gui/application.h"
#include "gui/backend.h"
#include "gui/qt/qt_text.h"
#include "gui/qt/widgets.h"

namespace tolmaro::gui {
namespace qt {
namespace {

// Each control's widget carries its Control as an integer under this property, and the form's
// window carries its Form under the next one; ControlOf and FormOf read them back.
constexpr const char* kControlProperty = "tolmaro_control";
constexpr const char* kFormProperty = "tolmaro_form";

// The caller must name the widget class that the control's constructor made (MemoWidget or
// QPlainTextEdit for a Memo, QComboBox for a ComboBox), since the cast is not checked.
template <class W>
W* As(const Control& control) {
  return static_cast<W*>(control.impl().widget.data());
}

// Stores the Control's address on the widget before Control's constructor has run; only the
// address is kept, so nothing of the half-built object is read here.
std::unique_ptr<Control::Impl> Wrap(QWidget* widget, Control* control, const Text& name) {
  widget->setObjectName(ToQString(name));
  widget->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(control)));
  auto impl = std::make_unique<Control::Impl>();
  impl->widget = widget;
  return impl;
}

QWidget* FormWidgetOf(Form& form) {
  return form.impl().widget.data();
}

// Positions in GetText() count a line break as the two bytes CR LF; in the document it is one.
int TextPositionOf(const QTextDocument& doc, int document_position) {
  // A document counts a line break as one position and GetText() as two, so each block before the
  // position adds one. Example: in "ab", break, "cd", the "d" is document position 4 in block 1,
  // giving 5, its index in "ab\r\ncd".
  const QTextBlock block = doc.findBlock(document_position);
  return document_position + (block.isValid() ? block.blockNumber() : 0);
}

// Walks the blocks, taking each block's text plus the two CR LF bytes off the text position.
// Example: position 5 in "ab\r\ncd" leaves 1 after block 0, giving 3 + 1 = 4. Position 3, between
// CR and LF, goes to 2, before the break. Positions past the end are clamped to the last block's
// length.
int DocumentPositionOf(const QTextDocument& doc, int text_position) {
  int position = 0;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const int length = block.length() - 1;  // without the block's break
    if (text_position <= length || !block.next().isValid()) {
      return position + std::clamp(text_position, 0, length);
    }
    text_position -= length + 2;
    if (text_position < 0) return position + length;  // inside the CR LF: before it
    position += length + 1;
  }
  return position;
}

}  // namespace

// Walks up the parents, so an inner child widget of a control, such as the memo's viewport or the
// combo box's field, resolves to its control. A widget outside every control gives nullptr.
Control* ControlOf(QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    const QVariant value = widget->property(kControlProperty);
    if (value.isValid()) return reinterpret_cast<Control*>(value.value<quintptr>());
  }
  return nullptr;
}

Form* FormOf(QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    const QVariant value = widget->property(kFormProperty);
    if (value.isValid()) return reinterpret_cast<Form*>(value.value<quintptr>());
  }
  return nullptr;
}

// ---- FormWidget ------------------------------------------------------------------------------

FormWidget::FormWidget(Form& form) : QWidget(nullptr), form_(form) {
  // The form's window is made without a parent, as a top-level window; its controls' widgets
  // become its children.
  setProperty(kFormProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&form)));
}

bool FormWidget::event(QEvent* event) {
  // Qt's own handling runs first, so the window is already active when FormActivated raises
  // OnActivate.
  const bool result = QWidget::event(event);
  if (event->type() == QEvent::WindowActivate) events::FormActivated(form_);
  return result;
}

void FormWidget::closeEvent(QCloseEvent* event) {
  // QWidget's handler accepts the close; a close that something refused does not end the loop.
  // Since the form's window is not deleted on close, the form stays usable after FormClosed.
  QWidget::closeEvent(event);
  if (event->isAccepted()) events::FormClosed(form_);
}

// ---- characters ------------------------------------------------------------------------------

std::vector<char> CharactersOf(const QKeyEvent& event) {
  // Tab and Backtab yield nothing, so the text edit moves the focus. Ctrl+Enter yields 10,
  // Ctrl+Backspace 0x7f, Escape 0x1b. Ctrl+letter counts from Key_A, so Ctrl+C gives 3. Ctrl
  // together with Alt falls through to the key's text.
  const Qt::KeyboardModifiers mods = event.modifiers();
  const bool ctrl = mods.testFlag(Qt::ControlModifier);
  const bool alt = mods.testFlag(Qt::AltModifier);
  const int key = event.key();
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return {};
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (alt) return {};
      return {ctrl ? '\n' : '\r'};
    case Qt::Key_Backspace:
      if (alt) return {};
      return {ctrl ? '\x7f' : '\b'};
    case Qt::Key_Escape:
      return {'\x1b'};
    default:
      break;
  }
  if (alt && !ctrl) return {};  // Alt+key is a menu key, not a character
  if (ctrl && !alt) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return {static_cast<char>(key - Qt::Key_A + 1)};
    if (key == Qt::Key_BracketLeft) return {'\x1b'};
    if (key == Qt::Key_Backslash) return {'\x1c'};
    if (key == Qt::Key_BracketRight) return {'\x1d'};
    return {};
  }
  std::vector<char> chars;
  // Control code points and 0x7f are dropped from the text; an empty result sends the key to Qt's
  // ordinary handling in keyPressEvent.
  for (const uint cp : event.text().toUcs4()) {
    if (cp >= 0x20 && cp != 0x7f) chars.push_back(ByteOf(cp));
  }
  return chars;
}

bool WritesNothing(const QKeyEvent& event) {
  // Alt with a character key (Shift or not) is a menu key: the system's boxes insert nothing,
  // while Qt's own handling would insert the key's text.
  const Qt::KeyboardModifiers mods = event.modifiers();
  // Only Alt without Ctrl counts, and only when the key's text begins with a printable character.
  return mods.testFlag(Qt::AltModifier) && !mods.testFlag(Qt::ControlModifier) &&
         !event.text().isEmpty() && event.text().at(0).isPrint();
}

// ---- MemoWidget ------------------------------------------------------------------------------

MemoWidget::MemoWidget(Memo& memo, QWidget* parent) : QPlainTextEdit(parent), memo_(memo) {
  // Tab leaves the box instead of being inserted, and lines wrap at the widget's width, breaking
  // inside a word when it is longer than a line.
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void MemoWidget::ApplyChar(char key) {
  // Works on a copy of the caret. The cases that call selectAll, copy, paste, cut and undo return
  // before setTextCursor, because those calls move the caret themselves and writing back the stale
  // copy would undo their selection.
  QTextCursor cursor = textCursor();
  switch (static_cast<unsigned char>(key)) {
    case 0x08:  // Backspace: the selection, else the character (or line break) before the caret
      if (cursor.hasSelection()) {
        cursor.removeSelectedText();
      } else {
        cursor.deletePreviousChar();
      }
      break;
    case 0x0D:
    case 0x0A:
      cursor.insertText(QStringLiteral("\n"));
      break;
    case 0x01:
      selectAll();
      return;
    case 0x03:
      copy();
      return;
    case 0x16:
      paste();
      return;
    case 0x18:
      cut();
      return;
    case 0x1A:
      undo();
      return;
    default:
      if (static_cast<unsigned char>(key) < 0x20 || key == 0x7f) return;  // no effect in a box
      // Every byte from 0x20 up except 0x7f is inserted, replacing any selection.
      cursor.insertText(ToQStringExact(Text(1, key)));
      break;
  }
  // Writing the copy back commits the edit's new caret, and the scroll keeps it in view.
  setTextCursor(cursor);
  ensureCursorVisible();
}

void MemoWidget::keyPressEvent(QKeyEvent* event) {
  // Keys that produce characters never reach QPlainTextEdit: they go through CharsTyped, the
  // form's preview and OnKeyPress, and come back through backend::ApplyChar. Keys without
  // characters (arrows, Delete, Tab) keep Qt's handling.
  const std::vector<char> chars = CharactersOf(*event);
  if (chars.empty()) {
    if (WritesNothing(*event)) {
      // An ignored key event passes to the parent widget, so an Alt+letter key inserts nothing
      // here.
      event->ignore();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  event->accept();
  events::CharsTyped(memo_, chars);
}

void MemoWidget::inputMethodEvent(QInputMethodEvent* event) {
  // Only a finished commit with no preedit and no replacement goes through the character chain;
  // composition in progress stays with Qt. Here only code points below 0x20 are dropped.
  if (event->preeditString().isEmpty() && event->replacementLength() == 0 &&
      !event->commitString().isEmpty()) {
    std::vector<char> chars;
    for (const uint cp : event->commitString().toUcs4()) {
      if (cp >= 0x20) chars.push_back(ByteOf(cp));
    }
    event->accept();
    events::CharsTyped(memo_, chars);
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

}  // namespace qt

// ---- primitives ------------------------------------------------------------------------------

namespace backend {

void ApplyChar(Memo& memo, char key) {
  qt::As<qt::MemoWidget>(memo)->ApplyChar(key);
}

void SetToolTip(Control& control, const Text& tip) {
  control.impl().widget->setToolTip(qt::ToQString(tip));
}

// Turning the stop on restores only a widget that has no focus at all, to StrongFocus; any other
// policy it already has is kept. A Label given a tab order of 0 or more thus becomes focusable.
void SetTabStop(Control& control, bool on) {
  QWidget* widget = control.impl().widget;
  if (!on) {
    widget->setFocusPolicy(Qt::NoFocus);
  } else if (widget->focusPolicy() == Qt::NoFocus) {
    widget->setFocusPolicy(Qt::StrongFocus);
  }
}

void SetTabChain(const std::vector<Control*>& order) {
  // Links each control to the next; an order of zero or one controls changes nothing.
  for (std::size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(order[i - 1]->impl().widget, order[i]->impl().widget);
  }
}

}  // namespace backend

// ---- Control ---------------------------------------------------------------------------------

Control::Control(Form& form, Text name, std::unique_ptr<Impl> impl)
    : form_(&form), name_(std::move(name)), impl_(std::move(impl)) {}

// The widget is not deleted here; it is a child of the form's window and goes when Form's
// destructor deletes that window.
Control::~Control() = default;

void Control::SetBounds(int left, int top, int width, int height) {
  impl_->widget->setGeometry(left, top, width, height);
}
int Control::Left() const {
  return impl_->widget->x();
}
int Control::Top() const {
  return impl_->widget->y();
}
int Control::Width() const {
  return impl_->widget->width();
}
int Control::Height() const {
  return impl_->widget->height();
}

void Control::SetFocus() {
  impl_->widget->setFocus(Qt::OtherFocusReason);
}

bool Control::Focused() const {
  // Goes through ControlOf, so focus on an inner child widget of this control also counts.
  QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && qt::ControlOf(focus) == this;
}

// ---- Memo ------------------------------------------------------------------------------------

Memo::Memo(Form& form, Text name)
    : Control(form, name, qt::Wrap(new qt::MemoWidget(*this, qt::FormWidgetOf(form)), this, name)) {
}

Text Memo::GetText() const {
  return qt::FromQString(qt::As<QPlainTextEdit>(*this)->document()->toRawText());
}

void Memo::SetText(const Text& text) {
  qt::As<QPlainTextEdit>(*this)->setPlainText(qt::ToQString(text));
}

void Memo::Clear() {
  qt::As<QPlainTextEdit>(*this)->clear();
}

// Uses its own cursor at the end of the document. Example: with "ab" the piece is break, line,
// break; with an empty box, or after a trailing break, it is the line and a break only.
void Memo::AppendLine(const Text& line) {
  auto* edit = qt::As<QPlainTextEdit>(*this);
  QTextCursor cursor(edit->document());
  cursor.movePosition(QTextCursor::End);
  QString piece;
  if (!cursor.atStart() && !cursor.atBlockStart()) piece += u'\n';
  piece += qt::ToQString(line);
  piece += u'\n';
  cursor.insertText(piece);
  edit->setTextCursor(cursor);
  edit->ensureCursorVisible();
}

void Memo::SetVerticalScrollBar(bool on) {
  qt::As<QPlainTextEdit>(*this)->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAsNeeded);
}
bool Memo::VerticalScrollBar() const {
  return qt::As<QPlainTextEdit>(*this)->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

int Memo::SelStart() const {
  auto* edit = qt::As<QPlainTextEdit>(*this);
  return qt::TextPositionOf(*edit->document(), edit->textCursor().selectionStart());
}

int Memo::SelLength() const {
  auto* edit = qt::As<QPlainTextEdit>(*this);
  const QTextCursor cursor = edit->textCursor();
  return qt::TextPositionOf(*edit->document(), cursor.selectionEnd()) -
         qt::TextPositionOf(*edit->document(), cursor.selectionStart());
}

// The anchor is at `start` and the caret at start + length, so a negative length selects
// backwards; positions out of range are clamped by DocumentPositionOf.
void Memo::SetSelection(int start, int length) {
  auto* edit = qt::As<QPlainTextEdit>(*this);
  QTextCursor cursor(edit->document());
  cursor.setPosition(qt::DocumentPositionOf(*edit->document(), start));
  cursor.setPosition(qt::DocumentPositionOf(*edit->document(), start + length),
                     QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
}

// ---- ComboBox --------------------------------------------------------------------------------

namespace {
QComboBox* MakeComboBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);  // typed text never joins the list
  // Eight rows drop down until SetDropDownCount changes it.
  box->setMaxVisibleItems(8);
  // Inline completion from the list, without regard to case, as the system's lists complete.
  box->completer()->setCompletionMode(QCompleter::InlineCompletion);
  box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
  return box;
}
}  // namespace

ComboBox::ComboBox(Form& form, Text name)
    : Control(form, name, qt::Wrap(MakeComboBox(qt::FormWidgetOf(form)), this, name)) {}

Text ComboBox::GetText() const {
  return qt::FromQString(qt::As<QComboBox>(*this)->currentText());
}

void ComboBox::SetText(const Text& text) {
  auto* box = qt::As<QComboBox>(*this);
  const QString field = qt::ToQString(text);
  // A text that is an item of the list also makes that item the current one.
  if (const int index = box->findText(field, Qt::MatchExactly | Qt::MatchCaseSensitive);
      index >= 0) {
    box->setCurrentIndex(index);
  }
  box->setEditText(field);
}

void ComboBox::SetItems(const std::vector<Text>& items) {
  auto* box = qt::As<QComboBox>(*this);
  // clear() empties the field as well, and adding items may put the first item into it, so the
  // field's text is saved first and put back after.
  const QString field = box->currentText();
  box->clear();
  for (const Text& item : items) box->addItem(qt::ToQString(item));
  box->setEditText(field);
}

std::vector<Text> ComboBox::Items() const {
  auto* box = qt::As<QComboBox>(*this);
  std::vector<Text> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(qt::FromQString(box->itemText(i)));
  return items;
}

void ComboBox::SetDropDownCount(int rows) {
  qt::As<QComboBox>(*this)->setMaxVisibleItems(rows);
}
int ComboBox::DropDownCount() const {
  return qt::As<QComboBox>(*this)->maxVisibleItems();
}

// ---- CheckBox, Button, Label -----------------------------------------------------------------

CheckBox::CheckBox(Form& form, Text name)
    : Control(form, name, qt::Wrap(new QCheckBox(qt::FormWidgetOf(form)), this, name)) {}
void CheckBox::SetCaption(const Text& caption) {
  auto* box = qt::As<QCheckBox>(*this);
  box->setText(qt::ToQString(caption));
  // A font wider than the one the layout was made for (a substitute where it is missing) would
  // clip the caption: the box then grows to the right as far as its text needs.
  if (box->sizeHint().width() > box->width()) box->resize(box->sizeHint().width(), box->height());
}
Text CheckBox::Caption() const {
  return qt::FromQString(qt::As<QCheckBox>(*this)->text());
}
bool CheckBox::Checked() const {
  return qt::As<QCheckBox>(*this)->isChecked();
}
void CheckBox::SetChecked(bool checked) {
  qt::As<QCheckBox>(*this)->setChecked(checked);
}

Button::Button(Form& form, Text name)
    : Control(form, name, qt::Wrap(new QPushButton(qt::FormWidgetOf(form)), this, name)) {
  auto* button = qt::As<QPushButton>(*this);
  // Neither flag is set, so Enter elsewhere on the form never clicks this button. The connection's
  // context is the button widget, and that widget is deleted before this Button object, so the
  // lambda's `this` is never called on a destroyed control.
  button->setAutoDefault(false);
  button->setDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [this] { events::ButtonClicked(*this); });
}
void Button::SetCaption(const Text& caption) {
  qt::As<QPushButton>(*this)->setText(qt::ToQString(caption));
}
Text Button::Caption() const {
  return qt::FromQString(qt::As<QPushButton>(*this)->text());
}
void Button::Click() {
  qt::As<QPushButton>(*this)->click();
}

Label::Label(Form& form, Text name)
    : Control(form, name, qt::Wrap(new QLabel(qt::FormWidgetOf(form)), this, name)) {
  qt::As<QLabel>(*this)->setFocusPolicy(Qt::NoFocus);
}
void Label::SetCaption(const Text& caption) {
  auto* label = qt::As<QLabel>(*this);
  // Plain text format, so a caption that looks like markup is shown as typed.
  label->setTextFormat(Qt::PlainText);
  label->setText(qt::ToQString(caption));
  label->resize(label->sizeHint());  // sized to its text, left and top kept
}
Text Label::Caption() const {
  return qt::FromQString(qt::As<QLabel>(*this)->text());
}

// ---- Form ------------------------------------------------------------------------------------

Form::Form() : impl_(std::make_unique<Impl>()) {
  // Closing the window only hides it, so Form::Close keeps the widget, and the form can be shown
  // again.
  impl_->widget = new qt::FormWidget(*this);
  impl_->widget->setAttribute(Qt::WA_DeleteOnClose, false);
}

Form::~Form() {
  // FormGone comes first so that ActiveForm never names a form being destroyed. Deleting the
  // window deletes its child widgets before the control wrappers, which the member controls_
  // releases after this body.
  events::FormGone(*this);
  delete impl_->widget.data();  // the widgets of the controls go with it, before their wrappers
}

void Form::SetName(const Text& name) {
  impl_->widget->setObjectName(qt::ToQString(name));
}

void Form::SetCaption(const Text& caption) {
  impl_->widget->setWindowTitle(qt::ToQString(caption));
}
Text Form::Caption() const {
  return qt::FromQString(impl_->widget->windowTitle());
}

void Form::SetClientSize(int width, int height) {
  // A tool window has equal minimum and maximum sizes, which would hold a plain resize, so the
  // fixed size is set anew.
  if (impl_->tool_window) {
    impl_->widget->setFixedSize(width, height);
  } else {
    impl_->widget->resize(width, height);
  }
}
int Form::ClientWidth() const {
  return impl_->widget->width();
}
int Form::ClientHeight() const {
  return impl_->widget->height();
}

void Form::SetToolWindow(bool on) {
  impl_->tool_window = on;
  QWidget* widget = impl_->widget;
  if (on) {
    // A caption with a close box alone and a frame of fixed size. The window keeps the normal
    // window type so that it has its own task-bar entry on X11 desktops.
    widget->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    // The window is fixed at its current size; SetClientSize afterwards sets a new fixed size.
    widget->setFixedSize(widget->size());
  } else {
    widget->setWindowFlags(Qt::Window);
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

bool Form::ToolWindow() const {
  return impl_->tool_window;
}

void Form::SetAlphaBlend(int alpha) {
  // Example: 128 gives opacity 0.502, which AlphaBlend rounds back to 128; 300 is clamped to 255
  // and -5 to 0.
  impl_->widget->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}
int Form::AlphaBlend() const {
  return qRound(impl_->widget->windowOpacity() * 255);
}

void Form::SetFont(const FontSpec& font) {
  QFont qfont(qt::ToQString(font.name));
  qfont.setPixelSize(font.pixel_height);
  impl_->widget->setFont(qfont);
}
FontSpec Form::Font() const {
  const QFont font = impl_->widget->font();
  return FontSpec{qt::FromQString(font.family()), font.pixelSize()};
}

void Form::Show(ShowState state) {
  QWidget* widget = impl_->widget;
  if (!impl_->shown_once) {
    // Centring happens only on the first Show, so a form the user has moved keeps its place when
    // shown again. Example: an available area centred at (960, 520) and a 400 by 300 form move it
    // to (760, 370).
    impl_->shown_once = true;
    // Centred on the screen when first shown.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      widget->move(area.center() - QPoint(widget->width() / 2, widget->height() / 2));
    }
  }
  switch (state) {
    case ShowState::kMinimized:
      widget->showMinimized();
      break;
    case ShowState::kMaximized:
      widget->showMaximized();
      break;
    case ShowState::kNormal:
      widget->show();
      break;
  }
}

void Form::Close() {
  // The close passes through FormWidget::closeEvent, so closing the main form ends the message
  // loop.
  impl_->widget->close();
}

bool Form::Visible() const {
  return impl_->widget->isVisible();
}

Control* Form::ActiveControl() const {
  // focusWidget is the window's last focused child even while the window is inactive, so this
  // reports the control that will take the focus back.
  QWidget* focus = impl_->widget->focusWidget();
  return focus != nullptr ? qt::ControlOf(focus) : nullptr;
}

}  // namespace tolmaro::gui
