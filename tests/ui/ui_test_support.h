#pragma once
// Shared by the window's tests: recording fakes of the platform services, the answers of a
// scripted service, and reading a form body back.
#include <map>
#include <string>
#include <vector>

#include "gui/message_box.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/launcher.h"
#include "platform/media.h"
#include "tests/support/scripted_server.h"

namespace tolmaro::test {

struct RecordingMedia : platform::MediaService {
  void SendCommand(const Text& command) override { commands.push_back(command); }
  std::vector<Text> commands;
};

struct RecordingLauncher : platform::ProcessLauncher {
  void StartHidden(const Text& program, const std::vector<Text>& args, const Text&) override {
    started.push_back(program);
    for (const Text& arg : args) started.back() += " " + arg;
  }
  std::vector<Text> started;
};

struct RecordingFiles : platform::FileService {
  void WriteWholeFile(const Text& path, std::string_view bytes) override {
    written[path] = Text(bytes);
  }
  std::map<Text, Text> written;
};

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
