/*
 * Builds the text of the application manifest from 22 fixed lines, with the name and description
 * inserted, and writes it beside the running executable. ManifestText joins the lines with CR LF.
 * ManifestPath and WriteManifest each derive the path from platform::ModuleFileName().
 */
#include "app/manifest.h"

#include <array>
#include <string_view>

#include "platform/files.h"
#include "platform/module.h"

namespace tolmaro {

Text ManifestText(const Text& name, const Text& description) {
  // Each entry becomes one line of the file. More than 22 entries fail to compile; fewer would
  // leave empty Texts at the end, each still written as an empty line.
  const std::array<Text, 22> lines = {
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)",
      R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1")",
      R"(manifestVersion="1.0">)",
      R"(<assemblyIdentity)",
      R"(name=")" + name + R"(")",
      R"(processorArchitecture="x86")",
      R"(version="1.0.0.0")",
      R"(type="win32"/>)",
      "<description>" + description + "</description>",
      R"(<dependency>)",
      R"(<dependentAssembly>)",
      R"(<assemblyIdentity)",
      R"(type="win32")",
      R"(name="Microsoft.Windows.Common-Controls")",
      R"(version="6.0.0.0")",
      R"(processorArchitecture="x86")",
      R"(publicKeyToken="6595b64144ccf1df")",
      R"(language="*")",
      R"(/>)",
      R"(</dependentAssembly>)",
      R"(</dependency>)",
      R"(</assembly>)",
  };
  Text text;
  for (const auto& line : lines) {
    // Every line, the last one included, gets CR LF, so the text ends with a line break.
    text += line;
    text += "\r\n";
  }
  return text;
}

Text ManifestPath() { return platform::ModuleFileName() + ".manifest"; }

void WriteManifest(const Text& name, const Text& description) {
  const Text executable = platform::ModuleFileName();
  // Without the executable's path the file would land in the current folder under the bare
  // name ".manifest"; refuse instead, as a file that cannot be created.
  if (executable.empty()) {
    throw EFCreateError("Cannot create file \".manifest\". The executable's path is unknown");
  }
  // The path is built from the name already checked above rather than through ManifestPath(),
  // which would query the module name a second time.
  platform::WriteWholeFile(executable + ".manifest", ManifestText(name, description));
}

}  // namespace tolmaro
