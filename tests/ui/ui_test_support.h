#pragma once
// Shared by the window's tests: recording fakes of the keyboard and the message boxes (those of
// the run's services are in tests/support/fakes.h), the answers of a scripted service, and
// reading a form body back.
#include <map>
#include <string>
#include <vector>

#include "gui/message_box.h"
#include "platform/keyboard.h"
#include "tests/support/fakes.h"
#include "tests/support/scripted_server.h"

namespace tolmaro::test {

struct RecordingKeyboard : platform::KeyboardService {
  void LoadKeyboardLayout(const Text& id, unsigned flags) override {
    calls.push_back(id + "/" + std::to_string(flags));
  }
  std::vector<Text> calls;
};

struct RecordingBoxes : gui::MessageBoxHandler {
  void Show(const gui::MessageBoxRequest& request) override { shown.push_back(request); }
  std::vector<gui::MessageBoxRequest> shown;
};

// The two answers of one good run: the translation (KOI8 bytes of `translated`) and the speech.
std::vector<Script> GoodRun(const std::string& translated_koi8);

// The fields of the form body of a recorded request, values percent-decoded and turned from
// UTF-8 back into Windows-1251.
std::map<std::string, Text> FormFields(const std::string& request);

// Installs the fakes and the server's endpoints into the run's default services, and restores
// what was there when it goes.
class RunServicesScope {
 public:
  explicit RunServicesScope(const ScriptedServer& server);
  ~RunServicesScope();
  RunServicesScope(const RunServicesScope&) = delete;
  RunServicesScope& operator=(const RunServicesScope&) = delete;

  RecordingMedia media;
  RecordingLauncher launcher;
  RecordingFiles files;

 private:
  struct Saved;
  Saved* saved_;
};

}  // namespace tolmaro::test
