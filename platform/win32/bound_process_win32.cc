// A program bound to this one on Windows: created suspended with no window and no inherited
// handle, put into a Job object of its own that kills what it holds when its last handle closes
// (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE), then let run. Only this program holds the job's handle
// (not inheritable), so the job closes, and the program ends, when this program ends, whether
// it returns, crashes or is killed; what the program starts itself joins the job too.
#include <windows.h>

#include <utility>

#include "platform/bound_process.h"
#include "platform/command_line.h"
#include "platform/files.h"

namespace tolmaro::platform {
namespace {

class JobProcess final : public BoundProcess {
 public:
  JobProcess(HANDLE job, HANDLE process) : job_(job), process_(process) {}
  ~JobProcess() override {
    ::CloseHandle(process_);
    ::CloseHandle(job_);  // the last handle of the job: the program ends with it
  }
  JobProcess(const JobProcess&) = delete;
  JobProcess& operator=(const JobProcess&) = delete;

  bool Running() override { return ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  long ExitCode() override {
    DWORD code = 0;
    if (Running() || !::GetExitCodeProcess(process_, &code)) return -1;
    return static_cast<long>(code);
  }

 private:
  HANDLE job_;
  HANDLE process_;
};

class JobStarter final : public BoundProcessStarter {
 public:
  std::unique_ptr<BoundProcess> Start(const Text& program, const std::vector<Text>& args,
                                      const Text& working_dir, Text& failure) override {
    const auto fail = [&failure](DWORD error) {
      failure = SystemErrorText(static_cast<int>(error));
      return nullptr;
    };
    // No security attributes: the handle is not inheritable.
    HANDLE job = ::CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) return fail(::GetLastError());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(job);
      return fail(error);
    }
    Text command_line = CommandLine(program, args);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The program's path is given apart from the command line, so no search takes place.
    if (!::CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr,
                          /*bInheritHandles=*/FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                          nullptr, working_dir.empty() ? nullptr : working_dir.c_str(), &startup,
                          &info)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(job);
      return fail(error);
    }
    if (!::AssignProcessToJobObject(job, info.hProcess)) {
      const DWORD error = ::GetLastError();
      ::TerminateProcess(info.hProcess, 1);
      ::CloseHandle(info.hThread);
      ::CloseHandle(info.hProcess);
      ::CloseHandle(job);
      return fail(error);
    }
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);
    return std::make_unique<JobProcess>(job, info.hProcess);
  }
};

}  // namespace

BoundProcessStarter* SystemBoundProcessStarter() {
  static JobStarter starter;
  return &starter;
}

}  // namespace tolmaro::platform
