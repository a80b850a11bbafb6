#pragma once
// What the pair's tests share: the engine on our own modes alone, and the service program started
// on an ephemeral port with a post of the program's translation form to it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/local-service/apertium.h"

extern char** environ;

namespace tolmaro::localservice::pairtest {

inline ApertiumTranslator& Engine() {
  // Our modes only: a folder with no Debian modes behind them.
  using namespace std::chrono_literals;
  static ApertiumTranslator engine(
      EngineOptions{"/nonexistent", 20s, {std::string(TOLMARO_TEST_MODES_DIR)}});
  return engine;
}

// The service program with --port 0 and the bundled speech; `port` stays empty when it did not
// start listening. Stopped with SIGTERM when it goes.
struct Service {
  explicit Service(const std::string& program) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {program, "--port", "0", "--bundled-speech"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && ::read(fds[0], &c, 1) == 1) line.push_back(c);
    ::close(fds[0]);
    if (line.rfind("listening 127.0.0.1:", 0) == 0) port = line.substr(20, line.size() - 21);
  }
  ~Service() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  pid_t pid = -1;
  std::string port;
};

inline std::string Post(const std::string& port, const std::string& text, const char* sl,
                        const char* tl) {
  const std::string out = std::filesystem::temp_directory_path() / ("tolmaro-pair-post-" + port);
  const std::string command =
      "python3 " + std::string(TOLMARO_TEST_POST) + " " + port + " " + sl + " " + tl + " " + out;
  FILE* p = ::popen(command.c_str(), "w");
  if (p == nullptr) return "popen failed";
  std::fwrite(text.data(), 1, text.size(), p);
  if (::pclose(p) != 0) return "post failed";
  std::ifstream in(out);
  std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  return answer;
}

}  // namespace tolmaro::localservice::pairtest
