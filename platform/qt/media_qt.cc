#include "platform/qt/media_qt.h"

#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include "platform/cp1251.h"

namespace tolmaro::platform {

struct QtMediaService::Device {
  QAudioOutput output;
  QMediaPlayer player;
  Device() { player.setAudioOutput(&output); }
};

QtMediaService::QtMediaService() = default;
QtMediaService::~QtMediaService() {
  for (auto& [name, device] : devices_) device->player.stop();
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
    if (it == devices_.end()) return;  // nothing open under that name
    it->second->player.stop();
    it->second->player.setSource(QUrl());  // let go of the file, so that it can be replaced
    return;
  }
  if (verb != "play") return;

  const QString local = QString::fromStdString(cp1251::ToUtf8(name));
  const QFileInfo file(QDir::current(), local);
  if (!file.isFile()) return;  // nothing to play: silent, as a failing command is
  auto& device = devices_[name];
  if (!device) device = std::make_unique<Device>();
  device->player.stop();
  // A fresh source each time, so that a file replaced since the last play is read anew.
  device->player.setSource(QUrl());
  device->player.setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
  device->player.play();
}

bool QtMediaService::IsPlaying(const Text& name) const {
  const auto it = devices_.find(name);
  return it != devices_.end() && it->second->player.playbackState() == QMediaPlayer::PlayingState;
}

}  // namespace tolmaro::platform
