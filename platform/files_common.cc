/*
 * Holds the file helpers that make no system call: the process-wide FileService that forwards to
 * WriteWholeFile, and splitting of paths and trimming of message text.
 */
#include "platform/files.h"
#include "platform/module.h"

namespace tolmaro::platform {
namespace {

class RealFiles final : public FileService {
 public:
  void WriteWholeFile(const Text& path, std::string_view bytes) override {
    platform::WriteWholeFile(path, bytes);
  }
};

}  // namespace

FileService& SystemFiles() {
  // A function-local static, made at the first call and shared by every caller.
  static RealFiles files;
  return files;
}

Text FolderOf(const Text& full_path) {
  const auto pos = full_path.find_last_of(kPathSeparator);
  if (pos == Text::npos) return Text();
  // The root keeps its separator: "/" on POSIX, "C:\" on Windows.
  if (pos == 0 || (pos == 2 && full_path[1] == ':')) return full_path.substr(0, pos + 1);
  return full_path.substr(0, pos);
}

Text FileNameOf(const Text& full_path) {
  const auto pos = full_path.find_last_of(kPathSeparator);
  return pos == Text::npos ? full_path : full_path.substr(pos + 1);
}

Text WithoutTrailingStops(Text text) {
  while (!text.empty()) {
    const char c = text.back();
    if (c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != '.') break;
    text.pop_back();
  }
  return text;
}

}  // namespace tolmaro::platform
