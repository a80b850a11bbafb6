// The service exchange side by side with libcurl against one fast loopback server in this
// program: small form posts per second, and reading a 256 MiB answer with Content-Length and
// chunked. Every post opens a fresh connection, for every client.
//
// Two more clients are floors: plain blocking sockets doing the same exchange with nothing
// else (connect, send the same head and then the same body, receive the answer up to its last
// byte, close), with no parsing. "bare" receives into one reused 1 MiB buffer and keeps
// nothing: what loopback TCP allows. "fresh" keeps every byte of the answer, received in place
// into fresh memory (one mapping, pages touched as the bytes come): what any client that holds
// the body must pay.
//
// "speech" is the Content-Length answer again, by tolmaro alone, stored as the run stores its
// speech file (timed with the post): its peak shows that no second copy of the body is made.
//
// Each measurement runs in a child process of its own (this program started again with
// --child), so that its peak resident memory (VmHWM) belongs to that one client and case;
// "added" is the peak less what the child held before its first post; "cpu" the processor time
// (user and system) the child spent on its posts, which a shared machine's load changes less
// than the rate.
//
//   net_bench [repetitions [body MiB [cases]]]   prints medians, ratios and peaks (default 5,
//   256, all cases); cases is a comma-separated choice of posts, cl, chunked and speech
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/request.h"
#include "net/service_client.h"
#include "platform/files.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::size_t kBigBody = std::size_t{256} << 20;  // the second argument changes it
constexpr std::size_t kChunk = 32 * 1024;       // chunk size of the chunked answer
constexpr int kPostsPerRun = 2000;
const tolmaro::net::FieldList kForm = {"ie=UTF-8", "text=\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!",
                                       "tl=en", "sl=ru", "client=x"};
const char kSmallBody[] = "[[[\"trans\":\"Hello, world!\",\"orig\":\"x\"]]]";

// ------------------------------------------------------------------ the server (parent)

struct Answers {
  std::string small;
  std::string content_length;
  std::string chunked;
};

Answers MakeAnswers() {
  Answers answers;
  answers.small = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                  std::to_string(std::strlen(kSmallBody)) + "\r\n\r\n" + kSmallBody;
  std::string body(kBigBody, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) >> 7);
  answers.content_length = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
  answers.chunked =
      "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nTransfer-Encoding: chunked\r\n\r\n";
  answers.chunked.reserve(body.size() + body.size() / kChunk * 16 + 64);
  char size_line[32];
  for (std::size_t at = 0; at < body.size(); at += kChunk) {
    std::size_t n = std::min(kChunk, body.size() - at);
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
    answers.chunked += size_line;
    answers.chunked.append(body, at, n);
    answers.chunked += "\r\n";
  }
  answers.chunked += "0\r\n\r\n";
  return answers;
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t put = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) return;
    sent += static_cast<std::size_t>(put);
  }
}

// Reads one request (head and Content-Length body) and answers by its path.
void Serve(int fd, const Answers& answers) {
  std::string request;
  char buffer[8192];
  std::size_t need = std::string::npos;
  while (need == std::string::npos || request.size() < need) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
    std::size_t head_end = request.find("\r\n\r\n");
    if (need == std::string::npos && head_end != std::string::npos) {
      std::size_t length = 0;
      std::size_t at = request.find("Content-Length: ");
      if (at != std::string::npos && at < head_end)
        length = std::strtoul(request.c_str() + at + 16, nullptr, 10);
      need = head_end + 4 + length;
    }
  }
  if (request.compare(0, 9, "POST /cl ") == 0)
    SendAll(fd, answers.content_length);
  else if (request.compare(0, 14, "POST /chunked ") == 0)
    SendAll(fd, answers.chunked);
  else
    SendAll(fd, answers.small);
}

// ------------------------------------------------------------------ the clients (children)

long HighWaterKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

std::size_t CurlWrite(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One post with libcurl the way the service exchange posts: HTTP/1.0, form body, fresh
// connection. Gives the body.
std::string CurlPost(CURL* curl, const std::string& url, const std::string& body) {
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) {
    std::fprintf(stderr, "curl: %s\n", curl_easy_strerror(result));
    std::exit(3);
  }
  return answer;
}

