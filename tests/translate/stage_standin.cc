// A stand-in for one stage of an engine pipeline, for the tests of the service's process layer:
// it copies its input to its output and flushes at every NUL, as the engine's programs do in
// their null-flush mode, and misbehaves on request.
//
//   stage_standin [--crash-on WORD] [--stall-on WORD] [--exit-on WORD] [--exit-status N]
//                 [--prefix-env NAME] [--prefix-file PATH] [--prefix-arg TEXT]
//
// A request (the bytes up to a NUL) that holds WORD makes it crash (a write through a null
// pointer), stall (it answers nothing more; it ends by itself after 60 s), or end at once (its
// output closed). --prefix-env, --prefix-file and --prefix-arg put a variable's value, a file's
// first line or the argument itself (its backslashes escaped, as the stream format has them) in
// front of every answer. At the end of its input it exits with --exit-status (0 by default).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string crash_on, stall_on, exit_on, prefix;
  int exit_status = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--crash-on") {
      crash_on = value;
    } else if (option == "--stall-on") {
      stall_on = value;
    } else if (option == "--exit-on") {
      exit_on = value;
    } else if (option == "--exit-status") {
      exit_status = std::atoi(value.c_str());
    } else if (option == "--prefix-env") {
      const char* v = std::getenv(value.c_str());
      prefix += v != nullptr ? v : "(unset)";
    } else if (option == "--prefix-arg") {
      for (const char c : value) {  // in the stream format: a backslash escaped
        if (c == '\\') prefix.push_back('\\');
        prefix.push_back(c);
      }
    } else if (option == "--prefix-file") {
      std::ifstream in(value);
      std::string line;
      if (!std::getline(in, line)) line = "(unreadable)";
      prefix += line;
    }
  }
  const auto holds = [](const std::string& request, const std::string& word) {
    return !word.empty() && request.find(word) != std::string::npos;
  };
  std::string request;
  int c;
  while ((c = std::getchar()) != EOF) {
    if (c != '\0') {
      request.push_back(static_cast<char>(c));
      continue;
    }
    if (holds(request, crash_on)) {
      volatile int* nowhere = nullptr;
      *nowhere = 1;
    }
    if (holds(request, stall_on)) {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      return 0;
    }
    if (holds(request, exit_on)) return 0;
    std::fwrite(prefix.data(), 1, prefix.size(), stdout);
    std::fwrite(request.data(), 1, request.size(), stdout);
    std::fputc('\0', stdout);
    std::fflush(stdout);
    request.clear();
  }
  return exit_status;
}
