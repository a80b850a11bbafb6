// The main window, TForm1, on the offscreen platform: its first state, the translate command
// against a scripted service on loopback, focus and keyboard layout on the first activation.
// Widgets are found by their object names.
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
#include "platform/cp1251.h"
#include "platform/x11/keyboard_x11.h"
#include "tests/ui/ui_test_support.h"
#include "ui/unit1.h"

using namespace tolmaro;
using namespace tolmaro::test;

namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}
Text W(const char* utf8) {
  return cp1251::FromUtf8(utf8);
}

template <class W>
W* Find(TForm1& form, const char* name) {
  return form.impl().widget->findChild<W*>(name);
}

QByteArray Bytes(const Text& text) {
  return QByteArray::fromStdString(text);
}

}  // namespace

class Unit1Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<gui::Application> app_;
  int argc_ = 1;
  char arg0_[16] = "test_ui";
  char* argv_[2] = {arg0_, nullptr};
  RecordingKeyboard keyboard_;
  platform::KeyboardService* saved_keyboard_ = nullptr;

  // A window shown and activated, as the program shows it.
  std::unique_ptr<TForm1> ShownWindow() {
    auto form = std::make_unique<TForm1>();
    form->Show();
    form->impl().widget->activateWindow();
    if (!QTest::qWaitForWindowActive(form->impl().widget)) return nullptr;
    return form;
  }

 private slots:
  void initTestCase() {
    app_ = std::make_unique<gui::Application>(argc_, argv_);
    app_->SetTitle("Tolmaro");
    saved_keyboard_ = Unit1Platform().keyboard;
    Unit1Platform().keyboard = &keyboard_;
  }
  void cleanupTestCase() {
    Unit1Platform().keyboard = saved_keyboard_;
    app_.reset();
  }
  void init() { keyboard_.calls.clear(); }

  void WindowSettings() {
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
    QCOMPARE(qRound(window->windowOpacity() * 255), 245);
    QCOMPARE(window->font().pixelSize(), 11);
    QCOMPARE(window->font().family(), QStringLiteral("Tahoma"));
    QVERIFY(form.KeyPreview());
    QVERIFY(form.ShowHint());
    // Every control uses the window's font.
    QCOMPARE(Find<QPushButton>(form, "Button2")->font().pixelSize(), 11);
  }

  void ControlsInTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Memo1") << "Memo1" << QRect(8, 120, 323, 89);
    QTest::newRow("Memo2") << "Memo2" << QRect(8, 8, 323, 106);
    QTest::newRow("Button2") << "Button2" << QRect(8, 215, 209, 25);
    QTest::newRow("mylang") << "mylang" << QRect(223, 218, 42, 21);
    QTest::newRow("tolang") << "tolang" << QRect(285, 217, 44, 21);
  }
  void ControlsInTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    TForm1 form;
    QWidget* widget = form.impl().widget->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->geometry(), geometry);
  }

  void FirstContent() {
    TForm1 form;
    // The fields in their order of declaration.
    QCOMPARE(form.Memo1->Name(), Text("Memo1"));
    QCOMPARE(form.Memo2->Name(), Text("Memo2"));
    QCOMPARE(form.Button2->Name(), Text("Button2"));
    QCOMPARE(form.mylang->Name(), Text("mylang"));
    QCOMPARE(form.tolang->Name(), Text("tolang"));
    QCOMPARE(form.Label1->Name(), Text("Label1"));
    QCOMPARE(form.ch->Name(), Text("ch"));

    QCOMPARE(Find<QPlainTextEdit>(form, "Memo1")->toPlainText(), U("тут результат перевода...\n"));
    QCOMPARE(Find<QPlainTextEdit>(form, "Memo2")->toPlainText(),
             U("тут исходный текст для перевода...\n"));
    QCOMPARE(Bytes(form.Memo2->GetText()), Bytes(W("тут исходный текст для перевода...\r\n")));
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

    // clang-format off
    const QStringList codes = {
        "ru", "en", "uk", "de", "fr", "cs", "az", "sq", "ar", "hy", "af", "eu", "be",
        "bn", "bg", "cy", "hu", "vi", "gl", "nl", "el", "ka", "gu", "da", "iw", "yi",
        "id", "ga", "is", "es", "it", "kn", "ca", "zh-CN", "ko", "ht", "la", "lv", "lt",
        "mk", "ms", "mt", "no", "fa", "pl", "pt", "ro", "sr", "sk", "sl", "sw", "tl",
        "th", "ta", "te", "tr", "ur", "fi", "hi", "hr", "sv", "eo", "et", "ja"};
    // clang-format on
    for (const char* name : {"mylang", "tolang"}) {
      auto* box = Find<QComboBox>(form, name);
      QStringList items;
      for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
      QCOMPARE(items, codes);
      QVERIFY(box->isEditable());
      QCOMPARE(box->maxVisibleItems(), 8);
      QCOMPARE(box->insertPolicy(), QComboBox::NoInsert);
    }
  }

  // The focus goes into the source box on the first activation, then the Russian layout is
  // asked for, once; Tab runs Memo2, Button2, mylang, tolang, ch, Memo1 and back.
  void FirstActivationAndTabOrder() {
    auto form = ShownWindow();
    QVERIFY(form);
    QTRY_VERIFY(form->Memo2->Focused());
    QCOMPARE(keyboard_.calls, std::vector<Text>{"00000419/1"});

    const char* const order[] = {"Button2", "mylang", "tolang", "ch", "Memo1", "Memo2"};
    for (const char* name : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QByteArray::fromStdString(form->ActiveControl()->Name()), QByteArray(name));
    }

    // Another window and back: no second activation.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form->impl().widget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form->impl().widget));
    QCOMPARE(keyboard_.calls.size(), std::size_t{1});
  }

  // What the controls hold reaches the run exactly, and its result fills the output box.
  void TranslateCommand_data() {
    QTest::addColumn<QString>("source");  // the source box, "\n" between lines (CR LF in Text)
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("speak");
    QTest::addColumn<QString>("sent_text");  // the text field as it reaches the service
    QTest::newRow("untouched window")
        << QString() << QString() << QString() << true << U("тут исходный текст для перевода ");
    QTest::newRow("empty source") << ""
                                  << "ru"
                                  << "en" << true << "";
    QTest::newRow("several lines, nothing added at the end") << U("один\nдва") << "ru"
                                                             << "en" << false << U("один два");
    QTest::newRow("codes typed as they are") << "x"
                                             << " RU"
                                             << "xx-yy" << true << "x";
    QTest::newRow("emptied code fields") << "x"
                                         << ""
                                         << "" << false << "x";
  }
  void TranslateCommand() {
    QFETCH(QString, source);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, speak);
    QFETCH(QString, sent_text);
    ScriptedServer server(GoodRun("Hello"));
    RunServicesScope run(server);
    RecordingBoxes boxes;
    gui::ScopedMessageBoxHandler scoped(&boxes);
    auto form = ShownWindow();
    QVERIFY(form);
    const bool untouched = std::string(QTest::currentDataTag()) == "untouched window";
    if (!untouched) {
      Find<QPlainTextEdit>(*form, "Memo2")->setPlainText(source);
      Find<QComboBox>(*form, "mylang")->setEditText(from);
      Find<QComboBox>(*form, "tolang")->setEditText(to);
      Find<QCheckBox>(*form, "ch")->setChecked(speak);
    }
    QTest::mouseClick(Find<QPushButton>(*form, "Button2"), Qt::LeftButton);

    QVERIFY(boxes.shown.empty());
    QVERIFY(server.WaitForConnections(2));
    const auto fields = FormFields(server.Requests()[0]);
    QCOMPARE(QString::fromUtf8(cp1251::ToUtf8(fields.at("text"))), sent_text);
    QCOMPARE(QString::fromStdString(fields.at("sl")), untouched ? "ru" : from);
    QCOMPARE(QString::fromStdString(fields.at("tl")), untouched ? "en" : to);
    QCOMPARE(run.files.written.count("1.mp3"), std::size_t{1});
    std::vector<Text> media = {"stop 1.mp3"};
    if (speak) media.push_back("play 1.mp3");
    QCOMPARE(run.media.commands, media);
    QCOMPARE(Bytes(form->Memo1->GetText()), QByteArray("Hello\r\n"));
    QCOMPARE(form->Memo1->SelStart(), 7);  // the caret behind the line break
    QVERIFY(form->Button2->Focused());     // a click leaves the focus on the button
  }

  // The result crosses into the box as Unicode; an empty result is one line break.
  void ResultInTheOutputBox_data() {
    QTest::addColumn<QByteArray>("answer_koi8");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Cyrillic") << QByteArray("\xD0\xD2\xC9\xD7\xC5\xD4") << U("привет\n");
    QTest::newRow("empty result") << QByteArray("") << U("\n");
  }
  void ResultInTheOutputBox() {
    QFETCH(QByteArray, answer_koi8);
    QFETCH(QString, shown);
    ScriptedServer server(GoodRun(answer_koi8.toStdString()));
    RunServicesScope run(server);
    TForm1 form;
    form.Button2Click(nullptr);
    QCOMPARE(Find<QPlainTextEdit>(form, "Memo1")->toPlainText(), shown);
  }

  // A failing run leaves the output box empty (not the old result) and reports the message
  // with the period rule, owned by the window; the window goes on working.
  void FailingRun_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("status line gets a period")
        << QByteArray("HTTP/1.0 404 Not Found\r\n\r\n") << QByteArray("HTTP/1.0 404 Not Found.");
    QTest::newRow("closed before the status line")
        << QByteArray("") << QByteArray("Connection Closed Gracefully.");
  }
  void FailingRun() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, message);
    ScriptedServer server({Script::Answer(answer.toStdString())});
    RunServicesScope run(server);
    RecordingBoxes boxes;
    gui::ScopedMessageBoxHandler scoped(&boxes);
    auto form = ShownWindow();
    QVERIFY(form);
    form->Memo1->SetText("old result\r\n");
    QTest::mouseClick(Find<QPushButton>(*form, "Button2"), Qt::LeftButton);
    QCOMPARE(Bytes(form->Memo1->GetText()), QByteArray(""));
    QCOMPARE(boxes.shown.size(), std::size_t{1});
    QCOMPARE(Bytes(boxes.shown[0].text), message);
    QCOMPARE(boxes.shown[0].caption, Text("Tolmaro"));
    QVERIFY(boxes.shown[0].icon == gui::MessageIcon::kStop);
    QCOMPARE(boxes.shown[0].owner, static_cast<gui::Form*>(form.get()));
    QVERIFY(form->Visible());
  }

  // Choosing the XKB group of the Russian layout from what the session's keymap names.
  void RussianGroupOfTheKeymap_data() {
    QTest::addColumn<QString>("layouts");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<int>("group");
    QTest::newRow("second layout") << "us,ru" << QStringList{"English (US)", "Russian"} << 1;
    QTest::newRow("with a variant") << "de,ru(phonetic)" << QStringList{} << 1;
    QTest::newRow("first layout") << "ru,us" << QStringList{} << 0;
    QTest::newRow("none Russian") << "us,de" << QStringList{"English (US)", "German"} << -1;
    QTest::newRow("not Russian though it begins so") << "rus" << QStringList{} << -1;
    QTest::newRow("rules names missing: group names")
        << "" << QStringList{"English (US)", "Russian (phonetic)"} << 1;
    QTest::newRow("no keymap at all") << "" << QStringList{} << -1;
  }
  void RussianGroupOfTheKeymap() {
    QFETCH(QString, layouts);
    QFETCH(QStringList, groups);
    QFETCH(int, group);
    std::vector<std::string> layout_list, group_list;
    if (!layouts.isEmpty()) {
      for (const QString& l : layouts.split(',')) layout_list.push_back(l.toStdString());
    }
    for (const QString& g : groups) group_list.push_back(g.toStdString());
    QCOMPARE(platform::x11::GroupOfLayout(platform::x11::XkbLayoutOf(platform::kRussianLayout),
                                          layout_list, group_list),
             group);
  }
};

QTEST_MAIN(Unit1Test)
#include "unit1_test.moc"
