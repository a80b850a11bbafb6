// The main window on the Qt backend, on the offscreen platform: what the Qt widgets behind it
// hold beyond the framework's API (window flags, the font of every control, the list and
// button settings), and the choice of the XKB group of the Russian layout. Widgets are found by
// their object names.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "gui/application.h"
#include "gui/qt/widgets.h"
#include "platform/x11/keyboard_x11.h"
#include "tests/ui/ui_test_support.h"
#include "ui/unit1.h"

using namespace tolmaro;

namespace {

// Turns UTF-8 literals into QString, so the Cyrillic expectations compare with the widgets'
// Unicode text.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Searches the descendants of the form's Qt widget for a W with this object name; findChild gives
// null when none matches.
template <class W>
W* Find(TForm1& form, const char* name) {
  return form.impl().widget->findChild<W*>(name);
}

}  // namespace

// QtTest runs each private slot as a test, with initTestCase first and cleanupTestCase last; a
// slot ending in _data supplies the rows of the slot with the same name.
class Unit1QtTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<gui::Application> app_;
  // argc_ and argv_ live as members because QApplication keeps referring to them, so they must
  // outlive app_.
  int argc_ = 1;
  char arg0_[16] = "test_ui";
  char* argv_[2] = {arg0_, nullptr};

 private slots:
  // One application serves the whole run and is made before any TForm1, since Qt widgets cannot
  // exist without it.
  void initTestCase() { app_ = std::make_unique<gui::Application>(argc_, argv_); }
  void cleanupTestCase() { app_.reset(); }

  void WindowWidgets() {
    TForm1 form;
    QWidget* window = form.impl().widget;
    QCOMPARE(window->objectName(), QStringLiteral("Form1"));
    QCOMPARE(window->windowTitle(), QStringLiteral("  kelvo_Google Translate API"));
    QCOMPARE(window->size(), QSize(341, 269));
    QCOMPARE(window->minimumSize(), window->maximumSize());  // not resizable
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Opacity is a fraction; scaled by 255 and rounded, it gives back the alpha of 245 that the
    // framework reports.
    QCOMPARE(qRound(window->windowOpacity() * 255), 245);
    QCOMPARE(window->font().pixelSize(), 11);
    QCOMPARE(window->font().family(), QStringLiteral("Tahoma"));
    // Every control uses the window's font.
    QCOMPARE(Find<QPushButton>(form, "Button2")->font().pixelSize(), 11);
  }

  void ControlWidgets() {
    TForm1 form;
    // The Qt box holds a bare line feed where the framework's text ends in CR LF.
    QCOMPARE(Find<QPlainTextEdit>(form, "Memo1")->toPlainText(), U("тут результат перевода...\n"));
    QCOMPARE(Find<QPlainTextEdit>(form, "Memo2")->toPlainText(),
             U("тут исходный текст для перевода...\n"));
    QCOMPARE(Find<QPlainTextEdit>(form, "Memo2")->toolTip(), U("Поддержка двойного ENTER-а"));
    QCOMPARE(Find<QPlainTextEdit>(form, "Memo1")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(Find<QPushButton>(form, "Button2")->text(), U("перевести"));
    QVERIFY(!Find<QPushButton>(form, "Button2")->isDefault());
    QVERIFY(!Find<QPushButton>(form, "Button2")->autoDefault());
    QCOMPARE(Find<QLabel>(form, "Label1")->text(), QStringLiteral(">"));
    QCOMPARE(Find<QLabel>(form, "Label1")->pos(), QPoint(271, 222));
    auto* check = Find<QCheckBox>(form, "ch");
    // The check box is 153 wide, or as wide as its caption needs where the font is wider.
    QCOMPARE(check->pos(), QPoint(8, 246));
    QCOMPARE(check->height(), 17);
    QCOMPARE(check->width(), std::max(153, check->sizeHint().width()));
    QCOMPARE(check->text(), U("воспроизводить перевод"));
    QVERIFY(check->isChecked());
    QVERIFY(!check->isTristate());
    QCOMPARE(Find<QComboBox>(form, "mylang")->currentText(), QStringLiteral("ru"));
    QCOMPARE(Find<QComboBox>(form, "tolang")->currentText(), QStringLiteral("en"));
    QCOMPARE(Find<QComboBox>(form, "mylang")->currentIndex(), 0);  // the list opens at the item
    QCOMPARE(Find<QComboBox>(form, "tolang")->currentIndex(), 1);
    // NoInsert keeps typed text out of the items, although both lists are editable.
    for (const char* name : {"mylang", "tolang"}) {
      auto* box = Find<QComboBox>(form, name);
      QCOMPARE(box->count(), 64);
      QVERIFY(box->isEditable());
      QCOMPARE(box->maxVisibleItems(), 8);
      QCOMPARE(box->insertPolicy(), QComboBox::NoInsert);
    }
  }

  // The shortcut translates without pressing the button.
  void DoubleEnterLeavesTheButtonUp() {
    test::ScriptedServer server(test::GoodRun("Hello"));
    test::RunServicesScope run(server);
    TForm1 form;
    form.Memo2->SetText("ab");
    form.Memo2->SetSelection(2, 0);
    // Two carriage returns sent straight to the box act as two quick Enters, inside the window of
    // the real timer that is killed below.
    form.Memo2->PerformChar('\r');
    form.Memo2->PerformChar('\r');
    QCOMPARE(QByteArray::fromStdString(form.Memo1->GetText()), QByteArray("Hello\r\n"));
    QVERIFY(!Find<QPushButton>(form, "Button2")->isDown());
    // EnterTimerId and EnterPending are globals, so the timer is killed and the flag cleared for
    // the test functions that follow.
    platform::SystemTimers().KillEvent(EnterTimerId);
    EnterPending = false;
  }

  // Choosing the XKB group of the Russian layout from what the session's keymap names.
  void RussianGroupOfTheKeymap_data() {
    // A row holds the keymap's layout names as one comma-separated string, its group names, and
    // the expected group index, with -1 for none.
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<int>("group");
    QTest::newRow("second layout") << "us,ru" << QStringList{"English (US)", "Russian"} << 1;
    QTest::newRow("with a variant") << "de,ru(phonetic)" << QStringList{} << 1;
    QTest::newRow("first layout") << "ru,us" << QStringList{} << 0;
    QTest::newRow("none Russian") << "us,de" << QStringList{"English (US)", "German"} << -1;
    // Whole names are compared: "rus" does not match, while "ru(phonetic)" above does, its variant
    // aside.
    QTest::newRow("not Russian though it begins so") << "rus" << QStringList{} << -1;
    // With no layout names, the group names are searched instead; "Russian (phonetic)" is the
    // second, index 1.
    QTest::newRow("rules names missing: group names")
        << "" << QStringList{"English (US)", "Russian (phonetic)"} << 1;
    QTest::newRow("no keymap at all") << "" << QStringList{} << -1;
  }
  void RussianGroupOfTheKeymap() {
    QFETCH(QString, layouts);
    QFETCH(QStringList, groups);
    QFETCH(int, group);
    std::vector<std::string> layout_list, group_list;
    // An empty string is skipped, since QString::split would give one empty name rather than none.
    if (!layouts.isEmpty()) {
      for (const QString& l : layouts.split(',')) layout_list.push_back(l.toStdString());
    }
    for (const QString& g : groups) group_list.push_back(g.toStdString());
    QCOMPARE(platform::x11::GroupOfLayout(platform::x11::XkbLayoutOf(platform::kRussianLayout),
                                          layout_list, group_list),
             group);
  }
};

// QTEST_MAIN supplies main; the moc file included last gives the Q_OBJECT class declared in this
// .cc its meta-object code.
QTEST_MAIN(Unit1QtTest)
#include "unit1_qt_test.moc"