// One post on plain blocking sockets: the head and the body sent as the service exchange sends
// them, the answer received into `into` (advancing by what came when `keep`, else over and
// over into the same `room` bytes) until its `expected` bytes have come (as a client that
// reads the answer stops at its end) or the server closes. Gives the number of answer bytes.
std::size_t BarePost(int port, const std::string& head, const std::string& body, char* into,
                     std::size_t room, bool keep, std::size_t expected) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("bare connect");
    std::exit(3);
  }
  SendAll(fd, head);
  SendAll(fd, body);
  std::size_t bytes = 0;
  ssize_t got;
  while (bytes < expected &&
         (got = ::recv(fd, into + (keep ? bytes : 0), keep ? room - bytes : room, 0)) > 0)
    bytes += static_cast<std::size_t>(got);
  ::close(fd);
  return bytes;
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Prints "<seconds> <bytes> <VmHWM kB before> <VmHWM kB after> <processor seconds>".
// `expected` is the length of the whole answer, head and body, of the scenario.
int RunChild(const std::string& client, const std::string& scenario, int port,
             std::size_t expected) {
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string path = scenario == "posts"    ? "/translate_a/t"
                           : scenario == "speech" ? "/cl"
                                                  : "/" + scenario;
  const int posts = scenario == "posts" ? kPostsPerRun : 1;
  const std::string body = tolmaro::net::BuildFormBody(kForm);
  std::size_t bytes = 0;
  long before = 0;
  Clock::time_point start;
  double cpu_start = 0;
  if (client == "tolmaro") {
    tolmaro::net::ServiceClient service;
    before = HighWaterKb();
    start = Clock::now();
    cpu_start = CpuSeconds();
    for (int i = 0; i < posts; ++i) {
      tolmaro::net::AnswerBuffer answer;
      service.PostForm(base + path, kForm, answer);
      bytes += answer.size();
      if (scenario == "speech") {
        // As the run stores the speech: straight from the answer buffer into the file.
        const std::string file = "/tmp/net_bench_speech_" + std::to_string(::getpid()) + ".mp3";
        tolmaro::platform::WriteWholeFile(file, answer);
        ::unlink(file.c_str());
      }
    }
  } else if (client == "bare" || client == "fresh") {
    // The same bytes as the service exchange sends, made once outside the timing.
    const std::optional<tolmaro::net::Endpoint> endpoint = tolmaro::net::ParseEndpoint(base + path);
    const std::string head = tolmaro::net::BuildRequestHead(*endpoint, body.size(), std::nullopt);
    const bool keep = client == "fresh";
    // "fresh": room for the whole answer, untouched until the bytes come.
    const std::size_t room = keep ? kBigBody + (1 << 20) : (1 << 20);
    void* mapped =
        ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) std::exit(3);
    char* into = static_cast<char*>(mapped);
    if (!keep) std::memset(into, 0, room);
    before = HighWaterKb();
    start = Clock::now();
    cpu_start = CpuSeconds();
    for (int i = 0; i < posts; ++i) bytes += BarePost(port, head, body, into, room, keep, expected);
  } else {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    before = HighWaterKb();
    start = Clock::now();
    cpu_start = CpuSeconds();
    for (int i = 0; i < posts; ++i) bytes += CurlPost(curl, base + path, body).size();
    curl_easy_cleanup(curl);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu_start;
  std::printf("%.6f %zu %ld %ld %.6f\n", seconds, bytes, before, HighWaterKb(), cpu);
  return 0;
}

struct Result {
  double seconds;
  std::size_t bytes;
  long hwm_before_kb;
  long hwm_kb;
  double cpu_seconds;
};

