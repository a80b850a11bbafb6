// The Qt backend of the window framework, on the offscreen platform: what the widgets behind the
// forms hold (Windows-1251 text at the widget boundary, tool tips, the task-bar name), the key
// events of X11 that only Qt sees, and the real box's Ctrl+C. The behaviour both backends share
// is tested through the framework's API in behaviour_test.cc.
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

class RecordingBoxes : public MessageBoxHandler {
 public:
  void Show(const MessageBoxRequest& request) override { shown.push_back(request); }
  std::vector<MessageBoxRequest> shown;
};

// A form with one text box, one button and one list.
class SmallForm : public Form {
 public:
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
  Memo* memo;
  Button* button;
  ComboBox* list;
};

QPlainTextEdit* EditOf(Form& form, const char* name) {
  return form.impl().widget->findChild<QPlainTextEdit*>(name);
}

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

class GuiTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Application> app_;
  int argc_ = 1;
  char arg0_[16] = "test_gui";
  char* argv_[2] = {arg0_, nullptr};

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
    app_->SetTitle("Tolmaro");
  }
  void cleanupTestCase() { app_.reset(); }

  // The real box: owner-less (as the start-up report uses it), Ctrl+C copies, OK closes.
  void RealBoxCopiesWithCtrlC() {
    QGuiApplication::clipboard()->clear();
    QString title, text, copied;
    bool critical = false, had_parent = true;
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

  void UnicodeOutsideTheCodePageBecomesQuestionMarks() {
    SmallForm form;
    EditOf(form, "memo")->setPlainText(U("日本\nx😀ж"));
    QCOMPARE(QByteArray::fromStdString(form.memo->GetText()), QByteArray("??\r\nx?\xE6"));
    form.list->impl().widget->findChild<QLineEdit*>()->setText(U("zh-CN 中"));
    QCOMPARE(QByteArray::fromStdString(form.list->GetText()), QByteArray("zh-CN ?"));
  }

  // Which X11 key events give the box's character event which character (the keys every
  // keyboard has are in behaviour_test.cc).
  void KeysAndTheirCharacters_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("chars");  // empty: no character event
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("Cyrillic letter")
        << int(Qt::Key_unknown) << none << U("ж") << QByteArray("\xE6");
    QTest::newRow("outside the code page")
        << int(Qt::Key_unknown) << none << U("中") << QByteArray("?");
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << none << U("\r") << QByteArray("\r");
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << shift << QString() << QByteArray();
    QTest::newRow("Alt+Shift+letter")
        << int(Qt::Key_X) << int(Qt::AltModifier | Qt::ShiftModifier) << U("X") << QByteArray();
    QTest::newRow("Ctrl+bracket") << int(Qt::Key_BracketLeft) << ctrl << U("\x1b")
                                  << QByteArray("\x1b");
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
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(EditOf(*form, "memo"), &press);
    QCOMPARE(seen, chars);
    // The handler swallowed every character, and keys without one write nothing either.
    QCOMPARE(QByteArray::fromStdString(form->memo->GetText()), QByteArray());
  }

  // A hint is the widget's tool tip while the form shows hints, and none otherwise.
  void HintsAreToolTips() {
    SmallForm form;
    auto* edit = EditOf(form, "memo");
    form.memo->SetHint("\xCF\xEE");  // "По" in Windows-1251
    QCOMPARE(edit->toolTip(), QString());
    form.SetShowHint(true);
    QCOMPARE(edit->toolTip(), U("По"));
    form.SetShowHint(false);
    QCOMPARE(edit->toolTip(), QString());
    QCOMPARE(form.memo->Hint(), Text("\xCF\xEE"));
  }

  // The main form carries the title for the task-bar entry. (Last: it leaves a main form
  // behind.)
  void MainFormCarriesTheTitle() {
    SmallForm* first = nullptr;
    SmallForm* second = nullptr;
    app_->CreateForm(first);
    app_->CreateForm(second);
    QCOMPARE(app_->MainForm(), static_cast<Form*>(first));
    QCOMPARE(first->impl().widget->windowIconText(), QStringLiteral("Tolmaro"));
    app_->SetTitle("\xD2\xEE\xEB");  // "Тол" in Windows-1251
    QCOMPARE(first->impl().widget->windowIconText(), U("Тол"));
    QCOMPARE(QCoreApplication::applicationName(), U("Тол"));
    QCOMPARE(first->impl().widget->windowTitle(), QStringLiteral("small"));  // caption kept
    app_->SetTitle("Tolmaro");
  }
};

QTEST_MAIN(GuiTest)
#include "qt_widgets_test.moc"
