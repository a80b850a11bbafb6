// tolmaro-stand-in: a local stand-in for the translation service on 127.0.0.1.
//
//   tolmaro-stand-in [--port N] [--status N] [--delay-ms N] [--close-early]
//                    [--set-cookie VALUE] [--fault-on translate|speech|both]
//                    [--bundled-speech] [--quiet]
//
// Prints "listening 127.0.0.1:PORT" once it listens, then serves until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tools/stand-in/stand_in.h"

namespace {

// Goes to standard error, which keeps standard output for the single listening line.
void Usage() {
  std::fputs(
      "usage: tolmaro-stand-in [--port N] [--status N] [--delay-ms N] [--close-early]\n"
      "                        [--set-cookie VALUE] [--fault-on translate|speech|both]\n"
      "                        [--bundled-speech] [--quiet]\n"
      "  --port N          listen on 127.0.0.1:N (0: any free port; default: the port\n"
      "                    the offline build posts to)\n"
      "  --status N        answer every faulted request with status N\n"
      "  --delay-ms N      wait N milliseconds before answering a faulted request\n"
      "  --close-early     close a faulted request's connection without answering\n"
      "  --set-cookie V    send \"Set-Cookie: V\" with every translation answer\n"
      "  --fault-on WHICH  the endpoint the three faults hit (default: both)\n"
      "  --bundled-speech  always answer speech with the bundled MP3 (no espeak-ng)\n"
      "  --quiet           no line per request on standard error\n",
      stderr);
}

// Accepts only a whole decimal number within [low, high]. errno is cleared first because strtol
// sets it only on overflow, end == text means there were no digits, and anything after the digits,
// as in "80x", fails. On failure out keeps its old value.
bool ParseInt(const char* text, long low, long high, int& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using tolmaro::standin::FaultTarget;
  tolmaro::standin::Options options;
  options.log_requests = true;
  options.port = TOLMARO_STANDIN_PORT;  // where the offline build of the program posts
  // An option whose value is missing or fails ParseInt falls through to the last branch, so
  // "--port 70000" is reported as the bad argument "--port" and the program exits with status 2.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value && ParseInt(argv[i + 1], 0, 65535, options.port)) {
      ++i;
    } else if (arg == "--status" && has_value && ParseInt(argv[i + 1], 100, 999, options.status)) {
      ++i;
    } else if (arg == "--delay-ms" && has_value &&
               ParseInt(argv[i + 1], 0, 600000, options.delay_ms)) {
      ++i;
    } else if (arg == "--close-early") {
      options.close_early = true;
    } else if (arg == "--set-cookie" && has_value) {
      // The value is taken as it stands, so it may itself begin with "--".
      options.set_cookie = argv[++i];
    } else if (arg == "--fault-on" && has_value) {
      const std::string which = argv[++i];
      if (which == "translate") {
        options.fault_on = FaultTarget::kTranslate;
      } else if (which == "speech") {
        options.fault_on = FaultTarget::kSpeech;
      } else if (which == "both") {
        options.fault_on = FaultTarget::kBoth;
      } else {
        Usage();
        return 2;
      }
    } else if (arg == "--bundled-speech") {
      options.speech = tolmaro::standin::SpeechSource::kBundled;
    } else if (arg == "--quiet") {
      options.log_requests = false;
    } else {
      std::fprintf(stderr, "tolmaro-stand-in: bad argument \"%s\"\n", arg.c_str());
      Usage();
      return 2;
    }
  }

  // SIGTERM and SIGINT are taken by sigwait below, on this thread; every other thread of the
  // process inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // This must come before the Server is constructed: a thread started earlier would keep the old
  // mask, and a signal delivered to it would end the process by its default action instead of
  // reaching sigwait.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // With SIGPIPE ignored, writing to a connection the client has already closed returns an error
  // instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  try {
    tolmaro::standin::Server server(options);
    std::printf("listening 127.0.0.1:%d\n", server.Port());
    // Standard output to a pipe is fully buffered; the flush lets a process reading it see the
    // port before it sends any request.
    std::fflush(stdout);
    int signal_number = 0;
    // sigwait returns nonzero only on error, so the loop retries until one of the two signals has
    // been taken.
    while (sigwait(&stop_signals, &signal_number) != 0) {
    }
    server.Stop();
    std::fprintf(stderr, "tolmaro-stand-in: stopped (%s), %zu requests\n",
                 signal_number == SIGTERM ? "SIGTERM" : "SIGINT", server.RequestCount());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolmaro-stand-in: %s\n", e.what());
    return 1;
  }
  return 0;
}
