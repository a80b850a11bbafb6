// The stages' system layer on POSIX: the arguments as they come, plain read/write.
#include <unistd.h>

#include <cerrno>

#include "tools/rus-eng/stage_system.h"

namespace tolmaro::ruseng {

// Skips argv[0] only when there is one: with argc 3 the result holds argv[1] and argv[2], and with
// argc 0 the range is empty.
std::vector<std::string> StageArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// POSIX standard streams already pass bytes unchanged, so there is nothing to set.
void UseBinaryStandardStreams() {}

long ReadStandardInput(char* into, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(0, into, size);
    // A read cut short by a signal is retried instead of being reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

bool WriteStandardOutput(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(1, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress counts as a failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::FILE* OpenForReading(const std::string& path) {
  return std::fopen(path.c_str(), "rb");
}

}  // namespace tolmaro::ruseng
