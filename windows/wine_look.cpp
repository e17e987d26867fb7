// Reads a program's window as its user sees it, from inside the same (Wine) desktop: the texts,
// enabled and visible states and screen rectangles of a top-level window's controls, and presses
// its buttons and system menu items. For the window tests under Wine.
//   vurova2-winelook wait TITLE MS         until a visible top-level window has TITLE; prints ms
//   vurova2-winelook dump TITLE            one line per control: id|class|enabled|visible|l,t,r,b|text
//   vurova2-winelook until TITLE ID TEXT MS   until control ID shows TEXT; prints its dump line
//   vurova2-winelook enabled TITLE ID MS   until control ID is enabled; prints its dump line
//   vurova2-winelook click TITLE ID        BM_CLICK on the button
//   vurova2-winelook syscommand TITLE ID   the system menu's choice ID (posted)
//   vurova2-winelook menu TITLE            the system menu's items: id|text
//   vurova2-winelook close TITLE           WM_CLOSE
//   vurova2-winelook detached FILE COMMAND...  runs COMMAND as a service or a scheduler would:
//                                          no console, output to FILE; exits with its code
//   vurova2-winelook queryend TITLE        the window's answer when the session is to end (1 lets it)
// Exit 0 on success, 1 when the window or control is not there in time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string TextOf(HWND window) {
  char text[1024] = "";
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                           &copied)) {
    return "<no answer>";
  }
  return text;
}

HWND Find(const char *title) {
  HWND window = FindWindowA(nullptr, title);
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

std::string LineOf(HWND control) {
  char className[64] = "";
  GetClassNameA(control, className, sizeof className);
  RECT rect{};
  GetWindowRect(control, &rect);
  char head[256];
  std::snprintf(head, sizeof head, "%d|%s|%d|%d|%ld,%ld,%ld,%ld|", GetDlgCtrlID(control), className,
                IsWindowEnabled(control) ? 1 : 0, IsWindowVisible(control) ? 1 : 0, rect.left, rect.top, rect.right,
                rect.bottom);
  return head + TextOf(control);
}

BOOL CALLBACK PrintChild(HWND control, LPARAM) {
  std::printf("%s\n", LineOf(control).c_str());
  return TRUE;
}

int Usage() {
  std::fprintf(stderr,
               "usage: vurova2-winelook wait|dump|until|click|syscommand|menu|close|queryend TITLE ... | "
               "detached FILE COMMAND...\n");
  return 64;
}

}  // namespace

// A program started with no console of its own or its parent's, its output redirected.
int RunDetached(const char *outputPath, int argc, char **argv) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output =
      CreateFileA(outputPath, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) return 1;
  std::string commandLine;
  for (int i = 0; i < argc; ++i) commandLine += std::string(i > 0 ? " " : "") + "\"" + argv[i] + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "cannot start %s (error %lu)\n", commandLine.c_str(), GetLastError());
    CloseHandle(output);
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(output);
  return static_cast<int>(code);
}

int main(int argc, char **argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const char *title = argv[2];
  if (command == "detached") return argc > 3 ? RunDetached(argv[2], argc - 3, argv + 3) : Usage();
  if (command == "wait") {
    const DWORD limit = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 10000;
    const DWORD start = GetTickCount();
    while (Find(title) == nullptr) {
      if (GetTickCount() - start > limit) {
        std::fprintf(stderr, "no window \"%s\" within %lu ms\n", title, limit);
        return 1;
      }
      Sleep(20);
    }
    std::printf("%lu\n", GetTickCount() - start);
    return 0;
  }
  HWND window = Find(title);
  if (window == nullptr) {
    std::fprintf(stderr, "no window \"%s\"\n", title);
    return 1;
  }
  if (command == "dump") {
    std::printf("0|%s|%d|%d|0,0,0,0|%s\n", "dialog", IsWindowEnabled(window) ? 1 : 0, 1, TextOf(window).c_str());
    EnumChildWindows(window, PrintChild, 0);
    return 0;
  }
  if (command == "queryend") {
    // What the system asks every top-level window before a shutdown or restart (lParam 0).
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer)) return 1;
    std::printf("%lu\n", static_cast<unsigned long>(answer));
    return 0;
  }
  if (argc < 4 && command != "menu" && command != "close") return Usage();
  if (command == "until") {
    if (argc < 6) return Usage();
    HWND control = GetDlgItem(window, std::atoi(argv[3]));
    const DWORD limit = std::strtoul(argv[5], nullptr, 10);
    const DWORD start = GetTickCount();
    while (control == nullptr || TextOf(control) != argv[4]) {
      if (GetTickCount() - start > limit) {
        std::fprintf(stderr, "control %s never showed \"%s\"; last: %s\n", argv[3], argv[4],
                     control != nullptr ? LineOf(control).c_str() : "none");
        return 1;
      }
      Sleep(50);
      control = GetDlgItem(window, std::atoi(argv[3]));
    }
    std::printf("%s\n", LineOf(control).c_str());
    return 0;
  }
  if (command == "enabled") {
    if (argc < 5) return Usage();
    const DWORD limit = std::strtoul(argv[4], nullptr, 10);
    const DWORD start = GetTickCount();
    HWND control = GetDlgItem(window, std::atoi(argv[3]));
    while (control == nullptr || !IsWindowEnabled(control)) {
      if (GetTickCount() - start > limit) {
        std::fprintf(stderr, "control %s never enabled\n", argv[3]);
        return 1;
      }
      Sleep(50);
      control = GetDlgItem(window, std::atoi(argv[3]));
    }
    std::printf("%s\n", LineOf(control).c_str());
    return 0;
  }
  if (command == "click") {
    HWND button = GetDlgItem(window, std::atoi(argv[3]));
    if (button == nullptr) return 1;
    // Posted: the button's handler may run a modal loop of its own.
    return PostMessageA(button, BM_CLICK, 0, 0) ? 0 : 1;
  }
  if (command == "syscommand") {
    return PostMessageA(window, WM_SYSCOMMAND, std::strtoul(argv[3], nullptr, 0), 0) ? 0 : 1;
  }
  if (command == "menu") {
    HMENU menu = GetSystemMenu(window, FALSE);
    if (menu == nullptr) return 1;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char text[256] = "";
      GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      std::printf("%u|%s\n", GetMenuItemID(menu, i), text);
    }
    return 0;
  }
  if (command == "close") return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
  return Usage();
}
