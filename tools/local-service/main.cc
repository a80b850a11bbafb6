// tolmaro-local-service: tolmaro's local translation service on 127.0.0.1, translating with
// the Apertium engine and speaking with espeak-ng and lame.
//
//   tolmaro-local-service [--port N] [--modes DIR] [--engine-timeout-ms N] [--list] [--help]
//                         [--pipeline-idle-s N] [--pipeline-requests N] [--idle-timeout-s N]
//                         [--status N] [--delay-ms N] [--close-early] [--set-cookie VALUE]
//                         [--fault-on translate|speech|both] [--bundled-speech] [--quiet]
//                         [--phrase-table] [--route-policy FILE]
//
// Prints "listening 127.0.0.1:PORT" once it listens, then serves until SIGTERM or SIGINT.
// Started by a service manager with a listening socket (socket activation, LISTEN_FDS), it
// serves on that socket and --port is not used.
//
// On Windows it works from the folder it is unzipped in: the engine's programs in engine\ beside
// it (ICU's data there too), the modes in data\modes, speech by engine\espeak-ng.exe and
// lame.exe; every program and data file a mode names must be there, or it stops at start
// naming what is missing. It ends on Ctrl+C, or with the program that started it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/local-service/apertium.h"
#include "tools/local-service/faults.h"
#include "tools/local-service/local_service.h"
#include "tools/local-service/phrase_table.h"
#include "tools/local-service/process.h"
#ifndef _WIN32
#include "tools/local-service/socket_activation.h"
#endif

