// The service's outside programs on Windows: CreateProcessW with only the pipe ends a program
// needs made inheritable (and named in its handle list), every program in the service's Job
// object (closed with the service, it ends them), no console, overlapped named pipes at
// the two ends of a chain so that a request is bounded by its deadline.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <mutex>

#include "platform/command_line.h"
#include "tools/local-service/process.h"

namespace tolmaro::localservice {
namespace {

using Clock = std::chrono::steady_clock;

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text != nullptr ? text : L"";
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : Utf8(message);
}

// The command line of a program and its arguments (never empty), quoted as the C runtime's
// parser reads it back. The quoting looks at ASCII marks only, which UTF-8 never uses inside
// a character, so quoting before widening gives the same line.
std::wstring CommandLine(const Command& args) {
  return Wide(platform::CommandLine(args.front(), Command(args.begin() + 1, args.end())));
}

// This process's environment with `extra` put in (names compared without case), as a block for
// CreateProcessW, sorted by name as the system keeps it; empty: the process's own.
std::wstring EnvironmentBlock(const std::vector<std::string>& extra) {
  if (extra.empty()) return std::wstring();
  std::vector<std::wstring> entries;
  for (const auto& x : extra) entries.push_back(Wide(x));
  const std::size_t added = entries.size();
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* p = strings; p != nullptr && *p != L'\0'; p += std::wcslen(p) + 1) {
    const std::wstring entry = p;
    const auto eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with "="
    bool replaced = false;
    for (std::size_t k = 0; k < added; ++k) {
      const auto x_eq = entries[k].find(L'=');
      if (eq == x_eq && ::_wcsnicmp(entry.c_str(), entries[k].c_str(), eq) == 0) replaced = true;
    }
    if (!replaced) entries.push_back(entry);
  }
  if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
  const auto name = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); };
  std::sort(entries.begin(), entries.end(), [&](const std::wstring& a, const std::wstring& b) {
    return ::_wcsicmp(name(a).c_str(), name(b).c_str()) < 0;
  });
  std::wstring block;
  for (const auto& entry : entries) block += entry + L'\0';
  block.push_back(L'\0');
  return block;
}

// The Job object every program of the service runs in. Its handle is closed only when the
// service ends, and then the system ends every program in it; a program that crashes ends at
// once instead of waiting on an error report.
HANDLE ServiceJob() {
  static const HANDLE job = [] {
    // A crashing program shows no box and starts no debugger (the programs inherit the mode).
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    HANDLE handle = ::CreateJobObjectW(nullptr, nullptr);
    if (handle != nullptr) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags =
          JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
      ::SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return handle;
  }();
  return job;
}

// Only one program starts at a time: the handles it inherits are inheritable only meanwhile,
// so no other program of the service can take a copy of them (a copy would keep a pipe open
// after its stage ended).
std::mutex& StartMutex() {
  static std::mutex mutex;
  return mutex;
}

