#pragma once
// Media command strings played through Qt Multimedia (its default backend, never chosen here).
// Lives on the thread of the Q(Core|Gui)Application and must be used there only.
#include <map>
#include <memory>

#include "platform/media.h"

class QAudioOutput;
class QMediaPlayer;

namespace tolmaro::platform {

// "play NAME": plays the file NAME (resolved against the current directory when the command
// comes) from its start and returns at once; playback goes on by itself. "stop NAME": stops
// what plays under that name and lets go of the file. Other commands are ignored; a missing
// file or sound device means silence.
class QtMediaService final : public MediaService {
 public:
  QtMediaService();
  ~QtMediaService() override;
  QtMediaService(const QtMediaService&) = delete;
  QtMediaService& operator=(const QtMediaService&) = delete;

  void SendCommand(const Text& command) override;

  // Whether a player for `name` is playing right now (for tests and diagnostics).
  bool IsPlaying(const Text& name) const;

 private:
  struct Device;
  // One player per file name, made at its first "play" and kept until this service ends.
  std::map<Text, std::unique_ptr<Device>> devices_;
};

}  // namespace tolmaro::platform
