#pragma once
// The system's multimedia command interface: command strings such as "play 1.mp3" and
// "stop 1.mp3". Results are not reported; a command that fails does nothing.
#include "platform/text.h"

namespace tolmaro::platform {

class MediaService {
 public:
  virtual ~MediaService() = default;
  // Sends one command string. Never throws; unknown or failing commands are ignored.
  virtual void SendCommand(const Text& command) = 0;
};

// A media service that does nothing: the default until the program installs a real one.
MediaService& SilentMedia();

}  // namespace tolmaro::platform
