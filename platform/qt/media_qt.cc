#include "platform/qt/media_qt.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "platform/cp1251.h"

namespace tolmaro::platform {

struct QtMediaService::Device {
  std::unique_ptr<QProcess> player;
  long long played_ms = 0;

  // Takes in what the player has reported so far: "at MS" and "end MS" lines.
  void ReadReports() {
    if (!player) return;
    while (player->canReadLine()) {
      const QByteArray line = player->readLine().trimmed();
      const auto blank = line.indexOf(' ');
      if (blank < 0) continue;
      bool ok = false;
      const long long ms = line.mid(blank + 1).toLongLong(&ok);
      if (ok) played_ms = std::max(played_ms, ms);
    }
  }
};

QtMediaService::QtMediaService(Text player_path) : player_path_(std::move(player_path)) {}

QtMediaService::~QtMediaService() {
  for (auto& [name, device] : devices_) Stop(*device);
}

void QtMediaService::Stop(Device& device) {
  if (device.player) {
    // Ends the player at once; waiting for it means the file is let go when "stop" returns.
    device.player->disconnect();
    device.player->kill();
    device.player->waitForFinished(5000);
    device.player.reset();
  }
  device.played_ms = 0;
}

void QtMediaService::SendCommand(const Text& command) {
  // The verb, one blank, then the device name exactly as the rest of the string.
  const auto blank = command.find(' ');
  if (blank == Text::npos) return;
  const Text verb = command.substr(0, blank);
  const Text name = command.substr(blank + 1);
  if (name.empty()) return;

  if (verb == "stop") {
    const auto it = devices_.find(name);
    if (it != devices_.end()) Stop(*it->second);  // nothing open under that name: nothing
    return;
  }
  if (verb != "play") return;

  const QString local = QString::fromStdString(cp1251::ToUtf8(name));
  const QFileInfo file(QDir::current(), local);
  if (!file.isFile()) return;  // nothing to play: silent, as a failing command is
  auto& device = devices_[name];
  if (!device) device = std::make_unique<Device>();
  Stop(*device);
  // A new player each time, which opens the file anew: a file replaced since reads as new.
  device->player = std::make_unique<QProcess>();
  QProcess& player = *device->player;
  player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Device* const reports = device.get();
  QObject::connect(&player, &QProcess::readyReadStandardOutput,
                   [reports] { reports->ReadReports(); });
  player.start(QString::fromStdString(player_path_), {file.absoluteFilePath()});
  if (!player.waitForStarted(5000)) device->player.reset();  // no player: silence
}

bool QtMediaService::IsPlaying(const Text& name) const {
  const auto it = devices_.find(name);
  return it != devices_.end() && it->second->player &&
         it->second->player->state() != QProcess::NotRunning;
}

long long QtMediaService::PlayedMs(const Text& name) const {
  const auto it = devices_.find(name);
  if (it == devices_.end()) return 0;
  it->second->ReadReports();
  return it->second->played_ms;
}

}  // namespace tolmaro::platform