namespace {

void Usage(std::FILE* to) {
  std::fputs(
      "usage: tolmaro-local-service [--port N] [--modes DIR] [--engine-timeout-ms N] [--list]\n"
      "                             [--pipeline-idle-s N] [--pipeline-requests N]\n"
      "                             [--idle-timeout-s N] [--help]\n"
      "                             [--status N] [--delay-ms N] [--close-early]\n"
      "                             [--set-cookie VALUE] [--fault-on translate|speech|both]\n"
      "                             [--bundled-speech] [--quiet] [--phrase-table]\n"
      "                             [--route-policy FILE]\n"
      "  --port N          listen on 127.0.0.1:N (0: any free port; default: the port\n"
      "                    the offline build posts to)\n"
      "  --modes DIR       the engine's mode files, and no others (default: tolmaro's\n"
      "                    own pairs, then /usr/share/apertium/modes; on Windows\n"
      "                    data\\modes beside the program)\n"
      "  --engine-timeout-ms N  the longest a translation may take (default 10000)\n"
      "  --pipeline-idle-s N  stop a direction's pipeline after N idle seconds (default 300;\n"
      "                    0: never)\n"
      "  --pipeline-requests N  start a pipeline afresh after N requests (default 1000;\n"
      "                    0: never)\n"
      "  --idle-timeout-s N  close a connection that sends nothing for N seconds (default 5)\n"
      "  --list            print the directions served and end (a routed one with its\n"
      "                    bridge languages: \"uk-en via ru (ukr-rus rus-eng)\")\n"
      "  --route-policy FILE  which routes through a bridge language are served, read\n"
      "                    from FILE instead of the built-in policy\n"
      "  --status N        answer every faulted request with status N\n"
      "  --delay-ms N      wait N milliseconds before answering a faulted request\n"
      "  --close-early     close a faulted request's connection without answering\n"
      "  --set-cookie V    send \"Set-Cookie: V\" with every translation answer\n"
      "  --fault-on WHICH  the endpoint the three faults hit (default: both)\n"
      "  --bundled-speech  always answer speech with the bundled MP3 (no espeak-ng)\n"
      "  --quiet           no line per request on standard error\n"
      "  --phrase-table    translate with the small fixed Russian/English table of the tests\n"
      "                    instead of the engine\n"
      "  --help            print this and end\n",
      to);
}

bool ParseInt(const char* text, long low, long high, int& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

namespace service = tolmaro::localservice;

#ifndef _WIN32
// The mode files of tolmaro's own pairs, found from this program's place: share/tolmaro/modes
// beside bin/ in an install, or in the build tree (tools/local-service/ two levels down).
std::vector<std::string> OwnModesDirs() {
  std::vector<std::string> dirs;
  const std::string here = service::ProgramFolder();
  if (here.empty()) return dirs;
  for (const char* up : {"/../share/tolmaro/modes", "/../../share/tolmaro/modes"}) {
    const std::string dir = here + up;
    std::error_code error;
    if (std::filesystem::is_directory(service::PathFromUtf8(dir), error)) {
      dirs.push_back(dir);
      break;
    }
  }
  return dirs;
}
#else
// The Windows folder's layout: engine\<name>.exe for a program a mode names bare, with ICU's
// data in engine\ too; the modes in data\modes; speech by engine\espeak-ng.exe (its data in
// engine\espeak-ng-data) and lame.exe beside the program.
void UseWindowsLayout(service::EngineOptions& engine, service::Options& options) {
  namespace fs = std::filesystem;
  const fs::path here = service::PathFromUtf8(service::ProgramFolder());
  const std::string engine_dir = service::PathToUtf8(here / "engine");
  engine.modes_dir = service::PathToUtf8(here / "data" / "modes");
  engine.own_modes_dirs.clear();
  engine.program_dir = engine_dir;
  engine.program_suffix = ".exe";
  engine.run_in_mode_folder = true;
  engine.environment = {"ICU_DATA=" + service::NarrowSafePath(engine_dir)};
  options.speech_programs.espeak = {service::PathToUtf8(here / "engine" / "espeak-ng.exe"),
                                    "--path=" + service::NarrowSafePath(engine_dir)};
  options.speech_programs.lame = service::PathToUtf8(here / "lame.exe");
}
#endif

}  // namespace

int main(int argc, char** raw_argv) {
  using service::FaultTarget;
  const std::vector<std::string> args = service::ProgramArguments(argc, raw_argv);
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argc = static_cast<int>(argv.size());
  service::Options options;
  service::FaultOptions faults;
  service::EngineOptions engine;
  bool list = false;
  bool phrase_table = false;
  options.log_requests = true;
  options.port = TOLMARO_LOCAL_SERVICE_PORT;  // where the offline build of the program posts
#ifdef _WIN32
  UseWindowsLayout(engine, options);
#else
  engine.own_modes_dirs = OwnModesDirs();
#endif
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    int number = 0;
    if (arg == "--port" && has_value && ParseInt(argv[i + 1], 0, 65535, options.port)) {
      ++i;
    } else if (arg == "--modes" && has_value) {
      engine.modes_dir = argv[++i];
      engine.own_modes_dirs.clear();
    } else if (arg == "--engine-timeout-ms" && has_value &&
               ParseInt(argv[i + 1], 1, 600000, number)) {
      engine.timeout = std::chrono::milliseconds(number);
      ++i;
    } else if (arg == "--pipeline-idle-s" && has_value && ParseInt(argv[i + 1], 0, 86400, number)) {
      engine.idle_stop = std::chrono::seconds(number);
      ++i;
    } else if (arg == "--pipeline-requests" && has_value &&
               ParseInt(argv[i + 1], 0, 1000000000, number)) {
      engine.restart_after = static_cast<std::size_t>(number);
      ++i;
    } else if (arg == "--idle-timeout-s" && has_value && ParseInt(argv[i + 1], 1, 3600, number)) {
      options.idle_timeout = std::chrono::seconds(number);
      ++i;
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--route-policy" && has_value) {
      std::ifstream in(service::PathFromUtf8(argv[++i]), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      std::string error;
      engine.route_policy = service::ParseRoutePolicy(text.str(), &error);
      if (!in || !error.empty()) {
        std::fprintf(stderr, "tolmaro-local-service: cannot use the route policy %s%s%s\n", argv[i],
                     error.empty() ? "" : ": bad ", error.c_str());
        return 2;
      }
    } else if (arg == "--status" && has_value && ParseInt(argv[i + 1], 100, 999, faults.status)) {
      ++i;
    } else if (arg == "--delay-ms" && has_value &&
               ParseInt(argv[i + 1], 0, 600000, faults.delay_ms)) {
      ++i;
    } else if (arg == "--close-early") {
      faults.close_early = true;
    } else if (arg == "--set-cookie" && has_value) {
      faults.set_cookie = argv[++i];
    } else if (arg == "--fault-on" && has_value) {
      const std::string which = argv[++i];
      if (which == "translate") {
        faults.fault_on = FaultTarget::kTranslate;
      } else if (which == "speech") {
        faults.fault_on = FaultTarget::kSpeech;
      } else if (which == "both") {
        faults.fault_on = FaultTarget::kBoth;
      } else {
        Usage(stderr);
        return 2;
      }
    } else if (arg == "--bundled-speech") {
      options.speech = service::SpeechSource::kBundled;
    } else if (arg == "--phrase-table") {
      phrase_table = true;
    } else if (arg == "--quiet") {
      options.log_requests = false;
    } else if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "tolmaro-local-service: bad argument \"%s\"\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
  }

  // The stop requests are taken on this thread (below), before any other thread starts.
  service::HoldStopRequests();

  auto translator = std::make_shared<service::ApertiumTranslator>(engine);
#ifdef _WIN32
  // What the modes name must all be there: a folder unzipped in part stops here, naming a file.
  if (!list && !phrase_table) {
    const auto missing = translator->MissingFiles();
    for (const auto& file : missing) {
      std::fprintf(stderr, "tolmaro-local-service: missing %s\n", file.c_str());
    }
    if (!missing.empty()) return 1;
  }
#endif
  const auto directions = translator->Directions();
  if (list) {
    for (const auto& [codes, mode] : directions)
      std::printf("%s %s\n", codes.c_str(), mode.c_str());
    // Then the routed ones: "uk-en via ru (ukr-rus rus-eng)".
    for (const auto& [pair, route] : translator->Routes()) {
      std::string via, modes;
      for (const auto& bridge : route.bridges) via += (via.empty() ? "" : " ") + bridge;
      for (const auto& mode : route.modes) modes += (modes.empty() ? "" : " ") + mode;
      std::printf("%s-%s via %s (%s)\n", pair.first.c_str(), pair.second.c_str(), via.c_str(),
                  modes.c_str());
    }
    return 0;
  }
  if (phrase_table) {
    options.translator = std::make_shared<service::PhraseTable>();
  } else {
    options.translator = translator;
  }

  // The test switches, as a layer around the service; none without them.
  if (faults.Any()) {
    try {
      options.layer = service::FaultLayer(faults);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tolmaro-local-service: %s\n", e.what());
      return 2;
    }
  }

  try {
#ifndef _WIN32
    options.listen_fd = service::TakeActivationSocket();
#endif
    service::Server server(options);
    std::printf("listening 127.0.0.1:%d\n", server.Port());
    std::fflush(stdout);
    std::string served;
    for (const auto& direction : directions) served += " " + direction.first;
    std::string folders;
    for (const auto& dir : engine.own_modes_dirs) folders += dir + " ";
    folders += engine.modes_dir;
    std::fprintf(stderr,
                 "tolmaro-local-service: %zu directions from %s:%s; %zu more through a bridge "
                 "language (--list)\n",
                 directions.size(), folders.c_str(), served.empty() ? " none" : served.c_str(),
                 translator->Routes().size());
    // The program opens on ru > en: that pipeline is started now, so that the first press
    // finds it warm. Requests meanwhile wait for it like any request of a busy direction.
    std::thread warm;
    if (!phrase_table) warm = std::thread([translator] { translator->Warm("ru", "en"); });
    const std::string why = service::WaitForStop();
    server.Stop();
    if (warm.joinable()) warm.join();
    std::fprintf(stderr, "tolmaro-local-service: stopped (%s), %zu requests\n", why.c_str(),
                 server.RequestCount());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolmaro-local-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
