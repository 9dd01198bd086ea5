// The Windows module's entry point. The plug-in has nothing to set up at load
// time (the tables are built on first use) and no per-thread state, so it only
// asks Windows not to call it for every thread the host starts and ends.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
