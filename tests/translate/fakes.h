#pragma once
// Recording stand-ins for the services a translation run reaches, writing into one shared
// event log, so that a test can assert the order of every effect of a run.
#include <functional>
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

class RecordingMedia final : public platform::MediaService {
 public:
  explicit RecordingMedia(EventLog& log) : log_(log) {}
  void SendCommand(const Text& command) override { log_.Add("media: " + command); }

 private:
  EventLog& log_;
};

class RecordingLauncher final : public platform::ProcessLauncher {
 public:
  // `real`, when given, also starts the program for real after recording the call.
  explicit RecordingLauncher(EventLog& log, platform::ProcessLauncher* real = nullptr)
      : log_(log), real_(real) {}
  void StartHidden(const Text& program, const std::vector<Text>& args,
                   const Text& working_dir) override {
    std::string event = "start: " + program;
    for (const auto& a : args) event += " [" + a + "]";
    log_.Add(event + " in " + working_dir);
    if (real_ != nullptr) real_->StartHidden(program, args, working_dir);
  }

 private:
  EventLog& log_;
  platform::ProcessLauncher* real_;
};

// Records each write; with `real` set it writes through the real file service as well (and
// its failures then reach the run), otherwise it keeps the bytes.
class RecordingFiles final : public platform::FileService {
 public:
  explicit RecordingFiles(EventLog& log, platform::FileService* real = nullptr)
      : log_(log), real_(real) {}
  void WriteWholeFile(const Text& path, std::string_view bytes) override {
    log_.Add("file: " + path);
    path_ = path;
    bytes_ = std::string(bytes);
    if (real_ != nullptr) real_->WriteWholeFile(path, bytes);
  }
  const std::string& Path() const { return path_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  EventLog& log_;
  platform::FileService* real_;
  std::string path_;
  std::string bytes_;
};

}  // namespace tolmaro::test
