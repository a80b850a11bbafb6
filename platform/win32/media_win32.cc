// Media command strings on Windows: mciSendStringA, with no return buffer and no callback
// window. "play <file>" opens a device for the file by itself; every device this process
// opened is closed again before the process ends.
#include "platform/win32/media_win32.h"

#include <windows.h>
// After <windows.h>.
#include <mmsystem.h>

namespace tolmaro::platform {
namespace {

class Mci final : public MediaService {
 public:
  ~Mci() override { CloseAllMciDevices(); }
  void SendCommand(const Text& command) override {
    ::mciSendStringA(command.c_str(), nullptr, 0, nullptr);
  }
};

}  // namespace

MediaService& MciMedia() {
  static Mci media;
  return media;
}

void CloseAllMciDevices() {
  ::mciSendStringA("close all", nullptr, 0, nullptr);
}

}  // namespace tolmaro::platform
