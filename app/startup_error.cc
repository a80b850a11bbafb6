/*
 * Turns a failure caught during start-up into the text of one message box. FailureClassName picks
 * the class name and StartupErrorText lays out the text. ReportStartupError gathers the
 * executable's file name and the code offset of the failing step, then shows the box.
 */
#include "app/startup_error.h"

#include <cstdio>
#include <new>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

#include "gui/application.h"
#include "gui/message_box.h"
#include "platform/code_address.h"
#include "platform/exception.h"
#include "platform/module.h"

namespace tolmaro {
namespace {

Text TypeName(const std::type_info& type) {
#if __has_include(<cxxabi.h>)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  // __cxa_demangle allocates the readable name with malloc, and the unique_ptr frees it with
  // std::free. If demangling fails (status other than 0) or <cxxabi.h> is absent, the raw
  // implementation name from type_info is returned.
  if (status == 0 && name) return name.get();
#endif
  return type.name();
}

}  // namespace

Text FailureClassName(const std::exception* failure) {
  if (failure == nullptr) return "Exception";
  if (const auto* own = dynamic_cast<const Exception*>(failure)) return own->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(failure) != nullptr) return "EOutOfMemory";
  // typeid of the dereferenced pointer gives the dynamic type, so a derived exception such as
  // std::out_of_range is named rather than std::exception.
  return TypeName(typeid(*failure));
}

Text StartupErrorText(const Text& class_name, const Text& module_name, std::uintptr_t offset,
                      const Text& message) {
  char address[32];
  // Only the low 32 bits are shown, zero-padded: an offset of 0x1A2B appears as 00001A2B.
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(offset & 0xFFFFFFFFu));
  Text text = "Exception " + class_name + " in module " + module_name + " at " + address + ".\r\n" +
              message;
  if (!message.empty() && message.back() != '.') text += '.';
  text += "\r\n";
  return text;
}

void ReportStartupError(const std::exception* failure, std::uintptr_t code_address) {
  gui::MessageBoxRequest request;
  request.owner = nullptr;
  request.caption = kStartupErrorCaption;
  request.icon = gui::MessageIcon::kStop;
  request.text =
      StartupErrorText(FailureClassName(failure),
                       platform::FileNameOf(platform::PathText(platform::ModuleFileName())),
                       platform::CodeOffset(code_address),
                       failure != nullptr ? gui::MessageOf(*failure) : Text("Unknown exception"));
  gui::ShowMessageBox(request);
}

}  // namespace tolmaro
