#pragma once
// The speech played through the system's MCI command strings.
#include <map>

#include "platform/media.h"

namespace tolmaro::platform {

// Sends MCI command strings with mciSendStringA (no return buffer, no callback window) and
// ignores the results. Play opens a device of its own for the file and plays it; Stop stops and
// closes that device, so the file is free to be replaced. Every device it opened is closed when
// it goes.
class MciMedia final : public MediaService {
 public:
  MciMedia() = default;
  ~MciMedia() override;
  MciMedia(const MciMedia&) = delete;
  MciMedia& operator=(const MciMedia&) = delete;

  void Play(const Text& file) override;
  void Stop(const Text& file) override;

 private:
  std::map<Text, Text> aliases_;  // the open device of each file that Play named
  unsigned long last_alias_ = 0;
};

// Closes every MCI device this process has open ("close all").
void CloseAllMciDevices();

}  // namespace tolmaro::platform
