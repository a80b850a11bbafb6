// The double-Enter shortcut of the source box, typed through the box's key events. Most cases
// use a timer service the test fires by hand; a few use the real one with wide margins.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <set>

#include "gui/application.h"
#include "gui/qt/widgets.h"
#include "platform/cp1251.h"
#include "tests/ui/ui_test_support.h"
#include "ui/unit1.h"

using namespace tolmaro;
using namespace tolmaro::test;

namespace {

// Timers that fire only when the test says so.
class ManualTimers : public platform::TimerService {
 public:
  platform::TimerId SetEvent(std::uint32_t delay_ms, std::uint32_t,
                             platform::TimerCallback callback, std::uintptr_t,
                             platform::TimerKind kind) override {
    ++registrations;
    if (refuse) return 0;
    last_delay = delay_ms;
    last_kind = kind;
    callback_ = callback;
    registered.insert(++next_id_);
    return next_id_;
  }
  void KillEvent(platform::TimerId id) override { registered.erase(id); }

  // Every registered timer fires once (on this thread; the callback only writes the flag).
  void FireAll() {
    for (platform::TimerId id : std::set<platform::TimerId>(registered)) callback_(id, 0, 0, 0, 0);
  }

  bool refuse = false;
  int registrations = 0;
  std::uint32_t last_delay = 0;
  platform::TimerKind last_kind = platform::TimerKind::kOneShot;
  std::set<platform::TimerId> registered;

 private:
  platform::TimerCallback callback_ = nullptr;
  platform::TimerId next_id_ = 0;
};

QByteArray Bytes(const Text& text) {
  return QByteArray::fromStdString(text);
}

}  // namespace

class DoubleEnterTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<gui::Application> app_;
  int argc_ = 1;
  char arg0_[16] = "test_ui";
  char* argv_[2] = {arg0_, nullptr};
  RecordingKeyboard keyboard_;
  ManualTimers manual_;
  Unit1Services saved_;

  std::unique_ptr<TForm1> ShownWindow(const char* source, int caret) {
    auto form = std::make_unique<TForm1>();
    form->Show();
    form->impl().widget->activateWindow();
    if (!QTest::qWaitForWindowActive(form->impl().widget)) return nullptr;
    form->Memo2->SetText(source);
    form->Memo2->SetFocus();
    form->Memo2->SetSelection(caret, 0);
    return form;
  }

  QPlainTextEdit* SourceBox(TForm1& form) {
    return form.impl().widget->findChild<QPlainTextEdit*>("Memo2");
  }

  // Types the events of `script` into the source box: E Enter, C Ctrl+Enter, x a letter,
  // A Alt+X, L the left arrow, S Shift+left, F every registered timer fires.
  void Play(TForm1& form, const QByteArray& script) {
    QPlainTextEdit* box = SourceBox(form);
    for (const char event : script) {
      switch (event) {
        case 'E':
          QTest::keyClick(box, Qt::Key_Return);
          break;
        case 'C':
          QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
          break;
        case 'x':
          QTest::keyClick(box, Qt::Key_X);
          break;
        case 'A':
          QTest::keyClick(box, Qt::Key_X, Qt::AltModifier);
          break;
        case 'L':
          QTest::keyClick(box, Qt::Key_Left);
          break;
        case 'S':
          QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
          break;
        case 'F':
          manual_.FireAll();
          break;
        default:
          QFAIL("unknown event in the script");
      }
    }
  }

 private slots:
  void initTestCase() {
    app_ = std::make_unique<gui::Application>(argc_, argv_);
    app_->SetTitle("Tolmaro");
    saved_ = Unit1Platform();
    Unit1Platform().keyboard = &keyboard_;
  }
  void cleanupTestCase() {
    Unit1Platform() = saved_;
    app_.reset();
  }
  void init() {
    manual_ = ManualTimers();
    Unit1Platform().timers = &manual_;
    EnterPending = false;
    EnterTimerId = 0;
  }

  void Shortcut_data() {
    QTest::addColumn<QByteArray>("source");  // the box's text, caret at its end
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("text");  // the box's text afterwards
    QTest::addColumn<bool>("translated");
    QTest::addColumn<bool>("pending");  // EnterPending afterwards
    QTest::newRow("Enter, Enter within the window: translated, text as before")
        << QByteArray("ab") << QByteArray("EE") << QByteArray("ab") << true << false;
    QTest::newRow("a single Enter opens the window")
        << QByteArray("ab") << QByteArray("E") << QByteArray("ab\r\n") << false << true;
    QTest::newRow("the window expired: two line breaks, a new window")
        << QByteArray("ab") << QByteArray("EFE") << QByteArray("ab\r\n\r\n") << false << true;
    QTest::newRow("a third Enter translates and takes back the second only")
        << QByteArray("ab") << QByteArray("EFEE") << QByteArray("ab\r\n") << true << false;
    QTest::newRow("a letter between closes the window")
        << QByteArray("ab") << QByteArray("ExE") << QByteArray("ab\r\nx\r\n") << false << true;
    QTest::newRow("Alt+letter between types nothing and leaves the window open")
        << QByteArray("ab") << QByteArray("EAE") << QByteArray("ab") << true << false;
    QTest::newRow("caret moved between: the character before it goes")
        << QByteArray("ab") << QByteArray("ELE") << QByteArray("a\r\n") << true << false;
    QTest::newRow("selection made between: the selection goes")
        << QByteArray("ab") << QByteArray("ESSE") << QByteArray("a") << true << false;
    QTest::newRow("Ctrl+Enter is another character and never translates")
        << QByteArray("ab") << QByteArray("ECE") << QByteArray("ab\r\n\r\n\r\n") << false << true;
    QTest::newRow("Ctrl+Enter twice")
        << QByteArray("ab") << QByteArray("CC") << QByteArray("ab\r\n\r\n") << false << false;
    QTest::newRow("held Enter: each repeat counts")
        << QByteArray("ab") << QByteArray("EEE") << QByteArray("ab\r\n") << true << true;
  }
  void Shortcut() {
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, text);
    QFETCH(bool, translated);
    QFETCH(bool, pending);
    ScriptedServer server(GoodRun("Hello"));
    RunServicesScope run(server);
    RecordingBoxes boxes;
    gui::ScopedMessageBoxHandler scoped(&boxes);
    auto form = ShownWindow(source.constData(), source.size());
    QVERIFY(form);
    Play(*form, script);
    QCOMPARE(Bytes(form->Memo2->GetText()), text);
    QCOMPARE(Bytes(form->Memo1->GetText()),
             translated ? QByteArray("Hello\r\n")
                        : Bytes(cp1251::FromUtf8("тут результат перевода...\r\n")));
    QCOMPARE(server.AcceptedCount(), translated ? std::size_t{2} : std::size_t{0});
    QCOMPARE(EnterPending.load(), pending);
    // An open window has exactly its timer registered; a closed one none.
    QCOMPARE(manual_.registered.size(), pending ? std::size_t{1} : std::size_t{0});
    if (manual_.registrations > 0) {
      QCOMPARE(manual_.last_delay, 500u);
      QVERIFY(manual_.last_kind == platform::TimerKind::kPeriodic);
    }
    QVERIFY(boxes.shown.empty());
    QVERIFY(form->Memo2->Focused());  // the shortcut leaves the focus in the source box
  }

  // The translated text is the box's text after the first line break was taken back.
  void TheRunGetsTheTextWithoutTheFirstLineBreak() {
    ScriptedServer server(GoodRun("Hello"));
    RunServicesScope run(server);
    auto form = ShownWindow("one\r\ntwo", 8);
    QVERIFY(form);
    Play(*form, "EE");
    QVERIFY(server.WaitForConnections(2));
    QCOMPARE(Bytes(FormFields(server.Requests()[0]).at("text")), QByteArray("one two"));
    QVERIFY(!Find(*form, "Button2")->isDown());
  }

  // A failing run on the second Enter: the first line break stays removed, no second one,
  // the flag clear, no timer left, the message reported.
  void FailingRunOnTheSecondEnter() {
    ScriptedServer server({Script::Answer("HTTP/1.0 503 Service Unavailable\r\n\r\n")});
    RunServicesScope run(server);
    RecordingBoxes boxes;
    gui::ScopedMessageBoxHandler scoped(&boxes);
    auto form = ShownWindow("ab", 2);
    QVERIFY(form);
    Play(*form, "EE");
    QCOMPARE(Bytes(form->Memo2->GetText()), QByteArray("ab"));
    QCOMPARE(Bytes(form->Memo1->GetText()), QByteArray(""));
    QVERIFY(!EnterPending);
    QVERIFY(manual_.registered.empty());
    QCOMPARE(boxes.shown.size(), std::size_t{1});
    QCOMPARE(Bytes(boxes.shown[0].text), QByteArray("HTTP/1.0 503 Service Unavailable."));
    // The next Enter starts afresh as a first Enter.
    Play(*form, "E");
    QCOMPARE(Bytes(form->Memo2->GetText()), QByteArray("ab\r\n"));
    QVERIFY(EnterPending);
  }

  // No timer can be registered: the window is not opened, so Enter stays a plain line break
  // however the next one comes.
  void NoTimerNoWindow() {
    manual_.refuse = true;
    ScriptedServer server(GoodRun("Hello"));
    RunServicesScope run(server);
    auto form = ShownWindow("ab", 2);
    QVERIFY(form);
    Play(*form, "EE");
    QCOMPARE(Bytes(form->Memo2->GetText()), QByteArray("ab\r\n\r\n"));
    QCOMPARE(server.AcceptedCount(), std::size_t{0});
    QVERIFY(!EnterPending);
    QCOMPARE(EnterTimerId, platform::TimerId{0});
    QCOMPARE(manual_.registrations, 2);
  }

  // Enter elsewhere has its usual effect.
  void EnterInTheOutputBoxIsALineBreak() {
    ScriptedServer server(GoodRun("Hello"));
    RunServicesScope run(server);
    auto form = ShownWindow("ab", 2);
    QVERIFY(form);
    form->Memo1->SetText("r");
    form->Memo1->SetFocus();
    form->Memo1->SetSelection(1, 0);
    auto* output = form->impl().widget->findChild<QPlainTextEdit*>("Memo1");
    QTest::keyClick(output, Qt::Key_Return);
    QTest::keyClick(output, Qt::Key_Return);
    QCOMPARE(Bytes(form->Memo1->GetText()), QByteArray("r\r\n\r\n"));
    QCOMPARE(server.AcceptedCount(), std::size_t{0});
    QVERIFY(!EnterPending);
  }

  // The real timer: two quick Enters translate; after the window has expired by itself (the
  // flag cleared on the timer thread) the next Enter is a first one again.
  void RealTimer() {
    Unit1Platform().timers = &platform::SystemTimers();
    ScriptedServer server(GoodRun("Hello"));
    RunServicesScope run(server);
    auto form = ShownWindow("ab", 2);
    QVERIFY(form);
    Play(*form, "EE");
    QCOMPARE(Bytes(form->Memo2->GetText()), QByteArray("ab"));
    QCOMPARE(Bytes(form->Memo1->GetText()), QByteArray("Hello\r\n"));

    Play(*form, "E");
    QVERIFY(EnterPending);
    QTRY_VERIFY_WITH_TIMEOUT(!EnterPending, 10000);  // the window closes by itself
    Play(*form, "E");
    QCOMPARE(Bytes(form->Memo2->GetText()), QByteArray("ab\r\n\r\n"));
    QCOMPARE(server.AcceptedCount(), std::size_t{2});  // still the one run
    platform::SystemTimers().KillEvent(EnterTimerId);
  }

 private:
  QPushButton* Find(TForm1& form, const char* name) {
    return form.impl().widget->findChild<QPushButton*>(name);
  }
};

QTEST_MAIN(DoubleEnterTest)
#include "double_enter_test.moc"
