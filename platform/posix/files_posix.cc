// POSIX files: open without truncating, take an exclusive lock so that no other process that
// honours locks shares the file, only then empty it and write every byte.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/module.h"

namespace tolmaro::platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void ThrowCreateError(const Text& path, int error_number) {
  throw EFCreateError("Cannot create file \"" + FullPathName(path) + "\". " +
                      SystemErrorText(error_number));
}

}  // namespace

Text SystemErrorText(int error_number) {
  char buffer[256] = {};
  // GNU strerror_r returns the text; the XSI one fills the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  Text text = ::strerror_r(error_number, buffer, sizeof buffer);
#else
  Text text = ::strerror_r(error_number, buffer, sizeof buffer) == 0 ? buffer : "Unknown error";
#endif
  while (!text.empty()) {
    const char c = text.back();
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '.') {
      text.pop_back();
    } else {
      break;
    }
  }
  return text;
}

Text FullPathName(const Text& path) {
  Text joined;
  if (!path.empty() && path[0] == '/') {
    joined = path;
  } else {
    std::vector<char> cwd(PATH_MAX + 1);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
    joined = Text(cwd.data()) + "/" + path;
  }
  // Resolve "." and ".." by the letters of the path, as the system's full-path routine does.
  std::vector<Text> parts;
  std::size_t i = 0;
  while (i <= joined.size()) {
    const auto next = joined.find('/', i);
    const auto end = next == Text::npos ? joined.size() : next;
    Text part = joined.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    if (next == Text::npos) break;
    i = next + 1;
  }
  Text full;
  for (const auto& part : parts) full += "/" + part;
  return full.empty() ? Text("/") : full;
}

void WriteWholeFile(const Text& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (fd.get() < 0) ThrowCreateError(path, errno);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    // A file system without locks still lets us write; only a lock held elsewhere refuses.
    if (e == EWOULDBLOCK || e == EINTR) ThrowCreateError(path, e);
  }
  // Write over the old content and cut the file to the new length afterwards: the file ends
  // up holding exactly the new bytes (or, when writing stops short, exactly what was written),
  // and file systems that flush a file emptied and rewritten on close are spared that cost.
  struct stat st {};
  const bool regular = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Keep exactly what was written; the short write is the failure reported.
      if (regular && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size() - left)) != 0) {
      }
      throw EWriteError();
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (regular && st.st_size > static_cast<off_t>(bytes.size()) &&
      ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) {
    throw EWriteError();
  }
}

Text ModuleFileName() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return Text();
  return Text(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace tolmaro::platform
