/*
 * Defers loading the media module until the first play command, then forwards every command to the
 * service that the module's factory made. The tried_ flag limits loading to one attempt, whether
 * it succeeds or fails.
 */
#include "platform/lazy_media.h"

#include <utility>

#include "platform/loadable_module.h"
#include "platform/module.h"

namespace tolmaro::platform {

Text MediaModulePath() {
  const Text folder = FolderOf(ModuleFileName());
  if (folder.empty()) return Text();
  Text path = folder;
  // FolderOf keeps the separator of a root, so one is added only when it is missing.
  if (path.back() != kPathSeparator) path += kPathSeparator;
  return path + kMediaModuleFileName;
}

LazyMediaService::LazyMediaService(Text module_path) : module_path_(std::move(module_path)) {}

LazyMediaService::~LazyMediaService() = default;

void LazyMediaService::SendCommand(const Text& command) {
  if (!service_) {
    // Nothing has played yet, so there is nothing to stop or change: only "play" opens.
    if (tried_ || command.rfind("play ", 0) != 0) return;
    tried_ = true;
    if (module_path_.empty()) return;
    const auto factory =
        reinterpret_cast<MediaModuleFactory>(LoadModuleSymbol(module_path_, kMediaModuleFactory));
    if (factory == nullptr) return;
    service_.reset(factory());
    if (!service_) return;
  }
  service_->SendCommand(command);
}

bool LazyMediaService::IsPlaying(const Text& name) const {
  return service_ != nullptr && service_->IsPlaying(name);
}

long long LazyMediaService::PlayedMs(const Text& name) const {
  return service_ != nullptr ? service_->PlayedMs(name) : 0;
}

}  // namespace tolmaro::platform
