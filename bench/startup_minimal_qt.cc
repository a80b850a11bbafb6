// The yardstick of the start-up benchmark: a minimal Qt Widgets program with the same controls
// as tolmaro's window (two text boxes, a button, two editable lists of 64 codes, a label, a
// check box), the same sizes, font and translucency, written straight against Qt.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("  kelvo_Google Translate API"));
  window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
  window.setFixedSize(341, 269);
  window.setWindowOpacity(245 / 255.0);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  window.setFont(font);

  auto* label = new QLabel(QStringLiteral(">"), &window);
  label->move(271, 222);
  auto* output = new QPlainTextEdit(QString::fromUtf8("тут результат перевода...\n"), &window);
  output->setGeometry(8, 120, 323, 89);
  auto* source =
      new QPlainTextEdit(QString::fromUtf8("тут исходный текст для перевода...\n"), &window);
  source->setGeometry(8, 8, 323, 106);
  source->setToolTip(QString::fromUtf8("Поддержка двойного ENTER-а"));
  auto* button = new QPushButton(QString::fromUtf8("перевести"), &window);
  button->setGeometry(8, 215, 209, 25);
  // clang-format off
  const QStringList codes = {
      "ru", "en", "uk", "de", "fr", "cs", "az", "sq", "ar", "hy", "af", "eu", "be",
      "bn", "bg", "cy", "hu", "vi", "gl", "nl", "el", "ka", "gu", "da", "iw", "yi",
      "id", "ga", "is", "es", "it", "kn", "ca", "zh-CN", "ko", "ht", "la", "lv", "lt",
      "mk", "ms", "mt", "no", "fa", "pl", "pt", "ro", "sr", "sk", "sl", "sw", "tl",
      "th", "ta", "te", "tr", "ur", "fi", "hi", "hr", "sv", "eo", "et", "ja"};
  // clang-format on
  auto* from = new QComboBox(&window);
  from->setEditable(true);
  from->addItems(codes);
  from->setGeometry(223, 218, 42, 21);
  auto* to = new QComboBox(&window);
  to->setEditable(true);
  to->addItems(codes);
  to->setCurrentIndex(1);
  to->setGeometry(285, 217, 44, 21);
  auto* speak = new QCheckBox(QString::fromUtf8("воспроизводить перевод"), &window);
  speak->setGeometry(8, 246, 153, 17);
  speak->setChecked(true);

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - QPoint(170, 134));
  }
  window.show();
  source->setFocus();
  return app.exec();
}
