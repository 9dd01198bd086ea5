// The About box of comConfig: a Windows message box with the
// caption "About", the information icon and an OK button. Where there is no
// Windows user interface nothing is shown.
#pragma once

#include "quavex/plugin.h"

namespace quavex::plugin {

inline constexpr char kAboutCaption[] = "About";

// Three lines, each ending in a line feed: the version, the authors behind
// the copyright sign, the project's address. The text is handed to
// MessageBoxA, which reads it in the ANSI code page, where 0xA9 is the
// copyright sign (a UTF-8 "©" would show as two characters).
inline constexpr char kAboutText[] =
    QUAVEX_PLUGIN_VERSION "\n"
    "\xA9 Quavex developers\n"
    "https://quavex.example.org/\n";

// Shows the box owned by ownerWindow (an HWND, may be null) and returns once
// the user has closed it. Does nothing where there is no Windows UI.
void showAboutBox(void* ownerWindow);

}  // namespace quavex::plugin