HANDLE OpenNullDevice(bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  return ::CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

void CloseHandleOnce(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  handle = nullptr;
}

// A started program: its process handle and id; null process when it could not start.
struct Started {
  HANDLE process = nullptr;
  DWORD id = 0;
  DWORD error = 0;
};

// Starts `args` with the three standard handles given (each made inheritable only while it
// starts), in the service's Job object, with no console at all (DETACHED_PROCESS: no window,
// and no console host process beside every stage, as CREATE_NO_WINDOW would start one).
Started StartProgram(const Command& args, const StageOptions& options, HANDLE in, HANDLE out,
                     HANDLE err) {
  Started started;
  const std::wstring application = Wide(args[0]);
  std::wstring command_line = CommandLine(args);
  const std::wstring environment = EnvironmentBlock(options.environment);
  const std::wstring folder = Wide(options.working_dir);

  HANDLE handles[3] = {in, out, err};
  std::size_t count = 0;
  HANDLE unique[3];
  for (HANDLE h : handles) {
    bool seen = false;
    for (std::size_t k = 0; k < count; ++k) seen = seen || unique[k] == h;
    if (!seen) unique[count++] = h;
  }
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    started.error = ::GetLastError();
    return started;
  }
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, unique,
                              count * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = in;
  info.StartupInfo.hStdOutput = out;
  info.StartupInfo.hStdError = err;
  info.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  const HANDLE job = ServiceJob();
  {
    std::lock_guard<std::mutex> lock(StartMutex());
    for (std::size_t k = 0; k < count; ++k) {
      ::SetHandleInformation(unique[k], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    const BOOL ok =
        ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                         DETACHED_PROCESS | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                             EXTENDED_STARTUPINFO_PRESENT,
                         environment.empty() ? nullptr : const_cast<wchar_t*>(environment.data()),
                         folder.empty() ? nullptr : folder.c_str(), &info.StartupInfo, &process);
    started.error = ok ? 0 : ::GetLastError();
    for (std::size_t k = 0; k < count; ++k) {
      ::SetHandleInformation(unique[k], HANDLE_FLAG_INHERIT, 0);
    }
  }
  ::DeleteProcThreadAttributeList(attributes);
  if (started.error != 0) return started;
  // In a job that closes with the service. Should the system refuse (a job it cannot nest in),
  // the program still runs in the job the service itself was started in, if any.
  if (job != nullptr) ::AssignProcessToJobObject(job, process.hProcess);
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  started.process = process.hProcess;
  started.id = process.dwProcessId;
  return started;
}

// A pipe with an overlapped end for the service (reading or writing) and a plain end for a
// program; false when it cannot be made.
bool MakeServicePipe(bool service_writes, HANDLE& service_end, HANDLE& program_end) {
  static std::atomic<unsigned> counter{0};
  wchar_t name[128];
  std::swprintf(name, 128, L"\\\\.\\pipe\\tolmaro-local-service-%lu-%u", ::GetCurrentProcessId(),
                counter.fetch_add(1));
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  service_end = ::CreateNamedPipeW(
      name,
      (service_writes ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED |
          FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536, 65536,
      0, &sa);
  if (service_end == INVALID_HANDLE_VALUE) {
    service_end = nullptr;
    return false;
  }
  program_end = ::CreateFileW(name, service_writes ? GENERIC_READ : GENERIC_WRITE, 0, &sa,
                              OPEN_EXISTING, 0, nullptr);
  if (program_end == INVALID_HANDLE_VALUE) {
    program_end = nullptr;
    CloseHandleOnce(service_end);
    return false;
  }
  return true;
}

class Win32Chain final : public StageChain {
 public:
  Win32Chain() {
    write_event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    read_event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }

  ~Win32Chain() override {
    Stop();
    CloseHandleOnce(write_event_);
    CloseHandleOnce(read_event_);
  }

  bool Start(const std::vector<Command>& stages, const StageOptions& options, std::string* error) {
    HANDLE null_out = OpenNullDevice(true);
    HANDLE stage_in = nullptr;
    HANDLE last_out = nullptr;
    bool ok = write_event_ != nullptr && read_event_ != nullptr &&
              null_out != INVALID_HANDLE_VALUE && MakeServicePipe(true, in_, stage_in) &&
              MakeServicePipe(false, out_, last_out);
    for (std::size_t k = 0; k < stages.size() && ok; ++k) {
      HANDLE stage_out = nullptr;
      HANDLE next_in = nullptr;
      if (k + 1 == stages.size()) {
        stage_out = last_out;
        last_out = nullptr;
      } else {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
        if (!::CreatePipe(&next_in, &stage_out, &sa, 65536)) {
          ok = false;
          break;
        }
      }
      const Started started = StartProgram(stages[k], options, stage_in, stage_out, null_out);
      if (started.process == nullptr) {
        ok = false;
        if (error != nullptr) {
          *error = "cannot start " + stages[k][0] + ": " + SystemMessage(started.error);
        }
      } else {
        processes_.push_back(started.process);
        ids_.push_back(static_cast<pid_t>(started.id));
      }
      CloseHandleOnce(stage_in);
      CloseHandleOnce(stage_out);
      stage_in = next_in;
    }
    CloseHandleOnce(stage_in);
    CloseHandleOnce(last_out);
    if (null_out != INVALID_HANDLE_VALUE) ::CloseHandle(null_out);
    return ok;
  }

  Result Exchange(std::string_view request, char end, Clock::time_point deadline,
                  std::string& answer, bool& all_written) override {
    std::size_t sent = 0;
    all_written = request.empty();
    OVERLAPPED write_op{};
    OVERLAPPED read_op{};
    bool writing = false;
    bool reading = false;
    // Whatever is still under way when this ends is cancelled and waited for: the buffers it
    // works on are this call's.
    const auto finish = [&](Result result) {
      DWORD ignored = 0;
      if (writing) {
        ::CancelIoEx(in_, &write_op);
        ::GetOverlappedResult(in_, &write_op, &ignored, TRUE);
      }
      if (reading) {
        ::CancelIoEx(out_, &read_op);
        ::GetOverlappedResult(out_, &read_op, &ignored, TRUE);
      }
      return result;
    };
    for (;;) {
      if (!writing && sent < request.size()) {
        write_op = OVERLAPPED{};
        write_op.hEvent = write_event_;
        ::ResetEvent(write_event_);
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(request.size() - sent, 1 << 20));
        if (!::WriteFile(in_, request.data() + sent, chunk, nullptr, &write_op) &&
            ::GetLastError() != ERROR_IO_PENDING) {
          return finish(Result::kFailed);  // the first stage ended
        }
        writing = true;
      }
      if (!reading) {
        read_op = OVERLAPPED{};
        read_op.hEvent = read_event_;
        ::ResetEvent(read_event_);
        if (!::ReadFile(out_, buffer_, sizeof buffer_, nullptr, &read_op) &&
            ::GetLastError() != ERROR_IO_PENDING) {
          return finish(Result::kFailed);  // the last stage ended
        }
        reading = true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return finish(Result::kTimedOut);
      HANDLE events[2];
      DWORD count = 0;
      events[count++] = read_event_;
      if (writing) events[count++] = write_event_;
      const DWORD waited = ::WaitForMultipleObjects(count, events, FALSE, static_cast<DWORD>(left));
      if (waited == WAIT_TIMEOUT) continue;  // the deadline check above ends it
      if (waited == WAIT_FAILED) return finish(Result::kFailed);
      DWORD n = 0;
      if (writing && ::WaitForSingleObject(write_event_, 0) == WAIT_OBJECT_0) {
        writing = false;
        if (!::GetOverlappedResult(in_, &write_op, &n, FALSE)) return finish(Result::kFailed);
        sent += n;
        all_written = sent == request.size();
      }
      if (::WaitForSingleObject(read_event_, 0) == WAIT_OBJECT_0) {
        reading = false;
        if (!::GetOverlappedResult(out_, &read_op, &n, FALSE)) return finish(Result::kFailed);
        const std::size_t before = answer.size();
        answer.append(buffer_, n);
        if (answer.find(end, before) != std::string::npos) return finish(Result::kDone);
        if (answer.size() > kMaxAnswer) return finish(Result::kFailed);
      }
    }
  }

  bool Alive() override {
    for (HANDLE process : processes_) {
      if (::WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return false;
    }
    return true;
  }

  std::vector<pid_t> Ids() const override { return ids_; }

 private:
  // Ends every stage and waits for it.
  void Stop() {
    CloseHandleOnce(in_);
    CloseHandleOnce(out_);
    for (HANDLE& process : processes_) {
      ::TerminateProcess(process, 1);
      ::WaitForSingleObject(process, INFINITE);
      CloseHandleOnce(process);
    }
    processes_.clear();
    ids_.clear();
  }

  std::vector<HANDLE> processes_;
  std::vector<pid_t> ids_;
  HANDLE in_ = nullptr;   // the first stage's input, written overlapped
  HANDLE out_ = nullptr;  // the last stage's output, read overlapped
  HANDLE write_event_ = nullptr;
  HANDLE read_event_ = nullptr;
  char buffer_[16384];
};

HANDLE stop_event = nullptr;
std::atomic<const char*> stop_reason{"Ctrl+C"};

BOOL WINAPI OnConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
      stop_reason = "Ctrl+C";
      break;
    case CTRL_BREAK_EVENT:
      stop_reason = "Ctrl+Break";
      break;
    default:
      stop_reason = "closed";
      break;
  }
  ::SetEvent(stop_event);
  // Closing, logging off and shutting down end the process when this returns: give the main
  // thread a moment to stop the server first.
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) ::Sleep(2000);
  return TRUE;
}

}  // namespace

