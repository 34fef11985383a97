// The checks of a plug-in's file that come before dlopen: its kind, then its ELF headers.
#pragma once

#include <string>

namespace hv {

// What makes the file at path unfit to be handed to dlopen, or an empty string.
// Anything but a regular file is refused before it is opened: opening a named
// pipe waits for a writer for ever, and opening a device can act on it. A file
// that cannot be opened or looked at is left for dlopen, which names the reason.
std::string pluginFileProblem(const std::string& path);

}  // namespace hv
