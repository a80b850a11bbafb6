// The service's answers (translation and speech) and the service on its HTTP server.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/cp1251.h"
#include "tools/local-service/local_service.h"
#include "translate/languages/languages.h"

extern char** environ;

namespace tolmaro::localservice {
namespace {

using Clock = std::chrono::steady_clock;

// A language code safe to hand to the speech synthesiser as its voice: letters and "-" only.
bool IsPlainLanguage(const std::string& lang) {
  if (lang.empty() || lang.size() > 15) return false;
  for (const char c : lang) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  }
  return true;
}

// Runs `argv` (no shell), output to /dev/null, and waits at most `limit`; true when it exited 0.
bool RunTool(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child starts with no signal blocked and SIGPIPE at its default, whatever this process
  // does with them.
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return false;
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

// Speech from espeak-ng and lame in a private temporary folder; empty when either fails.
std::string Synthesize(const std::string& utf8, const std::string& lang) {
  if (!IsPlainLanguage(lang)) return std::string();
  char dir_template[] = "/tmp/tolmaro-local-service-XXXXXX";
  const char* dir = ::mkdtemp(dir_template);
  if (dir == nullptr) return std::string();
  const std::string folder = dir;
  const std::string txt = folder + "/speech.txt";
  const std::string wav = folder + "/speech.wav";
  const std::string mp3 = folder + "/speech.mp3";
  std::string result;
  {
    std::ofstream out(txt, std::ios::binary);
    out << utf8;
  }
  // The program's table names the synthesiser's voice for each code.
  const languages::Language* language = languages::Find(lang);
  if (language == nullptr || *language->voice == '\0') return std::string();
  const std::string voice = language->voice;
  // The text goes in through a file, never on a command line.
  if (RunTool({"espeak-ng", "-v", voice, "-f", txt, "-w", wav}, std::chrono::seconds(10)) &&
      RunTool({"lame", "--quiet", "-m", "m", "-b", "32", "--resample", "16", wav, mp3},
              std::chrono::seconds(10))) {
    result = ReadFile(mp3);
  }
  std::remove(txt.c_str());
  std::remove(wav.c_str());
  std::remove(mp3.c_str());
  ::rmdir(folder.c_str());
  return result;
}

}  // namespace

// --- Speech ------------------------------------------------------------------------------------

std::string BundledSpeaker::Speak(const std::string& /*utf8*/, const std::string& /*lang*/) {
  return std::string(BundledSpeech());
}

std::string SynthesizingSpeaker::Speak(const std::string& text, const std::string& lang) {
  if (text.empty()) return std::string(BundledSpeech());
  const std::string key = text + "\n" + lang;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
  }
  std::string mp3 = Synthesize(text.substr(0, 2000), lang);
  if (mp3.empty()) return std::string(BundledSpeech());
  std::lock_guard<std::mutex> lock(mutex_);
  if (cache_.size() >= 32) cache_.clear();
  cache_[key] = mp3;
  return mp3;
}

// --- The service -------------------------------------------------------------------------------

Service::Service(std::shared_ptr<Translator> translator, std::shared_ptr<Speaker> speaker)
    : translator_(std::move(translator)), speaker_(std::move(speaker)) {
  if (!translator_) throw std::invalid_argument("no translator");
  if (!speaker_) throw std::invalid_argument("no speaker");
}

Reply Service::Handle(const Request& request) {
  const std::string& path = request.path;
  if (path != "/translate_a/t" && path != "/translate_tts") {
    return Reply::Plain(404, "not found\n");
  }
  if (request.method != "POST") return Reply::Plain(405, "only POST\n");
  auto form = ParseForm(request.body);
  if (path == "/translate_a/t") {
    const std::string& sl = form["sl"];
    const std::string& tl = form["tl"];
    const std::string src = sl.empty() ? std::string("auto") : sl;
    const Translation translation = translator_->Translate(form["text"], src, tl);
    // The codes go back in the status line only when they are plain (they came from outside).
    const std::string pair =
        IsPlainLanguage(src) && IsPlainLanguage(tl) ? "from " + src + " to " + tl : "for this pair";
    switch (translation.outcome) {
      case Translation::Outcome::kDone:
        break;
      case Translation::Outcome::kNoDirection:
        return Reply::Plain(400, "no translation " + pair + " is installed\n",
                            "No translation " + pair);
      case Translation::Outcome::kTimedOut:
        return Reply::Plain(504, "the translation engine did not answer in time\n",
                            "Translation engine timed out");
      case Translation::Outcome::kFailed:
        return Reply::Plain(502, "the translation engine failed\n", "Translation engine failed");
    }
    Reply reply;
    reply.content_type = "application/json; charset=KOI8-R";
    reply.body = TranslationAnswerBody(translation.text, form["text"], src);
    return reply;
  }
  // The run sends the translated text as it cut it: KOI8-R bytes read as Windows-1251.
  const std::string spoken = Koi8ToUtf8(cp1251::FromUtf8(form["q"]));
  Reply reply;
  reply.content_type = "audio/mpeg";
  reply.body = speaker_->Speak(spoken, form["tl"]);
  return reply;
}

// --- The server --------------------------------------------------------------------------------

Server::Server(Options options) {
  if (!options.translator) throw std::invalid_argument("no translator");
  std::shared_ptr<Speaker> speaker;
  if (options.speech == SpeechSource::kBundled) {
    speaker = std::make_shared<BundledSpeaker>();
  } else {
    speaker = std::make_shared<SynthesizingSpeaker>();
  }
  std::shared_ptr<RequestHandler> handler =
      std::make_shared<Service>(std::move(options.translator), std::move(speaker));
  if (options.layer) handler = options.layer(std::move(handler));
  HttpOptions http;
  http.port = options.port;
  http.listen_fd = options.listen_fd;
  http.handler = std::move(handler);
  http.idle_timeout = options.idle_timeout;
  http.request_deadline = options.request_deadline;
  http.log_requests = options.log_requests;
  http_ = std::make_unique<HttpServer>(std::move(http));
}

}  // namespace tolmaro::localservice
