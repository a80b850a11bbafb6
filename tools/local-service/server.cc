// The service's HTTP side: a loopback listener, one thread per connection (at most
// kMaxConnections at once), every read and write bounded by kIoTimeout.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/cp1251.h"
#include "tools/local-service/local_service.h"

extern char** environ;

namespace tolmaro::localservice {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

std::string Response(int status, const std::string& content_type, const std::string& body,
                     const std::string& extra_headers = std::string(),
                     const std::string& reason = std::string()) {
  std::string head = "HTTP/1.0 " + std::to_string(status) + " " +
                     (reason.empty() ? ReasonPhrase(status) : reason) + "\r\n";
  if (!content_type.empty()) head += "Content-Type: " + content_type + "\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += extra_headers;
  head += "Connection: close\r\n\r\n";
  return head + body;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string LowerAscii(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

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
  // The program's codes that the synthesiser knows by another name.
  std::string voice = LowerAscii(lang);
  if (voice == "iw") voice = "he";
  if (voice == "zh-cn") voice = "cmn";
  if (voice == "no") voice = "nb";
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

Server::Server(Options options) : options_(std::move(options)) {
  if (options_.set_cookie.find_first_of("\r\n") != std::string::npos) {
    throw std::invalid_argument("a Set-Cookie value must be one line");
  }
  if (!options_.translator) throw std::invalid_argument("no translator");
  sockaddr_in addr{};
  if (options_.listen_fd >= 0) {
    listen_fd_ = options_.listen_fd;  // passed in listening, e.g. by the service manager
  } else {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(options_.port));
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 64) != 0) {
      const std::string why = std::strerror(errno);
      ::close(listen_fd_);
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port) +
                               ": " + why);
    }
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("pipe failed");
  }
  thread_ = std::thread([this] { AcceptLoop(); });
}

Server::~Server() {
  Stop();
}

void Server::Stop() {
  if (stopping_.exchange(true)) {
    if (thread_.joinable()) thread_.join();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.notify_all();
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void Server::AcceptLoop() {
  for (;;) {
    {
      // Bounded: at most kMaxConnections served at once; the rest wait in the backlog.
      std::unique_lock<std::mutex> lock(mutex_);
      idle_.wait(lock, [this] { return active_ < kMaxConnections || stopping_; });
    }
    if (stopping_) break;
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & POLLIN) != 0 || stopping_) break;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++active_;
    }
    std::thread([this, fd] {
      Serve(fd);
      ::close(fd);
      std::lock_guard<std::mutex> lock(mutex_);
      --active_;
      idle_.notify_all();
    }).detach();
  }
  // Wait for the connections being served; each ends within its own time limit.
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return active_ == 0; });
}

