// The program's icon on Linux: the images of MAINICON, compiled in as Qt resources, become the
// application's window icon as soon as the toolkit starts, before any window exists; the task
// bar entry shows it. (On Windows the executable's own icon resource does this.)
//
// The images are read as PNG from the resource data with the format named and nothing guessed:
// a file name handed to QIcon makes Qt look for icon engine plugins and, guessing the format,
// load every image format plugin (and the libraries they need) at start.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QString>

namespace {

void LoadMainIcon() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !app->inherits("QGuiApplication")) return;
  QIcon icon;
  for (const int size : {16, 32, 48}) {
    QFile file(QStringLiteral(":/tolmaro/icons/tolmaro-%1.png").arg(size));
    if (!file.open(QIODevice::ReadOnly)) continue;
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  QGuiApplication::setWindowIcon(icon);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(LoadMainIcon)
