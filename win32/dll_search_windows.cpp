// The program's DLLs come from the system folder only: neither the program's own folder (where a
// download folder may hold anything) nor the current folder nor PATH can slip one in.
#include <windows.h>

#include "win32/extensions.h"

// The loader reads the DLL search flags for the DLLs the program imports from the image's load
// configuration ("dependent load flags"). The linker has no switch for it, so the record is ours
// and the build points the image's load configuration entry at it (windows/pe_load_config.py).
// Its layout is the 64-bit one of the PE format: every field 0 but the record's size and the
// flags, the word after CSDVersion.
// clang-format off
extern "C" const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used = {
    sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    LOAD_LIBRARY_SEARCH_SYSTEM32, 0, 0, 0, 0};
// clang-format on

void Win32RestrictDllSearch() {
  // Windows 7 has the call only with an update: looked up, so the program starts without it.
  using SetDirectories = BOOL(WINAPI *)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDirectories = kernel != nullptr ? reinterpret_cast<SetDirectories>(reinterpret_cast<void (*)()>(
                                                GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                          : nullptr;
  if (setDirectories != nullptr) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Never the current folder, also where the call above is missing.
  SetDllDirectoryA("");
}

void Win32UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }
