#pragma once
// Recording stand-ins for the services a translation run reaches, for the tests of every layer.
// With one shared event log a test can assert the order of every effect of a run.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/media.h"

namespace tolmaro::test {

// Events in the order they happened. Posts are learnt from the server: before each fake event
// (and at Finish) the requests that reached the server since the last event are entered as
// "POST <path>", so posts take their true place among the fakes' events.
class EventLog {
 public:
  using RequestSource = std::function<std::vector<std::string>()>;
  explicit EventLog(RequestSource requests = {}) : requests_(std::move(requests)) {}

  void Add(std::string event) {
    SyncPosts();
    events_.push_back(std::move(event));
  }
  const std::vector<std::string>& Finish() {
    SyncPosts();
    return events_;
  }

 private:
  void SyncPosts() {
    if (!requests_) return;
    const auto requests = requests_();
    for (; posts_seen_ < requests.size(); ++posts_seen_) {
      const std::string& r = requests[posts_seen_];
      const auto line_end = r.find(" HTTP/");
      events_.push_back(line_end == std::string::npos ? "incomplete request"
                                                      : r.substr(0, line_end));
    }
  }

  RequestSource requests_;
  std::size_t posts_seen_ = 0;
  std::vector<std::string> events_;
};

// The fakes below record each call in their own members, and, when made with an EventLog, in
// that log as well.

// Each call is recorded as "play FILE" or "stop FILE".
class RecordingMedia final : public platform::MediaService {
 public:
  RecordingMedia() = default;
  explicit RecordingMedia(EventLog& log) : log_(&log) {}
  void Play(const Text& file) override { Record("play " + file); }
  void Stop(const Text& file) override { Record("stop " + file); }
  std::vector<Text> commands;

 private:
  void Record(const Text& call) {
    commands.push_back(call);
    if (log_ != nullptr) log_->Add("media: " + call);
  }

  EventLog* log_ = nullptr;
};

class RecordingLauncher final : public platform::ProcessLauncher {
 public:
  RecordingLauncher() = default;
  // `real`, when given, also starts the program for real after recording the call.
  explicit RecordingLauncher(EventLog& log, platform::ProcessLauncher* real = nullptr)
      : log_(&log), real_(real) {}
  void StartHidden(const Text& program, const std::vector<Text>& args,
                   const Text& working_dir) override {
    std::string start = program;
    for (const auto& a : args) start += " [" + a + "]";
    start += " in " + working_dir;
    started.push_back(start);
    if (log_ != nullptr) log_->Add("start: " + start);
    if (real_ != nullptr) real_->StartHidden(program, args, working_dir);
  }
  // "<program> [<arg>]... in <working folder>", one per start.
  std::vector<std::string> started;

 private:
  EventLog* log_ = nullptr;
  platform::ProcessLauncher* real_ = nullptr;
};

// Records each write; with `real` set it writes through the real file service as well (and
// its failures then reach the run), otherwise it keeps the bytes.
class RecordingFiles final : public platform::FileService {
 public:
  RecordingFiles() = default;
  explicit RecordingFiles(EventLog& log, platform::FileService* real = nullptr)
      : log_(&log), real_(real) {}
  void WriteWholeFile(const Text& path, std::string_view bytes) override {
    if (log_ != nullptr) log_->Add("file: " + path);
    written[path] = std::string(bytes);
    path_ = path;
    bytes_ = std::string(bytes);
    if (real_ != nullptr) real_->WriteWholeFile(path, bytes);
  }
  // The last write.
  const std::string& Path() const { return path_; }
  const std::string& Bytes() const { return bytes_; }
  // The bytes of the last write to each path.
  std::map<Text, std::string> written;

 private:
  EventLog* log_ = nullptr;
  platform::FileService* real_ = nullptr;
  std::string path_;
  std::string bytes_;
};

}  // namespace tolmaro::test