std::unique_ptr<StageChain> StageChain::Start(const std::vector<Command>& stages,
                                              const StageOptions& options, std::string* error) {
  if (!EveryStageNamesAProgram(stages, error)) return nullptr;
  auto chain = std::make_unique<Win32Chain>();
  if (!chain->Start(stages, options, error)) return nullptr;  // its destructor ends the rest
  return chain;
}

bool RunTool(const Command& args, std::chrono::milliseconds limit, const StageOptions& options) {
  if (args.empty()) return false;
  HANDLE null_in = OpenNullDevice(false);
  HANDLE null_out = OpenNullDevice(true);
  Started started;
  if (null_in != INVALID_HANDLE_VALUE && null_out != INVALID_HANDLE_VALUE) {
    started = StartProgram(args, options, null_in, null_out, null_out);
  }
  if (null_in != INVALID_HANDLE_VALUE) ::CloseHandle(null_in);
  if (null_out != INVALID_HANDLE_VALUE) ::CloseHandle(null_out);
  if (started.process == nullptr) return false;
  DWORD status = 1;
  if (::WaitForSingleObject(started.process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    ::TerminateProcess(started.process, 1);
    ::WaitForSingleObject(started.process, INFINITE);
  } else {
    ::GetExitCodeProcess(started.process, &status);
  }
  ::CloseHandle(started.process);
  return status == 0;
}

std::string MakePrivateFolder() {
  // Under the user's own temporary folder, which only the user (and administrators) can read.
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return std::string();
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[64];
    std::swprintf(name, 64, L"tolmaro-local-service-%lu-%u-%llu", ::GetCurrentProcessId(),
                  counter.fetch_add(1), static_cast<unsigned long long>(::GetTickCount64()));
    const std::wstring path = std::wstring(temp) + name;
    if (::CreateDirectoryW(path.c_str(), nullptr)) return Utf8(path);
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return std::string();
  }
  return std::string();
}

std::string ProgramFolder() {
  std::wstring path(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return std::string();
  path.resize(n);
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : Utf8(path.substr(0, slash));
}

std::string NarrowSafePath(const std::string& utf8_path) {
  const std::wstring wide = Wide(utf8_path);
  const DWORD n = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (n == 0) return utf8_path;
  std::wstring short_path(n, L'\0');
  const DWORD m = ::GetShortPathNameW(wide.c_str(), short_path.data(), n);
  if (m == 0 || m >= n) return utf8_path;
  short_path.resize(m);
  return Utf8(short_path);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int k = 0; k < count; ++k) args.push_back(Utf8(wide[k]));
  ::LocalFree(wide);
  return args;
}

void HoldStopRequests() {
  stop_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

std::string WaitForStop() {
  ::WaitForSingleObject(stop_event, INFINITE);
  return stop_reason.load();
}

SignalsHeldForNewThreads::SignalsHeldForNewThreads() = default;
SignalsHeldForNewThreads::~SignalsHeldForNewThreads() = default;

}  // namespace tolmaro::localservice
