// The window framework on its Qt backend, on the offscreen platform: the period rule, the
// message-box seam and the default exception handler, Windows-1251 text at the widget
// boundary, the text box's characters, and the form's activation event.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <stdexcept>
#include <vector>

#include "gui/application.h"
#include "gui/forms.h"
#include "gui/message_box.h"
#include "gui/qt/widgets.h"  // the widgets behind the forms

using namespace tolmaro;
using namespace tolmaro::gui;

namespace {

// A MessageBoxHandler that records each request in `shown` instead of opening a window. Installed
// through ScopedMessageBoxHandler, it lets a test read back the text, caption, icon and owner the
// framework asked for.
class RecordingBoxes : public MessageBoxHandler {
 public:
  void Show(const MessageBoxRequest& request) override { shown.push_back(request); }
  // Requests in the order Show received them; the tests below expect either none or exactly one.
  std::vector<MessageBoxRequest> shown;
};

// A form with one text box, one button and one list.
class SmallForm : public Form {
 public:
  // The controls get tab orders 0, 1 and 2 before ApplyTabOrder, so Tab leads from memo to button,
  // which TabMovesTheFocus relies on. The names passed to Create are the object names that EditOf
  // and findChild look up later.
  SmallForm() {
    SetCaption("small");
    SetClientSize(200, 150);
    memo = Create<Memo>("memo");
    memo->SetBounds(5, 5, 190, 80);
    memo->SetTabOrder(0);
    button = Create<Button>("button");
    button->SetBounds(5, 90, 60, 25);
    button->SetTabOrder(1);
    list = Create<ComboBox>("list");
    list->SetBounds(70, 90, 60, 21);
    list->SetTabOrder(2);
    ApplyTabOrder();
  }
  // Pointers returned by Create, kept so each test reaches the controls without a lookup by name.
  Memo* memo;
  Button* button;
  ComboBox* list;
};

// Looks up the QPlainTextEdit under the form's widget by object name, so a test can inspect or
// drive the Qt widget directly. It yields nullptr when no child has that name.
QPlainTextEdit* EditOf(Form& form, const char* name) {
  return form.impl().widget->findChild<QPlainTextEdit*>(name);
}

// Builds a QString from a UTF-8 literal, so expected Unicode text is written readably. QByteArray
// rows, by contrast, carry the program's Windows-1251 bytes.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

// Qt Test runs the private slots in declaration order: initTestCase first, then each test with its
// rows, then cleanupTestCase. That order is why MainFormTitleAndLoop, which leaves a main form
// behind, must stay last.
class GuiTest : public QObject {
  Q_OBJECT

 private:
  // Created in initTestCase and reset in cleanupTestCase, so one Application serves every test
  // slot.
  std::unique_ptr<Application> app_;
  // Held as members so they live as long as app_, which receives them in initTestCase; argv_ ends
  // with a null pointer as a conventional argv does.
  int argc_ = 1;
  char arg0_[16] = "test_gui";
  char* argv_[2] = {arg0_, nullptr};

  // Shows and activates a new form, then waits for it to become the active window. Tests that need
  // focus or real clicks call this; it returns nullptr on timeout, so callers stop at
  // QVERIFY(form) instead of sending keys to an inactive window.
  std::unique_ptr<SmallForm> ShownForm() {
    auto form = std::make_unique<SmallForm>();
    form->Show();
    form->impl().widget->activateWindow();
    if (!QTest::qWaitForWindowActive(form->impl().widget)) return nullptr;
    return form;
  }

 private slots:
  void initTestCase() {
    app_ = std::make_unique<Application>(argc_, argv_);
    // This title is the caption DefaultHandlerShowsFailures expects on every box and the task-bar
    // text MainFormTitleAndLoop checks first.
    app_->SetTitle("Tolmaro");
  }
  void cleanupTestCase() { app_.reset(); }

