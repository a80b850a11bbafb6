#pragma once
// Media command strings played through Qt Multimedia (its default backend, never chosen here),
// each playback in a player process of its own (tolmaro-player), so that what the media stack
// keeps from a playback ends with it. Lives on the thread of the Q(Core|Gui)Application and
// must be used there only.
#include <map>
#include <memory>

#include "platform/media.h"

namespace tolmaro::platform {

// The file name of the player program.
#ifdef _WIN32
inline constexpr char kPlayerFileName[] = "tolmaro-player.exe";
#else
inline constexpr char kPlayerFileName[] = "tolmaro-player";
#endif

// "play NAME": plays the file NAME (resolved against the current directory when the command
// comes) from its start and returns at once; playback goes on by itself in a player process.
// "stop NAME": stops what plays under that name: the player ends and lets go of the file.
// Other commands are ignored; a missing file, player or sound device means silence.
class QtMediaService final : public MediaService {
 public:
  // `player_path`: the full path of the player program.
  explicit QtMediaService(Text player_path);
  ~QtMediaService() override;
  QtMediaService(const QtMediaService&) = delete;
  QtMediaService& operator=(const QtMediaService&) = delete;

  void SendCommand(const Text& command) override;

  // Whether a player for `name` is playing right now (for tests and diagnostics).
  bool IsPlaying(const Text& name) const;
  // How far the last playback of `name` has got into its file, in milliseconds: 0 before it
  // has moved, and after "stop" (for tests and diagnostics).
  long long PlayedMs(const Text& name) const;

 private:
  struct Device;
  void Stop(Device& device);
  Text player_path_;
  // One entry per file name, made at its first "play" and kept until this service ends.
  std::map<Text, std::unique_ptr<Device>> devices_;
};

}  // namespace tolmaro::platform
