/*
 * Starts a child process with its standard output and standard error sent into two pipes, and runs
 * one reader thread per pipe that splits the bytes into lines and posts each line to the owner's
 * window as a malloc'd copy tagged with the child's index. Output lines go as WM_CHILD_JSON_LINE
 * and error lines as WM_CHILD_TEXT_LINE. After its own stream ends, the output reader waits for
 * the error reader and for the process, then posts WM_CHILD_ENDED with the exit code. Both threads
 * and the caller share one ChildConsole record. ChildConsoleRelease joins both threads before it
 * closes the handles and frees the record, so it belongs after WM_CHILD_ENDED.
 */
#include "app/console/child_console.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "win32/extensions.h"
#include "win32/kernel.h"

// A line longer than this is passed on in pieces; no line the console writes comes near it.
#define CHILD_LINE_LIMIT (64 * 1024)

// Each handle is either open or null; CloseIfOpen relies on that, so a field is reset to null
// whenever its handle is closed.
struct ChildConsole {
  HANDLE process = nullptr;
  DWORD processId = 0;
  HANDLE outputRead = nullptr;
  HANDLE errorRead = nullptr;
  HANDLE outputThread = nullptr;
  HANDLE errorThread = nullptr;
  HWND window = nullptr;
  int index = 0;
};

namespace {

// What one reader thread needs: the shared record for the window and index, the pipe it drains,
// and the message id its lines are posted under.
struct Reader {
  ChildConsole *child;
  HANDLE pipe;
  UINT message;
};

// The copy keeps the terminator because the receiver frees it as a C string. If the post fails,
// ownership never left this thread and the copy is freed here. If allocation fails, the line is
// dropped.
void PostLine(const Reader &reader, const std::string &line) {
  char *text = static_cast<char *>(malloc(line.size() + 1));
  if (text == nullptr) return;
  std::memcpy(text, line.c_str(), line.size() + 1);
  if (!PostMessageA(reader.child->window, reader.message, static_cast<WPARAM>(reader.child->index),
                    reinterpret_cast<LPARAM>(text)))
    free(text);
}

// Reads accumulate in pending, and each '\n' ends a line. Pending "ab\r\ncd" posts "ab" and keeps
// "cd" for the next read. The loop ends when ReadFile fails or returns no bytes, which happens
// once no write end of the pipe is left open.
void ReadLines(const Reader &reader) {
  std::string pending;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(reader.pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    size_t start = 0, end;
    while ((end = pending.find('\n', start)) != std::string::npos) {
      size_t length = end - start;
      // Only a '\r' right before the newline is dropped, so a bare "\r\n" posts an empty line.
      if (length > 0 && pending[end - 1] == '\r') --length;
      PostLine(reader, pending.substr(start, length));
      start = end + 1;
    }
    // The consumed prefix is cut once per read rather than once per line.
    pending.erase(0, start);
    // A partial line that reaches the limit is posted as it stands, and its remainder arrives
    // later as a separate line.
    if (pending.size() >= CHILD_LINE_LIMIT) {
      PostLine(reader, pending);
      pending.clear();
    }
  }
  // A last line with no newline is still posted.
  if (!pending.empty()) PostLine(reader, pending);
}

DWORD WINAPI ErrorReaderThread(LPVOID parameter) {
  auto *child = static_cast<ChildConsole *>(parameter);
  ReadLines(Reader{child, child->errorRead, WM_CHILD_TEXT_LINE});
  return 0;
}

// Standard output's reader also reports the end, once every line of both streams is posted.
DWORD WINAPI OutputReaderThread(LPVOID parameter) {
  auto *child = static_cast<ChildConsole *>(parameter);
  ReadLines(Reader{child, child->outputRead, WM_CHILD_JSON_LINE});
  // All of the error reader's lines are queued before WM_CHILD_ENDED. Waiting for the process
  // makes sure the exit code read next is the final one, since the end of the pipe alone does not
  // prove the process has exited.
  WaitForSingleObject(child->errorThread, INFINITE);
  WaitForSingleObject(child->process, INFINITE);
  DWORD code = STILL_ACTIVE;
  if (!GetExitCodeProcess(child->process, &code)) code = static_cast<DWORD>(-1);
  PostMessageA(child->window, WM_CHILD_ENDED, static_cast<WPARAM>(child->index), static_cast<LPARAM>(code));
  return 0;
}

// A pipe whose read end stays here and whose write end the child inherits.
bool MakePipe(HANDLE *readEnd, HANDLE *writeEnd) {
  // Both ends are created inheritable; the read end then loses the flag, so only the write end
  // reaches the child.
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  if (!CreatePipe(readEnd, writeEnd, &attributes, 0)) return false;
  // On failure both ends are closed here, so the caller has nothing to clean up.
  if (!SetHandleInformation(*readEnd, HANDLE_FLAG_INHERIT, 0)) {
    CloseHandle(*readEnd);
    CloseHandle(*writeEnd);
    return false;
  }
  return true;
}

// A null handle is skipped and the pointer is always left null, so calling this twice does no
// harm.
void CloseIfOpen(HANDLE *handle) {
  if (*handle != nullptr) CloseHandle(*handle);
  *handle = nullptr;
}

}  // namespace

