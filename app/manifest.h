#pragma once
// The application manifest that the program writes beside its executable at every start. It
// asks the system for version 6 of the common controls, which draw in the system's visual
// style; the system reads it when the executable next starts.
#include "platform/text.h"

namespace tolmaro {

// The 22 lines of the manifest for an assembly called `name` with the description
// `description`, each followed by CR LF. Both texts are inserted byte for byte.
Text ManifestText(const Text& name, const Text& description);

// The manifest's path: the running executable's full path followed by ".manifest".
Text ManifestPath();

// Creates or replaces the manifest file at ManifestPath(), shared with no other process while
// it is written. Throws EFCreateError when the file cannot be created or taken, EWriteError when
// fewer bytes are stored than asked.
void WriteManifest(const Text& name, const Text& description);

}  // namespace tolmaro
