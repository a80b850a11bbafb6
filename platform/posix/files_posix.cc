// POSIX files: open without truncating, take an exclusive lock so that no other process that
// honours locks shares the file, only then empty it and write every byte.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/cp1251.h"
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
  throw EFCreateError("Cannot create file \"" + PathText(FullPathName(path)) + "\". " +
                      SystemErrorText(error_number));
}

// A text of the C library in the coding of the current locale (UTF-8 in a Russian desktop
// session once the toolkit has taken the user's locale), as Text.
Text LocaleText(const std::string& text) {
  const char* codeset = ::nl_langinfo(CODESET);
  const std::string_view name = codeset != nullptr ? codeset : "";
  if (name == "UTF-8" || name == "ANSI_X3.4-1968" || name.empty()) return cp1251::FromUtf8(text);
  // Any other coding goes through UTF-8; what cannot be read becomes "?".
  const iconv_t to_utf8 = ::iconv_open("UTF-8", codeset);
  if (to_utf8 == reinterpret_cast<iconv_t>(-1)) return cp1251::FromUtf8(text);
  std::string utf8;
  std::vector<char> in(text.begin(), text.end());
  char* in_p = in.data();
  std::size_t in_left = in.size();
  char out[256];
  while (in_left > 0) {
    char* out_p = out;
    std::size_t out_left = sizeof out;
    const std::size_t r = ::iconv(to_utf8, &in_p, &in_left, &out_p, &out_left);
    utf8.append(out, static_cast<std::size_t>(out_p - out));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      utf8 += '?';  // a byte this coding does not know, or a sequence cut short
      ++in_p;
      --in_left;
    }
  }
  ::iconv_close(to_utf8);
  return cp1251::FromUtf8(utf8);
}

}  // namespace

Text SystemErrorText(int error_number) {
  char buffer[256] = {};
  // GNU strerror_r returns the text; the XSI one fills the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  Text text = LocaleText(::strerror_r(error_number, buffer, sizeof buffer));
#else
  Text text =
      LocaleText(::strerror_r(error_number, buffer, sizeof buffer) == 0 ? buffer : "Unknown error");
#endif
  return WithoutTrailingStops(std::move(text));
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

Text PathText(const Text& system_path) {
  // File names are UTF-8 here, whatever the locale.
  return cp1251::FromUtf8(system_path);
}

Text ModuleFileName() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return Text();
  return Text(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace tolmaro::platform
