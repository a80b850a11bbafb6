#pragma once
// A Russian desktop session for tests that depend on the user's locale: the C library's texts
// then come in Russian, as UTF-8. A system without the compiled ru_RU.UTF-8 locale gets one
// made with localedef in a private folder (LOCPATH), so no root rights are needed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

extern char** environ;

namespace tolmaro::test {

inline constexpr const char* kRussianLocale = "ru_RU.UTF-8";

namespace detail {

// Compiles ru_RU.UTF-8 into a fresh folder; that folder, or "" when localedef failed.
inline std::string CompileRussianLocale() {
  char folder[] = "/tmp/tolmaro-locale-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return "";
  const std::string target = std::string(folder) + "/" + kRussianLocale;
  const char* argv[] = {"localedef", "-i", "ru_RU", "-f", "UTF-8", target.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (::posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char**>(argv), environ) ==
      0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  // localedef warns (exit code 1) about some locale sources and still writes the locale.
  std::error_code ignored;
  if (!std::filesystem::exists(target + "/LC_CTYPE", ignored)) {
    std::filesystem::remove_all(folder, ignored);
    return "";
  }
  return folder;
}

// Removes the private locale folder when the test program ends.
struct PrivateLocale {
  std::string folder;
  ~PrivateLocale() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace detail

// Switches the whole process to ru_RU.UTF-8, as the toolkit does at start in a Russian session.
// Returns "" when it did, else why not.
inline std::string UseRussianLocale() {
  ::unsetenv("LANGUAGE");  // it would choose the language of the messages over the locale
  if (std::setlocale(LC_ALL, kRussianLocale) != nullptr) return "";
  static detail::PrivateLocale made{detail::CompileRussianLocale()};
  if (made.folder.empty()) {
    return "no ru_RU.UTF-8 locale and localedef could not make one (the locales package)";
  }
  ::setenv("LOCPATH", made.folder.c_str(), 1);
  if (std::setlocale(LC_ALL, kRussianLocale) != nullptr) return "";
  return "ru_RU.UTF-8 made by localedef but not usable";
}

// Back to the C locale for the tests that follow.
class ScopedRussianLocale {
 public:
  ScopedRussianLocale() : error_(UseRussianLocale()) {}
  ~ScopedRussianLocale() { std::setlocale(LC_ALL, "C"); }
  ScopedRussianLocale(const ScopedRussianLocale&) = delete;
  ScopedRussianLocale& operator=(const ScopedRussianLocale&) = delete;
  // "" when the locale is in force, else why not.
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
};

}  // namespace tolmaro::test