void Server::Serve(int fd) {
  const auto deadline = Clock::now() + kIoTimeout;
  std::string data;
  char buffer[8192];
  std::size_t head_end = std::string::npos;
  std::size_t content_length = 0;
  std::string method, path;
  bool have_head = false;
  for (;;) {
    if (!have_head) {
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        have_head = true;
        std::istringstream head(data.substr(0, head_end));
        std::string line;
        std::getline(head, line);
        std::istringstream request_line(line);
        request_line >> method >> path;
        while (std::getline(head, line)) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          const auto colon = line.find(':');
          if (colon == std::string::npos) continue;
          if (LowerAscii(line.substr(0, colon)) == "content-length") {
            content_length = std::strtoull(line.c_str() + colon + 1, nullptr, 10);
          }
        }
        if (content_length > kMaxBody) {
          SendAll(fd, Response(413, "text/plain", "request too large\n"), deadline);
          return;
        }
      } else if (data.size() > kMaxHead) {
        SendAll(fd, Response(400, "text/plain", "request head too large\n"), deadline);
        return;
      }
    }
    if (have_head && data.size() >= head_end + 4 + content_length) break;
    if (!WaitFor(fd, POLLIN, deadline)) return;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;  // the client went away before its request was complete
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ++requests_;
  const std::string body = data.substr(head_end + 4, content_length);

  const bool is_translate = path == "/translate_a/t";
  const bool faulted = options_.fault_on == FaultTarget::kBoth ||
                       (options_.fault_on == FaultTarget::kTranslate && is_translate) ||
                       (options_.fault_on == FaultTarget::kSpeech && path == "/translate_tts");
  if (faulted && options_.delay_ms > 0) {
    // Sleep in small steps so that Stop() is not held up for long.
    const auto until = Clock::now() + std::chrono::milliseconds(options_.delay_ms);
    while (Clock::now() < until && !stopping_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (faulted && options_.close_early) {
    if (options_.log_requests)
      std::fprintf(stderr, "%s %s: closed early\n", method.c_str(), path.c_str());
    return;
  }
  std::string answer;
  if (faulted && options_.status != 0) {
    answer =
        Response(options_.status, options_.status == 204 ? "" : "text/plain",
                 options_.status == 204 ? "" : "status " + std::to_string(options_.status) + "\n");
  } else {
    answer = Answer(method, path, body);
  }
  if (options_.log_requests) {
    std::fprintf(stderr, "%s %s: %s\n", method.c_str(), path.c_str(),
                 answer.substr(0, answer.find("\r\n")).c_str());
  }
  SendAll(fd, answer, Clock::now() + kIoTimeout);
  ::shutdown(fd, SHUT_WR);
}

std::string Server::Answer(const std::string& method, const std::string& path,
                           const std::string& body) {
  if (path != "/translate_a/t" && path != "/translate_tts") {
    return Response(404, "text/plain", "not found\n");
  }
  if (method != "POST") return Response(405, "text/plain", "only POST\n");
  auto form = ParseForm(body);
  if (path == "/translate_a/t") {
    const std::string& sl = form["sl"];
    const std::string& tl = form["tl"];
    const std::string src = sl.empty() ? std::string("auto") : sl;
    const Translation translation = options_.translator->Translate(form["text"], src, tl);
    // The codes go back in the status line only when they are plain (they came from outside).
    const std::string pair =
        IsPlainLanguage(src) && IsPlainLanguage(tl) ? "from " + src + " to " + tl : "for this pair";
    switch (translation.outcome) {
      case Translation::Outcome::kDone:
        break;
      case Translation::Outcome::kNoDirection:
        return Response(400, "text/plain", "no translation " + pair + " is installed\n", "",
                        "No translation " + pair);
      case Translation::Outcome::kTimedOut:
        return Response(504, "text/plain", "the translation engine did not answer in time\n", "",
                        "Translation engine timed out");
      case Translation::Outcome::kFailed:
        return Response(502, "text/plain", "the translation engine failed\n", "",
                        "Translation engine failed");
    }
    std::string cookie;
    if (!options_.set_cookie.empty()) cookie = "Set-Cookie: " + options_.set_cookie + "\r\n";
    return Response(200, "application/json; charset=KOI8-R",
                    TranslationAnswerBody(translation.text, form["text"], src), cookie);
  }
  // The run sends the translated text as it cut it: KOI8-R bytes read as Windows-1251.
  const std::string spoken = Koi8ToUtf8(cp1251::FromUtf8(form["q"]));
  return Response(200, "audio/mpeg", Speech(spoken, form["tl"]));
}

std::string Server::Speech(const std::string& text, const std::string& lang) {
  if (options_.speech == SpeechSource::kBundled || text.empty()) {
    return std::string(BundledSpeech());
  }
  const std::string key = text + "\n" + lang;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = speech_cache_.find(key);
    if (it != speech_cache_.end()) return it->second;
  }
  std::string mp3 = Synthesize(text.substr(0, 2000), lang);
  if (mp3.empty()) return std::string(BundledSpeech());
  std::lock_guard<std::mutex> lock(mutex_);
  if (speech_cache_.size() >= 32) speech_cache_.clear();
  speech_cache_[key] = mp3;
  return mp3;
}

}  // namespace tolmaro::localservice