  // Every row fits one comparison: a period is added only when the last byte, taken unsigned,
  // sorts after '.' (0x2E). For example, '-' (0x2D) stays as it is, '/' (0x2F) gets a period, and
  // so does 0xE1. An empty message stays empty, and a message already ending in a period keeps
  // just that one.
  void PeriodRule_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("empty stays empty") << QByteArray("") << QByteArray("");
    QTest::newRow("letter gets a period") << QByteArray("Not Found") << QByteArray("Not Found.");
    QTest::newRow("digit gets a period") << QByteArray("status 404") << QByteArray("status 404.");
    QTest::newRow("slash 0x2F sorts after the period") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("period kept single") << QByteArray("refused.") << QByteArray("refused.");
    QTest::newRow("blank unchanged") << QByteArray("x ") << QByteArray("x ");
    QTest::newRow("line break unchanged")
        << QByteArray("Socket Error # 5\r\n") << QByteArray("Socket Error # 5\r\n");
    QTest::newRow("exclamation unchanged") << QByteArray("x!") << QByteArray("x!");
    QTest::newRow("bracket unchanged") << QByteArray("(x)") << QByteArray("(x)");
    QTest::newRow("comma unchanged") << QByteArray("x,") << QByteArray("x,");
    QTest::newRow("hyphen 0x2D unchanged") << QByteArray("x-") << QByteArray("x-");
    QTest::newRow("Cyrillic byte above 0x7F gets a period")
        << QByteArray("\xE0\xE1") << QByteArray("\xE0\xE1.");
  }
  // The message goes in and out as std::string, so ExceptionMessageText sees raw bytes and
  // QByteArray compares byte for byte.
  void PeriodRule() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(ExceptionMessageText(message.toStdString())), shown);
  }

  // The default handler: what each kind of failure shows, through the seam.
  void DefaultHandlerShowsFailures_data() {
    // kind selects the throw in the switch at 134. Kinds 0 to 3 throw framework or standard
    // exceptions; 4 throws an int, which derives from no exception class.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected");  // empty: nothing shown
    QTest::newRow("own exception") << 0 << QByteArray("Stream write error.");
    QTest::newRow("standard exception") << 1 << QByteArray("bad thing.");
    // Ends in '\n' (0x0A), below '.', so the period rule leaves it alone.
    QTest::newRow("message ending in a line break") << 2 << QByteArray("two\r\nlines\r\n");
    QTest::newRow("silent abort") << 3 << QByteArray();
    // An int carries no message, so the fixed text already ends with its period.
    QTest::newRow("not a standard exception") << 4 << QByteArray("Unknown failure.");
  }
  void DefaultHandlerShowsFailures() {
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    auto form = ShownForm();
    QVERIFY(form);
    RecordingBoxes boxes;
    // Declared after `boxes`, so it is destroyed first and the recorder outlives its installation.
    ScopedMessageBoxHandler scoped(&boxes);
    form->button->OnClick = [kind](Object*) {
      switch (kind) {
        case 0:
          throw Exception("Stream write error");
        case 1:
          throw std::runtime_error("bad thing");
        case 2:
          throw Exception("two\r\nlines\r\n");
        case 3:
          throw EAbort();
        default:
          throw 42;
      }
    };
    // The tests check the boxes right after Click returns, with no event-loop wait. This means the
    // report must be recorded synchronously inside Click.
    form->button->Click();  // the failure leaves the handler; the loop goes on
    if (expected.isEmpty()) {
      // EAbort produces no box at all.
      QCOMPARE(boxes.shown.size(), std::size_t{0});
      return;
    }
    QCOMPARE(boxes.shown.size(), std::size_t{1});
    const MessageBoxRequest& box = boxes.shown[0];
    QCOMPARE(QByteArray::fromStdString(box.text), expected);
    // The caption is the application title set in initTestCase, not the form's caption "small".
    QCOMPARE(box.caption, Text("Tolmaro"));
    QVERIFY(box.icon == MessageIcon::kStop);
    // The owner is the form whose button threw, so the box is parented to that window.
    QCOMPARE(box.owner, static_cast<Form*>(form.get()));
    // The window stays usable: the next click runs afresh.
    int runs = 0;
    // A fresh handler, this time fired by a real mouse click on the QPushButton named "button".
    // The click goes through Qt's event path rather than Click(), showing the widget still
    // delivers clicks after the failure.
    form->button->OnClick = [&runs](Object*) { ++runs; };
    QTest::mouseClick(form->impl().widget->findChild<QPushButton*>("button"), Qt::LeftButton);
    QCOMPARE(runs, 1);
  }

  // The layout puts the caption, the text and the button row between dashed rules, and every line
  // ends in CR LF. The text passed in is copied as it stands, with no period rule applied here.
  void ClipboardTextOfABox() {
    QCOMPARE(QByteArray::fromStdString(MessageBoxClipboardText("Tolmaro", "Not Found.")),
             QByteArray("---------------------------\r\nTolmaro\r\n"
                        "---------------------------\r\nNot Found.\r\n"
                        "---------------------------\r\nOK   \r\n"
                        "---------------------------\r\n"));
  }

  // The real box: owner-less (as the start-up report uses it), Ctrl+C copies, OK closes.
  void RealBoxCopiesWithCtrlC() {
    // Cleared so that a stale clipboard cannot satisfy the comparison at 196.
    QGuiApplication::clipboard()->clear();
    QString title, text, copied;
    // Both flags start at the value that fails the checks, so a callback that never ran cannot
    // pass.
    bool critical = false, had_parent = true;
    // ShowMessageBox blocks until the box closes. This zero-delay timer fires from inside the
    // box's own event loop: it reads the box, presses Ctrl+C, then clicks OK so ShowMessageBox can
    // return.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->text();
      critical = box->icon() == QMessageBox::Critical;
      had_parent = box->parentWidget() != nullptr;
      QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
      copied = QGuiApplication::clipboard()->text();
      box->button(QMessageBox::Ok)->click();
    });
    // "Ошибка 1" in Windows-1251; the text keeps its CR LF for the clipboard.
    ShowMessageBox(
        {nullptr, "Application Error", "\xCE\xF8\xE8\xE1\xEA\xE0 1\r\nx.", MessageIcon::kStop});
    QCOMPARE(title, QStringLiteral("Application Error"));
    // In the widget, the CR LF of the program's text shows as a single LF; the clipboard at 196
    // has CR LF again.
    QCOMPARE(text, U("Ошибка 1\nx."));
    QVERIFY(critical);
    QVERIFY(!had_parent);
    QCOMPARE(copied, U("---------------------------\r\nApplication Error\r\n"
                       "---------------------------\r\nОшибка 1\r\nx.\r\n"
                       "---------------------------\r\nOK   \r\n"
                       "---------------------------\r\n"));
  }

  // Text set through the framework shows as Unicode, and text typed into the widget comes
  // back as Windows-1251 with CR LF; what the code page cannot hold becomes "?".
  void TextAtTheWidgetBoundary_data() {
    QTest::addColumn<QByteArray>("text");  // Windows-1251 as the program holds it
    QTest::addColumn<QString>("shown");    // what the widget holds
    QTest::addColumn<QByteArray>("back");  // GetText() after SetText()
    QTest::newRow("Cyrillic with CR LF") << QByteArray("\xF2\xF3\xF2\r\n\xA8\xB8") << U("тут\nЁё")
                                         << QByteArray("\xF2\xF3\xF2\r\n\xA8\xB8");
    QTest::newRow("line break at the end")
        << QByteArray("a\r\n") << U("a\n") << QByteArray("a\r\n");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << U("\n\n") << QByteArray("\r\n\r\n");
    QTest::newRow("no-break space kept") << QByteArray(
                                                "a\xA0"
                                                "b")
                                         << U("a\u00A0b")
                                         << QByteArray(
                                                "a\xA0"
                                                "b");
    QTest::newRow("euro and quotes")
        << QByteArray("\x88\x93\x94") << U("€“”") << QByteArray("\x88\x93\x94");
    // The byte 0x98 shows as the control character U+0098 and comes back as 0x98, so it survives
    // the round trip.
    QTest::newRow("0x98 round trip")
        << QByteArray("\x98") << QString(QChar(0x98)) << QByteArray("\x98");
  }
  void TextAtTheWidgetBoundary() {
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    QFETCH(QByteArray, back);
    SmallForm form;
    form.memo->SetText(text.toStdString());
    // The document's own characters (toPlainText() would turn a no-break space into a blank).
    QCOMPARE(EditOf(form, "memo")->document()->toRawText().replace(QChar(0x2029), u'\n'), shown);
    QCOMPARE(QByteArray::fromStdString(form.memo->GetText()), back);
  }

  // setPlainText bypasses the framework, as typing would. The emoji is two UTF-16 units yet
  // becomes one '?', as "x?" shows, and the Cyrillic letter maps to byte 0xE6.
  void UnicodeOutsideTheCodePageBecomesQuestionMarks() {
    SmallForm form;
    EditOf(form, "memo")->setPlainText(U("日本\nx😀ж"));
    QCOMPARE(QByteArray::fromStdString(form.memo->GetText()), QByteArray("??\r\nx?\xE6"));
    // The combo box's text is reached through its child QLineEdit; the ASCII part "zh-CN " is
    // unchanged.
    form.list->impl().widget->findChild<QLineEdit*>()->setText(U("zh-CN 中"));
    QCOMPARE(QByteArray::fromStdString(form.list->GetText()), QByteArray("zh-CN ?"));
  }

  void AppendLine_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("after");
    // Every result ends in CR LF. Text lacking a final break gets one first, so "a" plus "b" gives
    // "a\r\nb\r\n".
    QTest::newRow("empty box") << QByteArray("") << QByteArray("Hello") << QByteArray("Hello\r\n");
    QTest::newRow("empty line into empty box")
        << QByteArray("") << QByteArray("") << QByteArray("\r\n");
    QTest::newRow("after a line break")
        << QByteArray("a\r\n") << QByteArray("b") << QByteArray("a\r\nb\r\n");
    QTest::newRow("text without a final break")
        << QByteArray("a") << QByteArray("b") << QByteArray("a\r\nb\r\n");
  }
  void AppendLine() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, after);
    SmallForm form;
    form.memo->SetText(before.toStdString());
    form.memo->AppendLine(line.toStdString());
    QCOMPARE(QByteArray::fromStdString(form.memo->GetText()), after);
    // Offsets count the program's bytes, CR LF as two: "a\r\nb\r\n" is 6 bytes, so the caret sits
    // at 6.
    QCOMPARE(form.memo->SelStart(), after.size());  // the caret behind the last line break
    QCOMPARE(form.memo->SelLength(), 0);
  }

  // In the program's text "ab\r\n" takes 4 bytes, so offset 4 starts "cd", although the widget's
  // LF-only text puts "cd" at 3. Offset 8 is the end of the 8-byte text.
  void SelectionCountsLineBreaksAsTwo() {
    SmallForm form;
    form.memo->SetText("ab\r\ncd\r\n");
    form.memo->SetSelection(4, 2);  // "cd"
    QCOMPARE(EditOf(form, "memo")->textCursor().selectedText(), QStringLiteral("cd"));
    QCOMPARE(form.memo->SelStart(), 4);
    QCOMPARE(form.memo->SelLength(), 2);
    form.memo->SetSelection(8, 0);
    QCOMPARE(form.memo->SelStart(), 8);
  }

  // Which keys give the box's character event which character.
  void KeysAndTheirCharacters_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("chars");  // empty: no character event
    // Kept as int because the modifiers column is int; the test converts it back with
    // Qt::KeyboardModifiers.
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("letter") << int(Qt::Key_A) << none << U("a") << QByteArray("a");
    QTest::newRow("Cyrillic letter")
        << int(Qt::Key_unknown) << none << U("ж") << QByteArray("\xE6");
    QTest::newRow("outside the code page")
        << int(Qt::Key_unknown) << none << U("中") << QByteArray("?");
    QTest::newRow("digit") << int(Qt::Key_5) << none << U("5") << QByteArray("5");
    QTest::newRow("space") << int(Qt::Key_Space) << none << U(" ") << QByteArray(" ");
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << U("\r") << QByteArray("\r");
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << none << U("\r") << QByteArray("\r");
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << shift << U("\r") << QByteArray("\r");
    // Ctrl+Enter yields LF, while plain and Shift+Enter yield CR.
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << ctrl << U("\r") << QByteArray("\n");
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << U("\b") << QByteArray("\b");
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << U("\x16") << QByteArray("\x16");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << U("\x1b") << QByteArray("\x1b");
    QTest::newRow("arrow") << int(Qt::Key_Left) << none << QString() << QByteArray();
    QTest::newRow("Home") << int(Qt::Key_Home) << none << QString() << QByteArray();
    // Delete carries text 0x7F but raises no character event, nor does Alt+letter (305) despite
    // its text.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << U("\x7f") << QByteArray();
    QTest::newRow("F5") << int(Qt::Key_F5) << none << QString() << QByteArray();
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << shift << QString() << QByteArray();
    QTest::newRow("Alt+letter") << int(Qt::Key_X) << int(Qt::AltModifier) << U("x") << QByteArray();
  }
  void KeysAndTheirCharacters() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, chars);
    auto form = ShownForm();
    QVERIFY(form);
    form->memo->SetText("");
    form->memo->SetFocus();
    QByteArray seen;
    form->memo->OnKeyPress = [&seen](Object*, char& key_char) {
      seen.append(key_char);
      key_char = 0;  // the box ignores it, so only the event is observed
    };
    // The event is built directly instead of using QTest::keyClick, so the widget receives exactly
    // the row's key, modifiers and text. This includes non-ASCII text under Key_unknown, which no
    // key code produces.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(EditOf(*form, "memo"), &press);
    QCOMPARE(seen, chars);
    // The handler swallowed every character, and keys without one write nothing either.
    QCOMPARE(QByteArray::fromStdString(form->memo->GetText()), QByteArray());
  }

  // Tab gives no character: it moves the focus along the tab order.
  void TabMovesTheFocus() {
    auto form = ShownForm();
    QVERIFY(form);
    int events = 0;
    form->memo->OnKeyPress = [&events](Object*, char&) { ++events; };
    form->memo->SetFocus();
    QTest::keyClick(EditOf(*form, "memo"), Qt::Key_Tab);
    // Tab raises no character event, and ActiveControl follows the focus to the button.
    QCOMPARE(events, 0);
    QVERIFY(form->button->Focused());
    QCOMPARE(form->ActiveControl(), static_cast<Control*>(form->button));
  }

  // What the box does with the character its event leaves.
  void TheBoxAppliesTheCharacterLeft_data() {
    QTest::addColumn<QByteArray>("start");  // text before
    QTest::addColumn<int>("sel_start");
    QTest::addColumn<int>("sel_length");
    QTest::addColumn<int>("typed");  // the key typed
    QTest::addColumn<QString>("typed_text");
    // 0 swallows the character, and any other value replaces it.
    QTest::addColumn<int>("replacement");  // what the handler sets the key to; -1: keep
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("letter kept") << QByteArray("ab") << 1 << 0 << int(Qt::Key_X) << U("x") << -1
                                 << QByteArray("axb");
    QTest::newRow("letter replaced")
        << QByteArray("ab") << 2 << 0 << int(Qt::Key_X) << U("x") << 0xFF << QByteArray("ab\xFF");
    QTest::newRow("letter swallowed")
        << QByteArray("ab") << 2 << 0 << int(Qt::Key_X) << U("x") << 0 << QByteArray("ab");
    QTest::newRow("Enter inserts CR LF") << QByteArray("ab") << 1 << 0 << int(Qt::Key_Return)
                                         << U("\r") << -1 << QByteArray("a\r\nb");
    // The event is sent without Ctrl, and the handler turns its CR into LF (10); the box still
    // inserts CR LF, just as for CR.
    QTest::newRow("Ctrl+Enter inserts CR LF too")
        << QByteArray("ab") << 2 << 0 << int(Qt::Key_Return) << U("\r") << 10
        << QByteArray("ab\r\n");
    // Offset 3 is just after CR LF, and one Backspace removes both bytes.
    QTest::newRow("Backspace takes the line break")
        << QByteArray("a\r\nb") << 3 << 0 << int(Qt::Key_Backspace) << U("\b") << -1
        << QByteArray("ab");
    QTest::newRow("Backspace takes the selection")
        << QByteArray("abcd") << 1 << 2 << int(Qt::Key_Backspace) << U("\b") << -1
        << QByteArray("ad");
    QTest::newRow("Backspace at the start does nothing")
        << QByteArray("ab") << 0 << 0 << int(Qt::Key_Backspace) << U("\b") << -1
        << QByteArray("ab");
    QTest::newRow("letter replaces the selection")
        << QByteArray("abcd") << 1 << 2 << int(Qt::Key_X) << U("x") << -1 << QByteArray("axd");
  }
  void TheBoxAppliesTheCharacterLeft() {
    QFETCH(QByteArray, start);
    QFETCH(int, sel_start);
    QFETCH(int, sel_length);
    QFETCH(int, typed);
    QFETCH(QString, typed_text);
    QFETCH(int, replacement);
    QFETCH(QByteArray, after);
    auto form = ShownForm();
    QVERIFY(form);
    form->memo->SetText(start.toStdString());
    form->memo->SetFocus();
    form->memo->SetSelection(sel_start, sel_length);
    form->memo->OnKeyPress = [replacement](Object*, char& key) {
      if (replacement >= 0) key = static_cast<char>(replacement);
    };
    // Modifiers are always none here; the rows vary only the key, its text and the handler's
    // replacement.
    QKeyEvent press(QEvent::KeyPress, typed, Qt::NoModifier, typed_text);
    QApplication::sendEvent(EditOf(*form, "memo"), &press);
    QCOMPARE(QByteArray::fromStdString(form->memo->GetText()), after);
  }

  // A character delivered by program code takes the whole road: key preview, the box's event
  // (which sees it and may deliver more), then the box's own handling.
  void PerformCharTakesTheOrdinaryRoad() {
    // No shown form is needed: PerformChar goes through the framework rather than Qt focus. With
    // the caret at 4, after "ab\r\n", the form sees Backspace first (F), then the memo (M), and
    // then the box removes the CR LF, leaving "ab".
    SmallForm form;
    form.memo->SetText("ab\r\n");
    form.memo->SetSelection(4, 0);
    QByteArray road;
    form.SetKeyPreview(true);
    form.OnKeyPress = [&road](Object* sender, char& key) {
      // QVERIFY inside the lambda returns from the lambda only, but still records a failure for
      // the test.
      QVERIFY(dynamic_cast<Form*>(sender) != nullptr);
      road.append('F').append(key);
    };
    form.memo->OnKeyPress = [&road, &form](Object* sender, char& key) {
      QCOMPARE(sender, static_cast<Object*>(form.memo));
      road.append('M').append(key);
    };
    form.memo->PerformChar('\b');
    QCOMPARE(road, QByteArray("F\bM\b"));
    QCOMPARE(QByteArray::fromStdString(form.memo->GetText()), QByteArray("ab"));
  }

  // A failure in the character event is reported, and the character is not applied.
  void FailingCharacterEventIsReportedAndDropsTheCharacter() {
    auto form = ShownForm();
    QVERIFY(form);
    RecordingBoxes boxes;
    ScopedMessageBoxHandler scoped(&boxes);
    form->memo->SetText("ab");
    form->memo->SetFocus();
    form->memo->SetSelection(2, 0);
    form->memo->OnKeyPress = [](Object*, char&) { throw Exception("Connection refused"); };
    // QTest::keyClick sends press and release to the widget. The throw stops the CR LF from being
    // inserted, and the report text gets its period by the rule of PeriodRule.
    QTest::keyClick(EditOf(*form, "memo"), Qt::Key_Return);
    QCOMPARE(QByteArray::fromStdString(form->memo->GetText()), QByteArray("ab"));
    QCOMPARE(boxes.shown.size(), std::size_t{1});
    QCOMPARE(boxes.shown[0].text, Text("Connection refused."));
  }

  // The activation event comes when the focus first enters the form; a box of the program
  // closing, or another window handing the focus back, raises it no more.
  void ActivationComesOnce() {
    SmallForm form;
    int activations = 0;
    form.OnActivate = [&activations](Object*) { ++activations; };
    form.Show();
    form.impl().widget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.impl().widget));
    // QTRY_COMPARE keeps processing events until the count matches, since activation can arrive
    // after the window becomes active.
    QTRY_COMPARE(activations, 1);

    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->button(QMessageBox::Ok)->click();
      }
    });
    // The zero-delay timer closes the box from within its loop. The box is owned by the form, and
    // the focus returning to the form afterwards must not count as a new activation.
    ShowMessageBox({&form, "Tolmaro", "x.", MessageIcon::kStop});
    form.impl().widget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.impl().widget));

    // A plain QWidget outside the framework takes the focus and hands it back, which is the second
    // case the comment above names.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form.impl().widget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.impl().widget));
    QCOMPARE(activations, 1);
    // The form is still the application's active form after both returns.
    QCOMPARE(app_->ActiveForm(), static_cast<Form*>(&form));
  }

  // The first form created is the main form; it carries the title for the task-bar entry, and
  // closing it ends the message loop with exit code 0. (Last: it leaves a main form behind.)
  void MainFormTitleAndLoop() {
    SmallForm* first = nullptr;
    SmallForm* second = nullptr;
    // CreateForm fills in the pointer. The first form created becomes MainForm, so `second` is an
    // ordinary form.
    app_->CreateForm(first);
    app_->CreateForm(second);
    QCOMPARE(app_->MainForm(), static_cast<Form*>(first));
    QCOMPARE(first->impl().widget->windowIconText(), QStringLiteral("Tolmaro"));
    app_->SetTitle("\xD2\xEE\xEB");  // "Тол" in Windows-1251
    QCOMPARE(first->impl().widget->windowIconText(), U("Тол"));
    QCOMPARE(QCoreApplication::applicationName(), U("Тол"));
    // SetTitle changes only the icon text and the application name; the form's caption "small" is
    // unchanged.
    QCOMPARE(first->impl().widget->windowTitle(), QStringLiteral("small"));  // caption kept
    // Restored so the title matches what initTestCase set.
    app_->SetTitle("Tolmaro");

    // Both zero-delay timers are queued before Run starts. Closing `second`, which is not the main
    // form, must not end the loop; closing `first` 50 ms later ends Run with 0.
    QTimer::singleShot(0, [second] { second->Close(); });  // not the main form: goes on
    QTimer::singleShot(50, [first] { first->Close(); });
    int exit_code = -1;
    QTimer::singleShot(0, [&] { exit_code = app_->Run(); });
    // The QTRY macro processes events, which fires the timer that starts Run. It waits up to 10
    // seconds for exit_code to become 0.
    QTRY_COMPARE_WITH_TIMEOUT(exit_code, 0, 10000);
  }
};

// QTEST_MAIN supplies main(), which runs GuiTest's slots, feeding each _data slot's rows to the
// slot of the same name.
QTEST_MAIN(GuiTest)
#include "gui_test.moc"
