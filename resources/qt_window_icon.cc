// The program's icon on Linux: the images of MAINICON, compiled in as Qt resources, become the
// application's window icon as soon as the toolkit starts, before any window exists; the task
// bar entry shows it. (On Windows the executable's own icon resource does this.)
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QSize>
#include <QString>

namespace {

void LoadMainIcon() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !app->inherits("QGuiApplication")) return;
  QIcon icon;
  for (const int size : {16, 32, 48}) {
    icon.addFile(QStringLiteral(":/tolmaro/icons/tolmaro-%1.png").arg(size), QSize(size, size));
  }
  QGuiApplication::setWindowIcon(icon);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(LoadMainIcon)