// The command line is the program and each argument, each one quoted by Win32QuoteArgument and
// joined with single spaces.
int ChildConsoleStart(const char *program, const std::vector<std::string> &arguments, HWND window, int index,
                      ChildConsole **child) {
  // Every later failure returns with *child still null.
  if (child == nullptr) return -1;
  *child = nullptr;
  if (program == nullptr || program[0] == '\0' || window == nullptr) return -1;
  std::string commandLine = Win32QuoteArgument(program);
  for (const std::string &argument : arguments) commandLine += " " + Win32QuoteArgument(argument);

  // With nothrow, an allocation failure becomes -2 instead of an exception.
  auto *made = new (std::nothrow) ChildConsole();
  if (made == nullptr) return -2;
  made->window = window;
  made->index = index;
  HANDLE outputWrite = nullptr, errorWrite = nullptr;
  if (!MakePipe(&made->outputRead, &outputWrite)) {
    delete made;
    return -2;
  }
  if (!MakePipe(&made->errorRead, &errorWrite)) {
    CloseIfOpen(&made->outputRead);
    CloseIfOpen(&outputWrite);
    delete made;
    return -2;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // The child gets no standard input.
  startup.hStdInput = nullptr;
  startup.hStdOutput = outputWrite;
  startup.hStdError = errorWrite;
  PROCESS_INFORMATION information{};
  std::string writable = commandLine;  // CreateProcessA may write into its command line
  // Inheriting handles passes the two write ends to the child. A new process group takes the
  // child's process id as its group id, which ChildConsoleStop targets; such a group has Ctrl+C
  // disabled, so a stop is sent as Ctrl+Break.
  BOOL started = CreateProcessA(program, writable.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                                nullptr, &startup, &information);
  // The CloseHandle calls below may overwrite the last error, so it is saved here and restored on
  // the failure path.
  DWORD error = GetLastError();
  // The child holds the write ends now: the reads end when it does.
  CloseIfOpen(&outputWrite);
  CloseIfOpen(&errorWrite);
  if (!started) {
    CloseIfOpen(&made->outputRead);
    CloseIfOpen(&made->errorRead);
    delete made;
    SetLastError(error);
    return -2;
  }
  // The primary thread's handle is not used.
  CloseHandle(information.hThread);
  made->process = information.hProcess;
  made->processId = information.dwProcessId;
  // The error reader is created first because OutputReaderThread waits on made->errorThread, which
  // must already be set when that thread starts.
  made->errorThread = CreateThread(nullptr, 0, ErrorReaderThread, made, 0, nullptr);
  made->outputThread = CreateThread(nullptr, 0, OutputReaderThread, made, 0, nullptr);
  if (made->errorThread == nullptr || made->outputThread == nullptr) {
    // Without its readers the child would block on a full pipe: it is ended at once, before it
    // has opened its key.
    TerminateProcess(made->process, 1);
    // Release joins whichever threads exist; they finish once the terminated child's pipes close.
    ChildConsoleRelease(made);
    return -2;
  }
  *child = made;
  return 0;
}

int ChildConsoleStop(ChildConsole *child) {
  // A processId of 0 means the process was never made. Ctrl+Break goes to the child's own group,
  // whose id is its process id.
  if (child == nullptr || child->processId == 0) return -1;
  return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child->processId) ? 0 : -1;
}

// The joins have no timeout: called while the child still runs, this blocks until the child ends,
// because the output thread waits for the process.
void ChildConsoleRelease(ChildConsole *child) {
  if (child == nullptr) return;
  if (child->outputThread != nullptr) WaitForSingleObject(child->outputThread, INFINITE);
  if (child->errorThread != nullptr) WaitForSingleObject(child->errorThread, INFINITE);
  CloseIfOpen(&child->outputThread);
  CloseIfOpen(&child->errorThread);
  CloseIfOpen(&child->outputRead);
  CloseIfOpen(&child->errorRead);
  CloseIfOpen(&child->process);
  delete child;
}
