// Start-up benchmark runner: starts each program in turn on the current X display, measures
// the time from the start of the process to the mapping of its first top-level window, and its
// resident memory once the window has settled; then ends it. Programs take turns run by run so
// that both see the same machine; medians and ratios are printed side by side.
//
//   startup_runner ROUNDS NAME=PROGRAM NAME=PROGRAM ...
//
// Each program runs in a fresh empty folder (the program under test writes files beside itself
// and into its current directory), with its stdout and stderr on /dev/null.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
  std::string name;
  std::string path;
  std::vector<double> start_ms;
  std::vector<double> rss_mb;
};

double RssMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return -1;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs `program` once; false when it showed no window within the time limit.
bool RunOnce(Display* display, Program& program, int round) {
  char folder[] = "/tmp/tolmaro-startup.XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  const std::string copy = std::string(folder) + "/" + program.name;
  {
    std::ifstream in(program.path, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  chmod(copy.c_str(), 0755);

  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);  // drop what came before this start

  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool mapped = false;
  const auto limit = start + std::chrono::seconds(30);
  while (!mapped && Clock::now() < limit) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) {
        mapped = true;
        break;
      }
    }
    if (!mapped) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the first paint settle
  const double rss = RssMb(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!mapped) {
    std::fprintf(stderr, "round %d: %s showed no window\n", round, program.name.c_str());
    return false;
  }
  if (round >= 0) {  // round -1 warms the caches and is not counted
    program.start_ms.push_back(ms);
    program.rss_mb.push_back(rss);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_runner ROUNDS NAME=PROGRAM ...\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  std::vector<Program> programs;
  for (int i = 2; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (eq == nullptr) return 2;
    programs.push_back(
        {std::string(argv[i], static_cast<std::size_t>(eq - argv[i])), eq + 1, {}, {}});
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  for (int round = -1; round < rounds; ++round) {
    for (Program& program : programs) {
      if (!RunOnce(display, program, round)) return 1;
    }
  }
  std::printf("%-12s %8s %14s %14s\n", "program", "rounds", "start ms (med)", "RSS MB (med)");
  for (const Program& p : programs) {
    std::printf("%-12s %8zu %14.1f %14.1f\n", p.name.c_str(), p.start_ms.size(), Median(p.start_ms),
                Median(p.rss_mb));
  }
  if (programs.size() >= 2) {
    const Program& a = programs[0];
    const Program& b = programs[1];
    std::printf("%s / %s: start time ratio %.3f, RSS difference %+.1f MB\n", a.name.c_str(),
                b.name.c_str(), Median(a.start_ms) / Median(b.start_ms),
                Median(a.rss_mb) - Median(b.rss_mb));
  }
  XCloseDisplay(display);
  return 0;
}
