// The local translation service on loopback, at the build's TOLMARO_LOCAL_SERVICE_PORT; where
// the system lets the program start it (Windows), started from the program's own folder when
// nothing answers there.
#include <memory>
#include <utility>

#include "platform/bound_process.h"
#include "platform/module.h"
#include "translate/local_service_start.h"
#include "translate/service_host.h"

namespace tolmaro {

Text ServiceHost() {
  return "127.0.0.1:" TOLMARO_LOCAL_SERVICE_PORT;
}

std::unique_ptr<ServiceGate> StartServiceHost() {
  platform::BoundProcessStarter* starter = platform::SystemBoundProcessStarter();
  if (starter == nullptr) return nullptr;
  LocalServiceStartOptions options;
  options.working_dir = platform::FolderOf(platform::ModuleFileName());
  options.program = options.working_dir;
  if (options.program.empty() || options.program.back() != platform::kPathSeparator) {
    options.program.push_back(platform::kPathSeparator);
  }
  options.program += platform::kLocalServiceProgram;
  options.port = std::stoi(TOLMARO_LOCAL_SERVICE_PORT);
  return std::make_unique<LocalServiceStart>(*starter, std::move(options));
}

}  // namespace tolmaro
