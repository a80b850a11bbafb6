// Media command strings on Windows through mciSendStringA, with no return buffer and no
// callback window; every result is ignored.
//
// "play <file>" and "stop <file>" do not reach MCI as they are: a device opened by naming the
// file in "play" stays open after "stop" and holds the file open for reading, so a later run
// cannot write the file anew. Instead "play" opens its own device for the file under an alias
// (closing one left from an earlier "play" first), so the file is read afresh each time, and
// "stop" stops and closes that device, which lets the file go. Other commands pass unchanged.
#include "platform/win32/media_win32.h"

#include <windows.h>
// After <windows.h>.
#include <mmsystem.h>

#include <map>
#include <string>

namespace tolmaro::platform {
namespace {

MCIERROR Send(const Text& command) {
  return ::mciSendStringA(command.c_str(), nullptr, 0, nullptr);
}

class Mci final : public MediaService {
 public:
  ~Mci() override { CloseAllMciDevices(); }

  void SendCommand(const Text& command) override {
    if (command.rfind("play ", 0) == 0) {
      Play(command.substr(5));
    } else if (command.rfind("stop ", 0) == 0) {
      Close(command.substr(5));
    } else {
      Send(command);
    }
  }

 private:
  void Play(const Text& file) {
    Close(file);
    const Text alias = "tolmaro" + std::to_string(++last_alias_);
    // A file that is missing or cannot be played opens nothing: the "play" stays silent.
    if (Send("open \"" + file + "\" alias " + alias) != 0) return;
    aliases_[file] = alias;
    Send("play " + alias);
  }

  void Close(const Text& file) {
    const auto found = aliases_.find(file);
    if (found == aliases_.end()) return;
    Send("stop " + found->second);
    Send("close " + found->second);
    aliases_.erase(found);
  }

  std::map<Text, Text> aliases_;  // the open device of each file that "play" named
  unsigned long last_alias_ = 0;
};

}  // namespace

MediaService& MciMedia() {
  static Mci media;
  return media;
}

void CloseAllMciDevices() {
  Send("close all");
}

}  // namespace tolmaro::platform
