// Files on Windows through the ANSI API: CreateFileA with CREATE_ALWAYS and no sharing, one
// WriteFile, the handle closed on every path; system texts from FormatMessageA.
#include <windows.h>

#include <vector>

#include "platform/files.h"
#include "platform/module.h"

namespace tolmaro::platform {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

[[noreturn]] void ThrowCreateError(const Text& path, DWORD error_code) {
  throw EFCreateError("Cannot create file \"" + FullPathName(path) + "\". " +
                      SystemErrorText(static_cast<int>(error_code)));
}

}  // namespace

Text SystemErrorText(int error_number) {
  char* buffer = nullptr;
  // Language 0: the user's language, as the system picks it.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error_number), 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  Text text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  return WithoutTrailingStops(std::move(text));
}

Text FullPathName(const Text& path) {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length =
        ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return path;
    if (length < buffer.size()) return Text(buffer.data(), length);
    buffer.resize(length + 1);  // too small: `length` is the size it needs
  }
}

void WriteWholeFile(const Text& path, std::string_view bytes) {
  // Read and write access, shared with nobody, replacing any file of that name.
  Handle file(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) ThrowCreateError(path, ::GetLastError());
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD ask = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!::WriteFile(file.get(), p, ask, &written, nullptr) || written == 0) throw EWriteError();
    p += written;
    left -= written;
  }
}

Text ModuleFileName() {
  // MAX_PATH + 1 characters first; a longer path gets a larger buffer rather than a cut one.
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return Text();
    if (length < buffer.size()) return Text(buffer.data(), length);
    if (buffer.size() >= 32768) return Text();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tolmaro::platform
