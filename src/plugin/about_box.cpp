/*
 * Passes the header's fixed texts to a blocking Windows message box.
 */
#include "plugin/about_box.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace quavex::plugin {

void showAboutBox(void* ownerWindow) {
#ifdef _WIN32
    // Named explicitly, the A form takes these char texts even when UNICODE is defined.
    MessageBoxA(static_cast<HWND>(ownerWindow), kAboutText, kAboutCaption, MB_OK | MB_ICONINFORMATION);
#else
    (void)ownerWindow;
#endif
}

}  // namespace quavex::plugin