Result Spawn(const char* self, const std::string& client, const std::string& scenario, int port,
             std::size_t expected) {
  int out[2];
  if (::pipe(out) != 0) std::exit(2);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string port_text = std::to_string(port);
  std::string expected_text = std::to_string(expected);
  std::vector<char*> argv = {const_cast<char*>(self),
                             const_cast<char*>("--child"),
                             const_cast<char*>(client.c_str()),
                             const_cast<char*>(scenario.c_str()),
                             port_text.data(),
                             expected_text.data(),
                             nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) != 0) std::exit(2);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Result result{};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lf %zu %ld %ld %lf", &result.seconds, &result.bytes,
                  &result.hwm_before_kb, &result.hwm_kb, &result.cpu_seconds) != 5) {
    std::fprintf(stderr, "child %s %s failed\n", client.c_str(), scenario.c_str());
    std::exit(2);
  }
  return result;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--child")
    return RunChild(argv[2], argv[3], std::atoi(argv[4]), std::strtoull(argv[5], nullptr, 10));
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (argc > 2) kBigBody = static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))) << 20;
  const std::string chosen = argc > 3 ? "," + std::string(argv[3]) + "," : "";

  const Answers answers = MakeAnswers();
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 128) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return 2;
  }
  const int port = ntohs(address.sin_port);
  std::atomic<bool> stop{false};
  std::thread server([&] {
    while (!stop) {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      Serve(fd, answers);
      ::close(fd);
    }
  });

  std::printf(
      "net_bench: loopback port %d, %d repetitions per case (posts 3x), medians; each run in a "
      "child "
      "process\n",
      port, repetitions);
  std::printf("%-10s %-8s %14s %14s %14s %12s %9s\n", "case", "client", "rate", "peak VmHWM",
              "added", "bytes", "cpu ms");
  struct Case {
    const char* scenario;
    const char* unit;
  };
  for (const Case& c : {Case{"posts", "posts/s"}, Case{"cl", "MiB/s"}, Case{"chunked", "MiB/s"},
                        Case{"speech", "MiB/s"}}) {
    if (!chosen.empty() && chosen.find("," + std::string(c.scenario) + ",") == std::string::npos)
      continue;
    // The clients take turns run by run, so that all meet the same load of the machine.
    constexpr int kClients = 4;
    const char* clients[kClients] = {"tolmaro", "curl", "bare", "fresh"};
    constexpr int kFresh = 3;
    const bool posts = std::string(c.scenario) == "posts";
    const bool speech = std::string(c.scenario) == "speech";
    std::vector<double> rates[kClients];
    std::vector<long> peaks[kClients];
    std::vector<long> added[kClients];
    std::vector<double> cpu_ms[kClients];
    std::size_t bytes[kClients] = {};
    // Small posts take a fraction of a second a run and vary most with the load of the
    // machine: three times the runs.
    const int runs = posts ? 3 * repetitions : repetitions;
    for (int r = 0; r < runs; ++r) {
      for (int i = 0; i < kClients; ++i) {
        if (posts && i == kFresh) continue;  // the same exchange as "bare" for small answers
        if (speech && i != 0) continue;      // the speech file is tolmaro's alone
        const std::size_t expected = posts ? answers.small.size()
                                     : std::string(c.scenario) == "chunked"
                                         ? answers.chunked.size()
                                         : answers.content_length.size();
        Result result = Spawn(argv[0], clients[i], c.scenario, port, expected);
        bytes[i] = result.bytes;
        rates[i].push_back(std::string(c.scenario) == "posts"
                               ? kPostsPerRun / result.seconds
                               : static_cast<double>(result.bytes) / (1 << 20) / result.seconds);
        peaks[i].push_back(result.hwm_kb);
        added[i].push_back(result.hwm_kb - result.hwm_before_kb);
        cpu_ms[i].push_back(result.cpu_seconds * 1000);
      }
    }
    double rate[kClients];
    for (int i = 0; i < kClients; ++i) {
      if (rates[i].empty()) continue;
      rate[i] = Median(rates[i]);
      std::printf("%-10s %-8s %10.0f %-7s %9ld kB %11ld kB %12zu %9.0f\n", c.scenario,
                  clients[i], rate[i], c.unit, Median(peaks[i]), Median(added[i]), bytes[i],
                  Median(cpu_ms[i]));
    }
    if (speech) continue;
    if (posts) {
      std::printf("%-10s tolmaro/curl %.2f, tolmaro/bare %.2f\n", c.scenario, rate[0] / rate[1],
                  rate[0] / rate[2]);
    } else {
      std::printf("%-10s tolmaro/curl %.2f, tolmaro/bare %.2f, tolmaro/fresh %.2f\n", c.scenario,
                  rate[0] / rate[1], rate[0] / rate[2], rate[0] / rate[kFresh]);
      std::printf("%-10s in GB/s: tolmaro %.2f, curl %.2f, bare %.2f, fresh %.2f\n", c.scenario,
                  rate[0] * (1 << 20) / 1e9, rate[1] * (1 << 20) / 1e9, rate[2] * (1 << 20) / 1e9,
                  rate[kFresh] * (1 << 20) / 1e9);
    }
  }
  std::printf("big body: %zu bytes = %zu kB\n", kBigBody, kBigBody / 1024);
  stop = true;
  ::shutdown(listener, SHUT_RDWR);
  ::close(listener);
  server.join();
  return 0;
}
