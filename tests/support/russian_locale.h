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

namespace detail {

// A fresh private folder for compiled locales, or "" when none can be made.
inline std::string MakeLocaleFolder() {
  char folder[] = "/tmp/tolmaro-locale-XXXXXX";
  return ::mkdtemp(folder) != nullptr ? folder : "";
}

// Compiles ru_RU in `coding` ("UTF-8", "KOI8-R") as `name` into `folder` unless it is there;
// whether it is there afterwards.
inline bool CompileRussianLocale(const std::string& folder, const std::string& coding,
                                 const std::string& name) {
  const std::string target = folder + "/" + name;
  std::error_code ignored;
  if (std::filesystem::exists(target + "/LC_CTYPE", ignored)) return true;
  const char* argv[] = {"localedef", "-i", "ru_RU", "-f", coding.c_str(), target.c_str(), nullptr};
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
  return std::filesystem::exists(target + "/LC_CTYPE", ignored);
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

// Switches the whole process to the Russian locale in `coding` (ru_RU.UTF-8 by default), as the
// toolkit does at start in a Russian session. Returns "" when it did, else why not.
inline std::string UseRussianLocale(const std::string& coding = "UTF-8") {
  ::unsetenv("LANGUAGE");  // it would choose the language of the messages over the locale
  const std::string name = "ru_RU." + coding;
  if (std::setlocale(LC_ALL, name.c_str()) != nullptr) return "";
  static detail::PrivateLocale made{detail::MakeLocaleFolder()};
  // Once LOCPATH names the private folder, every Russian locale must be made there.
  if (!made.folder.empty() && detail::CompileRussianLocale(made.folder, coding, name)) {
    ::setenv("LOCPATH", made.folder.c_str(), 1);
    if (std::setlocale(LC_ALL, name.c_str()) != nullptr) return "";
  }
  return "no " + name + " locale and localedef could not make one (the locales package)";
}

// Back to the C locale for the tests that follow.
class ScopedRussianLocale {
 public:
  explicit ScopedRussianLocale(const std::string& coding = "UTF-8")
      : error_(UseRussianLocale(coding)) {}
  ~ScopedRussianLocale() { std::setlocale(LC_ALL, "C"); }
  ScopedRussianLocale(const ScopedRussianLocale&) = delete;
  ScopedRussianLocale& operator=(const ScopedRussianLocale&) = delete;
  // "" when the locale is in force, else why not.
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
};

}  // namespace tolmaro::test
