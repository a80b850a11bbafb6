// From "play" to the first audible sample, on the null sink of a PulseAudio daemon (PULSE_SERVER;
// bench/media_bench.sh starts a private one), its monitor recorded in fragments of 2 ms; and the
// resident memory while playing. Players, taken in turn in every round so that all meet the same
// load:
//   tolmaro Play()    the program's player, PulseMedia::Play in this process (the delay the
//                     program adds to a translation run); memory: what this process grew by
//   tolmaro process   the same player in a small process of its own (`media_bench play MP3`),
//                     timed from its start, like the two below; memory: that process's
//   mpg123            `mpg123 -q -o pulse MP3`
//   paplay            `paplay WAV` of the gaplessly decoded MP3: no decoding at all, the floor
// Prints the median, 90th percentile and least delay of each, its median memory, and the
// medians' ratio to paplay's.
//   media_bench MP3 WAV [ROUNDS]
//   media_bench play MP3      plays MP3 to its end with the program's player
//   media_bench listen SECONDS  waits for sound and prints the wall-clock time of its first
//                             sample (nanoseconds since the epoch), or "none"
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/media_pulse.h"
#include "tests/support/private_pulse.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

long ResidentKb(pid_t pid) {
  std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                : "/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string Monitor() {
  return std::string(tolmaro::test::PrivatePulse::kSink) + ".monitor";
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(i, values.size() - 1)];
}

struct Player {
  std::string name;
  // Starts playing; returns the process, or 0 when the playing is in this process.
  std::function<pid_t()> start;
  std::function<void()> stop_in_process;
  std::vector<double> delays_ms;
  std::vector<double> memory_kb;
  int unheard = 0;
};

int Compare(const std::string& self, const std::string& mp3, const std::string& wav, int rounds) {
  tolmaro::test::MonitorRecorder recorder(Monitor());
  if (!recorder.Recording()) {
    std::fprintf(stderr, "cannot record %s: %s\n", Monitor().c_str(), recorder.Error().c_str());
    return 64;
  }
  tolmaro::platform::PulseMedia media;
  std::vector<Player> players;
  players.push_back({"tolmaro Play()",
                     [&] {
                       media.Play(mp3);
                       return pid_t{0};
                     },
                     [&] { media.Stop(mp3); },
                     {},
                     {},
                     0});
  players.push_back({"tolmaro process", [&] { return Spawn({self, "play", mp3}); }, {}, {}, {}, 0});
  players.push_back({"mpg123 -o pulse",
                     [&] {
                       return Spawn({"mpg123", "-q", "-o", "pulse", mp3});
                     },
                     {},
                     {},
                     {},
                     0});
  players.push_back({"paplay (WAV)", [&] { return Spawn({"paplay", wav}); }, {}, {}, {}, 0});

  for (int round = 0; round < rounds; ++round) {
    for (Player& player : players) {
      // Silence first: nothing of the previous play left in the sink.
      for (int i = 0; i < 20 && !recorder.SilentFor(150ms); ++i) {
      }
      const long before_kb = ResidentKb(0);
      recorder.Arm();
      const auto start = Clock::now();
      const pid_t pid = player.start();
      if (pid < 0) {
        std::fprintf(stderr, "%s did not start\n", player.name.c_str());
        return 1;
      }
      const auto heard = recorder.WaitForSound(5s);
      if (heard) {
        player.delays_ms.push_back(
            std::chrono::duration<double, std::milli>(*heard - start).count());
      } else {
        ++player.unheard;
      }
      // The memory while playing, a little into the sound.
      std::this_thread::sleep_for(150ms);
      const long kb = pid == 0 ? ResidentKb(0) - before_kb : ResidentKb(pid);
      player.memory_kb.push_back(static_cast<double>(kb));
      if (pid == 0) {
        player.stop_in_process();
      } else {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }

  std::printf(
      "%d rounds; from play to the first sample above 1000/32767 on the null sink's "
      "monitor\n",
      rounds);
  std::printf("%-17s %9s %9s %9s %12s %8s\n", "player", "median", "p90", "min", "memory (MB)",
              "unheard");
  const double floor_ms = Percentile(players.back().delays_ms, 0.5);
  for (const Player& p : players) {
    std::printf("%-17s %7.1fms %7.1fms %7.1fms %12.2f %8d   x%.2f of paplay\n", p.name.c_str(),
                Percentile(p.delays_ms, 0.5), Percentile(p.delays_ms, 0.9),
                Percentile(p.delays_ms, 0.0), Percentile(p.memory_kb, 0.5) / 1024.0, p.unheard,
                floor_ms > 0 ? Percentile(p.delays_ms, 0.5) / floor_ms : 0.0);
  }
  std::printf(
      "(memory: tolmaro Play() is what this process grew by while playing, the others "
      "the player process's resident memory)\nevery delay in order (ms):\n");
  for (const Player& p : players) {
    std::printf("%-17s", p.name.c_str());
    for (const double d : p.delays_ms) std::printf(" %.0f", d);
    std::printf("\n");
  }
  return 0;
}

int PlayToEnd(const std::string& mp3) {
  tolmaro::platform::PulseMedia media;
  media.Play(mp3);
  while (media.Playing(mp3)) std::this_thread::sleep_for(10ms);
  return 0;
}

int Listen(int seconds) {
  tolmaro::test::MonitorRecorder recorder(Monitor());
  if (!recorder.Recording()) return 64;
  // Wall clock now, against the steady clock: the moment of the first sample on the wall clock.
  timespec wall{};
  ::clock_gettime(CLOCK_REALTIME, &wall);
  const auto steady_now = Clock::now();
  recorder.Arm();
  std::printf("ready\n");
  std::fflush(stdout);
  const auto heard = recorder.WaitForSound(std::chrono::seconds(seconds));
  if (!heard) {
    std::printf("none\n");
    return 1;
  }
  const long long wall_ns =
      static_cast<long long>(wall.tv_sec) * 1000000000LL + wall.tv_nsec +
      std::chrono::duration_cast<std::chrono::nanoseconds>(*heard - steady_now).count();
  std::printf("%lld\n", wall_ns);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = "/proc/self/exe";
  if (argc == 3 && std::string(argv[1]) == "play") return PlayToEnd(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "listen") return Listen(std::atoi(argv[2]));
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MP3 WAV [ROUNDS] | play MP3 | listen SECONDS\n", argv[0]);
    return 64;
  }
  char own[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", own, sizeof own - 1);
  return Compare(n > 0 ? std::string(own, static_cast<std::size_t>(n)) : std::string(argv[0]),
                 argv[1], argv[2], argc > 3 ? std::atoi(argv[3]) : 20);
}
