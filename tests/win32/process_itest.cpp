// Child processes and anonymous pipes. The child is this program itself, started again with
// "--process-helper <job>": it does that job instead of running the tests. The tests outside
// the POSIX blocks also run against the real API under Wine (windows/CMakeLists.txt).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#endif

#include "win32/extensions.h"
#include "win32/kernel.h"
#include "win32/shell.h"
#ifndef _WIN32
#include "win32/hooks.h"

// Declared here because the POSIX C headers do not always declare it; posix_spawn below hands the
// parent's own environment to the shell it starts.
extern char **environ;
#endif

namespace {

// Bounds every wait, so that a hang fails fast; the calls take milliseconds.
constexpr DWORD kBoundMs = 20000;

// Reads in 4096-byte chunks until fread returns 0, at end of file or on an error. From a pipe, the
// end comes only once every write end is closed, so the "drain" job blocks until the parent closes
// its copy.
std::string ReadStandardInputToItsEnd() {
  std::string all;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, stdin)) > 0) all.append(buffer, got);
  return all;
}

#ifndef _WIN32
// Never returns: ExitProcess ends the helper from inside the handler. CTRL_C_EVENT (0) gives exit
// code 40 and CTRL_BREAK_EVENT (1) gives 41, the 40 + c.event the console test expects.
BOOL WINAPI EndOnControlEvent(DWORD event) { ExitProcess(40 + event); }
#endif

// echo <code> <words...>: each word on a line of its own in brackets, a line to standard error.
// drain <code>: the number of bytes standard input gave up to its end.
// ctrl wait|self: ends with 40 + the console control event it gets, after "ready"; "self" sends
//   CTRL_C_EVENT to its own group first. Ends with 1 when none came in time.
int RunHelper(const std::vector<std::string> &args) {
#ifdef _WIN32
  // Binary mode keeps "\n" a single byte, so the "[word]\n" lines and drain's byte count match
  // exactly what the parent compares against.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // kIsHelper only calls this with at least two words, "--process-helper" and the job, so args[1]
  // always exists. Each job checks its own count.
  const std::string &job = args[1];
  // For {"--process-helper", "echo", "3", "plain"}, this prints "[plain]\n" and ends with 3. The
  // words start at index 3. atoi gives 0 for a code that is not a number.
  if (job == "echo" && args.size() >= 3) {
    for (size_t i = 3; i < args.size(); ++i) fputs(("[" + args[i] + "]\n").c_str(), stdout);
    fputs("to stderr\n", stderr);
    return atoi(args[2].c_str());
  }
  // Exactly one word after the job: the exit code. The byte count is printed before the helper
  // ends.
  if (job == "drain" && args.size() == 3) {
    fputs((std::to_string(ReadStandardInputToItsEnd().size()) + "\n").c_str(), stdout);
    return atoi(args[2].c_str());
  }
#ifndef _WIN32
  if (job == "ctrl" && args.size() == 3) {
    // The failure codes 2 and 3 differ from 1 and from 40 + event, so a failed exit-code check
    // shows which step went wrong.
    if (!SetConsoleCtrlHandler(EndOnControlEvent, TRUE)) return 2;
    fputs("ready\n", stdout);
    // Without the flush, stdout to a pipe stays buffered. The parent's waitFor("ready\n") would
    // then time out before it ever sends the break.
    fflush(stdout);
    // Group 0 names the caller's own group. The test starts this helper with
    // CREATE_NEW_PROCESS_GROUP, so that group holds only the helper.
    if (args[2] == "self" && !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 3;
    // Waiting on a condition, not in a read or in stdio: ThreadSanitizer delivers a signal to a
    // thread in read() only once the read returns, and ExitProcess flushes every stream, which
    // waits for a stdio read that holds the stream's lock.
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The event is never set, so only the control handler can end this wait early. After kBoundMs
    // it falls through to exit code 1.
    WaitForSingleObject(never, kBoundMs);
    return 1;
  }
#endif
  // An unknown job or a wrong word count ends with 100, a code no test expects.
  return 100;
}

// Decided before any test runs: a helper does its job and ends.
const bool kIsHelper = [] {
  // Runs during static initialization, before the test framework starts. The list starts after the
  // program's name: HelperCommandLine puts "--process-helper" right after it, and here it must be
  // args[0].
  std::vector<std::string> args = Win32CommandLineArguments();
  if (args.size() < 2 || args[0] != "--process-helper") return false;
  int code = RunHelper(args);
  // _Exit skips stdio flushing, atexit handlers and static destructors. Without this flush the
  // echo and drain output could be lost. Skipping the rest keeps the helper from running the
  // tests.
  fflush(nullptr);
  _Exit(code);
}();

std::string OwnProgram() {
  char path[4096];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // If the call fails (length 0) or fills the whole buffer (a possibly cut path), the result is an
  // empty string instead of a partial path.
  return std::string(path, length < sizeof path ? length : 0);
}

std::string OwnFolder() {
  std::string program = OwnProgram();
  // With no slash or backslash, find_last_of gives npos and substr returns the whole path.
  return program.substr(0, program.find_last_of("/\\"));
}

// A null handle counts as already closed. Resetting it to null lets Pipe's destructor call this
// again without closing a handle twice. A failing CloseHandle fails the test.
void CloseIfOpen(HANDLE *handle) {
  if (*handle != nullptr) {
    EXPECT_TRUE(CloseHandle(*handle));
  }
  *handle = nullptr;
}

// A pipe for one child: its end inheritable, the parent's not, as the console makes them.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // Closes whatever an early ASSERT left open. This matters for the tests that compare
  // Win32OpenHandleCount before and after.
  ~Pipe() {
    CloseIfOpen(&read);
    CloseIfOpen(&write);
  }
};

// CreatePipe makes both ends inheritable. Then the end the parent keeps loses the flag: the write
// end when childReads is true, the read end otherwise. ASSERT here only returns from this
// function, so callers go on with whatever handles exist.
void MakeChildPipe(Pipe *pipe, bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  ASSERT_TRUE(CreatePipe(&pipe->read, &pipe->write, &inherit, 0));
  ASSERT_TRUE(SetHandleInformation(childReads ? pipe->write : pipe->read, HANDLE_FLAG_INHERIT, 0));
}

// Reads a pipe to its end on a thread of its own, as the console's readers do.
class PipeReader {
 public:
  // The thread holds its own shared_ptr to State, so the state outlives this object if the thread
  // is detached.
  explicit PipeReader(HANDLE readEnd) : m_state(std::make_shared<State>()) {
    auto state = m_state;
    m_thread = std::thread([state, readEnd] {
      char buffer[4096];
      DWORD got = 0;
      // Each chunk is appended and announced under the lock. The loop ends on the first failed
      // ReadFile, normally ERROR_BROKEN_PIPE once every write end is closed.
      while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr)) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->text.append(buffer, got);
        state->changed.notify_all();
      }
      // Taken right after the failed ReadFile, before locking, so nothing else can overwrite the
      // thread's last error first.
      DWORD error = GetLastError();
      std::lock_guard<std::mutex> guard(state->lock);
      state->endError = error;
      state->ended = true;
      state->changed.notify_all();
    });
  }
  ~PipeReader() {
    // Reached without a join when finish was never called or timed out. The detached thread keeps
    // the shared State alive until its ReadFile fails.
    if (m_thread.joinable()) m_thread.detach();
  }

  bool waitFor(const std::string &text) {
    std::unique_lock<std::mutex> lock(m_state->lock);
    // The predicate also stops on ended, so a pipe that closed without the text returns at once
    // instead of after kBoundMs. The second find tells a match from an end.
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] {
      return m_state->text.find(text) != std::string::npos || m_state->ended;
    }) && m_state->text.find(text) != std::string::npos;
  }

  // What came before the pipe ended and the error that ended it; false when it did not end.
  bool finish(std::string *text, DWORD *endError) {
    std::unique_lock<std::mutex> lock(m_state->lock);
    // The text and error are copied even on a timeout, so a failing test can still show what had
    // arrived.
    bool ended = m_state->changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return m_state->ended; });
    *text = m_state->text;
    *endError = m_state->endError;
    lock.unlock();
    // Joins only once the thread has set ended. A thread still blocked in ReadFile would make join
    // hang, so it is left for the destructor to detach.
    if (ended) m_thread.join();
    return ended;
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::string text;
    // Set once, by the thread, after its last read. endError is only meaningful after that.
    bool ended = false;
    DWORD endError = 0;
  };
  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

// A started child; one still running at the end of a test is ended.
struct Child {
  // A zeroed record means no process was started, and the destructor then does nothing.
  PROCESS_INFORMATION info{};
  ~Child() {
    if (info.hProcess == nullptr) return;
    // A zero timeout only polls. A child still running is killed with 99, so no helper outlives
    // its test and holds pipes open.
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 99);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  DWORD exitCode() const {
    DWORD code = 0;
    // Gives STILL_ACTIVE while the child runs, which several tests check on purpose.
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    return code;
  }
};

// Every word goes through Win32QuoteArgument. Spaces, quotes, backslashes and empty words must
// arrive as separate whole arguments, which the echo test checks.
std::string HelperCommandLine(const std::vector<std::string> &job) {
  std::string line = Win32QuoteArgument(OwnProgram()) + " --process-helper";
  for (const std::string &word : job) line += " " + Win32QuoteArgument(word);
  return line;
}

// Passing TRUE for inheritance is what hands the inheritable ends named in the startup record to
// the child. The program path is given both as the application and as the first word of the
// command line.
bool StartHelper(const std::vector<std::string> &job, HANDLE in, HANDLE out, HANDLE err, DWORD flags, Child *child) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::string program = OwnProgram();
  std::string line = HelperCommandLine(job);
  // CreateProcessA takes the command line as a writable buffer, hence data() on a local copy.
  return CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                        &child->info) != FALSE;
}

TEST(Pipes, AReadWaitsForDataAndFailsWithBrokenPipeOnceEveryWriteEndIsClosed) {
  Pipe pipe, other;
  ASSERT_TRUE(CreatePipe(&pipe.read, &pipe.write, nullptr, 0));
  ASSERT_TRUE(CreatePipe(&other.read, &other.write, nullptr, 0));
  PipeReader reader(pipe.read);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(pipe.write, "first", 5, &written, nullptr));
  EXPECT_EQ(5u, written);
  // Proves the first write came through before the handles are closed and the large write starts.
  ASSERT_TRUE(reader.waitFor("first"));
  // The reader is back in ReadFile: closing other handles meanwhile must not wait for it.
  CloseIfOpen(&other.read);
  CloseIfOpen(&other.write);
  // More than the pipe holds: the write returns once the reader took it all.
  std::string block(300000, '\0');
  // A repeating a–z pattern, so a lost, doubled or reordered chunk fails the comparison, where a
  // block of zeros could hide one.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(WriteFile(pipe.write, block.data(), static_cast<DWORD>(block.size()), &written, nullptr));
  EXPECT_EQ(block.size(), written);
  // This is the only write end, so closing it lets the reader's next ReadFile fail with
  // ERROR_BROKEN_PIPE.
  CloseIfOpen(&pipe.write);
  std::string text;
  DWORD endError = 0;
  ASSERT_TRUE(reader.finish(&text, &endError));
  // EXPECT_TRUE on purpose: a failure prints only the byte count, not two 300005-byte strings.
  EXPECT_TRUE(text == "first" + block) << text.size() << " bytes";
  EXPECT_EQ(ERROR_BROKEN_PIPE, endError);
}

TEST(Pipes, EndsRefuseTheOtherDirectionAndAWriteNobodyCanReadFails) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Pipe pipe;
  // Created inheritable, so both ends start with the flag. Clearing it on the write end must leave
  // the read end's flag alone.
  ASSERT_TRUE(CreatePipe(&pipe.read, &pipe.write, &inherit, 0));
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(pipe.write, &flags));
  EXPECT_EQ(HANDLE_FLAG_INHERIT, flags & HANDLE_FLAG_INHERIT);
  ASSERT_TRUE(SetHandleInformation(pipe.write, HANDLE_FLAG_INHERIT, 0));
  ASSERT_TRUE(GetHandleInformation(pipe.write, &flags));
  EXPECT_EQ(0u, flags & HANDLE_FLAG_INHERIT);
  ASSERT_TRUE(GetHandleInformation(pipe.read, &flags));
  EXPECT_EQ(HANDLE_FLAG_INHERIT, flags & HANDLE_FLAG_INHERIT);

  char byte = 'x';
  DWORD done = 0;
  SetLastError(0);
  // A pipe end works in one direction only. Reading the write end and writing the read end both
  // fail with ERROR_ACCESS_DENIED.
  EXPECT_FALSE(ReadFile(pipe.write, &byte, 1, &done, nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  SetLastError(0);
  EXPECT_FALSE(WriteFile(pipe.read, &byte, 1, &done, nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  CloseIfOpen(&pipe.read);
  // On POSIX this write raises SIGPIPE, which must not end the process.
  SetLastError(0);
  // With no read end left, the write fails with ERROR_NO_DATA and reports 0 bytes written. The
  // test process must survive it.
  EXPECT_FALSE(WriteFile(pipe.write, &byte, 1, &done, nullptr));
  EXPECT_EQ(ERROR_NO_DATA, GetLastError());
  EXPECT_EQ(0u, done);
}

TEST(ChildProcess, OutputAndErrorArriveThroughTwoPipesWithEveryArgumentWhole) {
#ifndef _WIN32
  // The inner block makes every Pipe, Child and PipeReader destructor run before the count is
  // compared again.
  const size_t handlesBefore = Win32OpenHandleCount();
#endif
  {
    Pipe out, err;
    MakeChildPipe(&out, false);
    MakeChildPipe(&err, false);
    // The empty word, the embedded quotes, the trailing backslash, the tab and the backslash
    // before a quote each need care in quoting to arrive as one whole argument.
    const std::vector<std::string> words = {"plain",         "two words", "say \"hi\"", "",
                                            "back\\slash\\", "tab\there", "\\\"both"};
    std::vector<std::string> job = {"echo", "3"};
    job.insert(job.end(), words.begin(), words.end());
    Child child;
    // No standard input is given. The child gets its own copies of both inheritable write ends.
    ASSERT_TRUE(StartHelper(job, nullptr, out.write, err.write, CREATE_NO_WINDOW, &child)) << GetLastError();
    // The child has its own copies; once it ends nobody can write to the pipes any more.
    CloseIfOpen(&out.write);
    CloseIfOpen(&err.write);
    // The readers start only after the parent's write copies are closed. Otherwise neither pipe
    // could ever end and finish would time out.
    PipeReader outReader(out.read), errReader(err.read);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.info.hProcess, kBoundMs));

    std::string text, expected;
    DWORD endError = 0;
    for (const std::string &word : words) expected += "[" + word + "]\n";
    ASSERT_TRUE(outReader.finish(&text, &endError));
    EXPECT_EQ(expected, text);
    EXPECT_EQ(ERROR_BROKEN_PIPE, endError);
    ASSERT_TRUE(errReader.finish(&text, &endError));
    EXPECT_EQ("to stderr\n", text);
    EXPECT_EQ(ERROR_BROKEN_PIPE, endError);
    // The exit code is the helper's second word, "3".
    EXPECT_EQ(3u, child.exitCode());
    EXPECT_EQ(child.info.dwProcessId, GetProcessId(child.info.hProcess));
    EXPECT_NE(GetCurrentProcessId(), child.info.dwProcessId);
    // The child's first thread ended with it.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.info.hThread, kBoundMs));
  }
#ifndef _WIN32
  EXPECT_EQ(handlesBefore, Win32OpenHandleCount());
#endif
}

TEST(ChildProcess, OnlyTheNamedInheritableEndsReachTheChild) {
  struct Case {
    const char *what;
    DWORD parentEndFlags;
  };
  const Case cases[] = {
      {"the parent's end is not inheritable", 0},
#ifndef _WIN32
      // Win32 would pass this one on to every child; here no child could name it, so none gets it.
      {"the parent's end is inheritable but named nowhere", HANDLE_FLAG_INHERIT},
#endif
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Pipe in, out;
    // The child reads the first pipe and writes the second. MakeChildPipe has made the parent's
    // ends non-inheritable.
    MakeChildPipe(&in, true);
    MakeChildPipe(&out, false);
    // The parent's write end becomes inheritable in the second case only. Either way it is not
    // named in the startup record.
    ASSERT_TRUE(SetHandleInformation(in.write, HANDLE_FLAG_INHERIT, c.parentEndFlags));
    Child child;
    ASSERT_TRUE(StartHelper({"drain", "4"}, in.read, out.write, nullptr, 0, &child)) << GetLastError();
    CloseIfOpen(&in.read);
    CloseIfOpen(&out.write);
    PipeReader reader(out.read);
    // The child is still draining, because the parent's write end is open. GetExitCodeProcess
    // reports STILL_ACTIVE, not a finished code.
    EXPECT_EQ(STILL_ACTIVE, child.exitCode());
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(child.info.hProcess, 0));
#ifndef _WIN32
    // Without CREATE_NEW_PROCESS_GROUP the child stays in the parent's process group.
    EXPECT_EQ(getpgrp(), getpgid(static_cast<pid_t>(child.info.dwProcessId)));
#endif
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(in.write, "12345", 5, &written, nullptr));
    // This must be the last write end. Drain then sees end of input, prints "5\n" for the five
    // bytes and ends with 4.
    CloseIfOpen(&in.write);
    // With a copy of the write end of its own, the child's standard input would never end.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.info.hProcess, kBoundMs));
    std::string text;
    DWORD endError = 0;
    ASSERT_TRUE(reader.finish(&text, &endError));
    EXPECT_EQ("5\n", text);
    EXPECT_EQ(4u, child.exitCode());
  }
}

TEST(ChildProcess, AProgramThatCannotStartFailsWithTheReason) {
#ifndef _WIN32
  const size_t handlesBefore = Win32OpenHandleCount();
#endif
  struct Case {
    const char *what;
    std::string application;  // empty: none
    std::string commandLine;
    std::string folder;  // empty: none
    DWORD error;
  };
  const Case cases[] = {
      {"a missing file", OwnFolder() + "/vurova2-no-such-program", "x --y", "", ERROR_FILE_NOT_FOUND},
      {"a name found nowhere in PATH", "", "vurova2-no-such-program --y", "", ERROR_FILE_NOT_FOUND},
      {"a missing start folder", OwnProgram(), "x", OwnFolder() + "/no-such-folder", ERROR_DIRECTORY},
#ifndef _WIN32
      {"a file that is not a program", "/etc/passwd", "passwd", "", ERROR_ACCESS_DENIED},
      {"an empty command line", "", "", "", ERROR_FILE_NOT_FOUND},
#endif
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // A writable copy, because CreateProcessA takes a writable command line.
    std::string line = c.commandLine;
    SetLastError(0);
    // Inheritance is off and no handles are given, so each failure depends only on the program,
    // the command line and the folder.
    EXPECT_FALSE(CreateProcessA(c.application.empty() ? nullptr : c.application.c_str(), line.data(), nullptr, nullptr,
                                FALSE, 0, nullptr, c.folder.empty() ? nullptr : c.folder.c_str(), &startup, &info));
    EXPECT_EQ(c.error, GetLastError());
    // On failure the record stays zeroed, so no process or thread handle is handed out to close.
    EXPECT_EQ(nullptr, info.hProcess);
  }
#ifndef _WIN32
  EXPECT_EQ(handlesBefore, Win32OpenHandleCount());
#endif
}

TEST(ChildProcess, TerminateProcessEndsItWithTheGivenCode) {
  Pipe in;
  MakeChildPipe(&in, true);
  Child child;
  // The child blocks in drain because the parent still holds the write end. It can only end
  // through TerminateProcess.
  ASSERT_TRUE(StartHelper({"drain", "0"}, in.read, nullptr, nullptr, 0, &child)) << GetLastError();
  CloseIfOpen(&in.read);
  ASSERT_TRUE(TerminateProcess(child.info.hProcess, 77));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.info.hProcess, kBoundMs));
  // The code given to TerminateProcess becomes the exit code, not drain's "0".
  EXPECT_EQ(77u, child.exitCode());
}

// Under Wine 8 the second TerminateProcess returns TRUE (windows/CMakeLists.txt runs this test
// as a known Wine defect).
TEST(ChildProcess, AnEndedProcessCannotBeEndedAgainAndKeepsItsCode) {
  Pipe in;
  MakeChildPipe(&in, true);
  Child child;
  ASSERT_TRUE(StartHelper({"drain", "6"}, in.read, nullptr, nullptr, 0, &child)) << GetLastError();
  CloseIfOpen(&in.read);
  // With both ends closed the child sees end of input at once and ends with 6.
  CloseIfOpen(&in.write);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.info.hProcess, kBoundMs));
  EXPECT_EQ(6u, child.exitCode());
  SetLastError(0);
  // Ending a process that has already ended fails with ERROR_ACCESS_DENIED and leaves its exit
  // code unchanged.
  EXPECT_FALSE(TerminateProcess(child.info.hProcess, 78));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_EQ(6u, child.exitCode());
}

TEST(ChildProcess, WaitForMultipleObjectsSeesEachChildsEnd) {
  Pipe first, second;
  MakeChildPipe(&first, true);
  MakeChildPipe(&second, true);
  Child a, b;
  ASSERT_TRUE(StartHelper({"drain", "11"}, first.read, nullptr, nullptr, 0, &a)) << GetLastError();
  ASSERT_TRUE(StartHelper({"drain", "12"}, second.read, nullptr, nullptr, 0, &b)) << GetLastError();
  CloseIfOpen(&first.read);
  CloseIfOpen(&second.read);
  const HANDLE both[2] = {a.info.hProcess, b.info.hProcess};
  // With a zero timeout, neither child has ended while both write ends are open.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, both, FALSE, 0));
  CloseIfOpen(&second.write);
  // Closing only the second pipe ends b, so the wait-any returns index 1.
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, both, FALSE, kBoundMs));
  // Waiting for all with a zero timeout must report a timeout while a still runs.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, both, TRUE, 0));
  EXPECT_EQ(STILL_ACTIVE, a.exitCode());
  CloseIfOpen(&first.write);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, both, TRUE, kBoundMs));
  EXPECT_EQ(11u, a.exitCode());
  EXPECT_EQ(12u, b.exitCode());
}

#ifndef _WIN32

// POSIX only. With no application, "sh" is looked up as the command line's first word.
// STARTF_USESTDHANDLES is set only when an output is given, and then the record names only
// standard output.
BOOL StartShell(const std::string &script, LPCSTR folder, LPVOID environment, HANDLE out, Child *child) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (out != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
  }
  std::string line = "sh -c " + Win32QuoteArgument(script);
  return CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, environment, folder, &startup, &child->info);
}

TEST(ChildProcess, ExitCodeIsTheStatusOrTheShellsNumberForTheSignalThatEndedIt) {
  struct Case {
    const char *script;
    DWORD code;
  };
  // A death by signal is reported as 128 + the signal, as a shell does: SIGKILL gives 137 and
  // SIGTERM gives 143.
  const Case cases[] = {{"exit 5", 5}, {"kill -KILL $$", 128 + SIGKILL}, {"kill -TERM $$", 128 + SIGTERM}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    Child child;
    ASSERT_TRUE(StartShell(c.script, nullptr, nullptr, nullptr, &child)) << GetLastError();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.info.hProcess, kBoundMs));
    EXPECT_EQ(c.code, child.exitCode());
  }
}

TEST(ChildProcess, ChildrenStartedElsewhereAreLeftToTheirStarter) {
  pid_t other = 0;
  const char *argv[] = {"/bin/sh", "-c", "exit 9", nullptr};
  // This child is started with posix_spawn, outside CreateProcessA, so the code that tracks
  // CreateProcessA's children has no record of it.
  ASSERT_EQ(0, posix_spawn(&other, argv[0], nullptr, nullptr, const_cast<char **>(argv), environ));
  siginfo_t info{};
  // WNOWAIT waits for the other child's exit but leaves it unreaped, so its status is still there
  // for the waitpid below.
  ASSERT_EQ(0, waitid(P_PID, other, &info, WEXITED | WNOWAIT));
  // Ours ends after the other one: a waiter that reaped any child would take that one too.
  Child child;
  ASSERT_TRUE(StartShell("exit 0", nullptr, nullptr, nullptr, &child)) << GetLastError();
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.info.hProcess, kBoundMs));
  int status = 0;
  // Returning the other pid with exit status 9 shows that waiting on our child did not reap this
  // one.
  ASSERT_EQ(other, waitpid(other, &status, WNOHANG));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
}

TEST(ChildProcess, GetsTheGivenEnvironmentAndStartFolder) {
  char folder[] = "/tmp/vurova2-process-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  // pwd -P prints the physical path, so the expected folder is resolved the same way, in case /tmp
  // is a symbolic link.
  char *real = realpath(folder, nullptr);
  ASSERT_NE(nullptr, real);
  const std::string resolved = real;
  free(real);
  // Only the case that inherits the caller's environment should see "inherited".
  ASSERT_EQ(0, setenv("VUROVA2_PROBE", "inherited", 1));
  const char *home = getenv("HOME");
  // Entries are separated by NUL bytes. The literal's own final NUL after the last explicit one
  // ends the block. With no HOME in it, $HOME expands empty, giving "one two|x|".
  char block[] = "VUROVA2_PROBE=one two\0OTHER=x\0";
  struct Case {
    const char *what;
    LPVOID environment;
    std::string firstLine;
  };
  const Case cases[] = {
      {"a block of its own", block, "one two|x|"},
      {"the caller's", nullptr, std::string("inherited||") + (home != nullptr ? home : "")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Pipe out;
    MakeChildPipe(&out, false);
    Child child;
    // The first line shows the three variables, and an unset one prints empty. The second line is
    // the start folder as the child sees it.
    ASSERT_TRUE(StartShell("printf '%s|%s|%s\\n' \"$VUROVA2_PROBE\" \"$OTHER\" \"$HOME\"; pwd -P", folder,
                           c.environment, out.write, &child))
        << GetLastError();
    CloseIfOpen(&out.write);
    PipeReader reader(out.read);
    std::string text;
    DWORD endError = 0;
    ASSERT_TRUE(reader.finish(&text, &endError));
    EXPECT_EQ(c.firstLine + "\n" + resolved + "\n", text);
  }
  // The script writes nothing into the folder, so rmdir can remove it.
  rmdir(folder);
}

TEST(ConsoleCtrlEvents, BreakReachesTheChildsOwnGroupAndCtrlCTheCallersGroup) {
  // Unhandled, a SIGTERM ends this test program at once: so it shows if the event reached us.
  struct sigaction current {};
  ASSERT_EQ(0, sigaction(SIGTERM, nullptr, &current));
  // The default action is required: a break or Ctrl+C that reached this process's group would end
  // the whole test program and show at once.
  ASSERT_EQ(SIG_DFL, current.sa_handler);
  struct Case {
    const char *mode;
    DWORD event;
  };
  // "self": the child, alone in its group, sends CTRL_C_EVENT to its own group.
  const Case cases[] = {{"wait", CTRL_BREAK_EVENT}, {"self", CTRL_C_EVENT}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    Pipe out;
    MakeChildPipe(&out, false);
    Child child;
    // CREATE_NEW_PROCESS_GROUP makes the child lead a group of its own, so events sent to that
    // group spare this process.
    ASSERT_TRUE(StartHelper({"ctrl", c.mode}, nullptr, out.write, nullptr, CREATE_NEW_PROCESS_GROUP, &child))
        << GetLastError();
    CloseIfOpen(&out.write);
    PipeReader reader(out.read);
    // Waiting for "ready" makes sure the handler is installed before any event is sent.
    ASSERT_TRUE(reader.waitFor("ready\n"));
    if (c.event == CTRL_BREAK_EVENT) {
      const pid_t id = static_cast<pid_t>(child.info.dwProcessId);
      ASSERT_EQ(id, getpgid(id));
      // The child's process id is also its group id, as checked just above.
      ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.info.dwProcessId)) << GetLastError();
    }
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.info.hProcess, kBoundMs));
    // The "wait" case expects 41 (break) and the "self" case 40 (Ctrl+C).
    EXPECT_EQ(40 + c.event, child.exitCode());
  }
}

TEST(ChildProcess, CallsCheckTheirArguments) {
  const size_t handlesBefore = Win32OpenHandleCount();
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Pipe pipe, closed;
  ASSERT_TRUE(CreatePipe(&pipe.read, &pipe.write, nullptr, 0));
  ASSERT_TRUE(CreatePipe(&closed.read, &closed.write, nullptr, 0));
  // Keeps the value of a handle that is closed next, to test calls on a closed handle.
  HANDLE staleRead = closed.read;
  CloseIfOpen(&closed.read);
  CloseIfOpen(&closed.write);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  STARTUPINFOA eventOut = startup;
  eventOut.dwFlags = STARTF_USESTDHANDLES;
  eventOut.hStdOutput = event;
  // Starts from eventOut so STARTF_USESTDHANDLES stays set. Then the event output is dropped and
  // the closed read end becomes the input.
  STARTUPINFOA staleIn = eventOut;
  staleIn.hStdOutput = nullptr;
  staleIn.hStdInput = staleRead;
  PROCESS_INFORMATION info{};
  char line[] = "sh -c true";
  char byte = 0;
  DWORD count = 0;
  OVERLAPPED overlapped{};
  HANDLE read = pipe.read;
  // Every start passes TRUE for inheritance, so the handle cases are checked against the startup
  // record's handles.
  auto start = [&](LPCSTR application, LPSTR commandLine, DWORD flags, STARTUPINFOA *s, PROCESS_INFORMATION *p) {
    return CreateProcessA(application, commandLine, nullptr, nullptr, TRUE, flags, nullptr, nullptr, s, p);
  };
  struct Case {
    const char *what;
    std::function<BOOL()> call;
    DWORD error;
  };
  // Each call must fail and set exactly the given error. They share info, line and the handles, so
  // any call that wrongly succeeded would show in the checks after the loop.
  const Case cases[] = {
      {"no startup record", [&] { return start(nullptr, line, 0, nullptr, &info); }, ERROR_INVALID_PARAMETER},
      {"no process record", [&] { return start(nullptr, line, 0, &startup, nullptr); }, ERROR_INVALID_PARAMETER},
      {"no program", [&] { return start(nullptr, nullptr, 0, &startup, &info); }, ERROR_INVALID_PARAMETER},
      {"a suspended start", [&] { return start(nullptr, line, CREATE_SUSPENDED, &startup, &info); },
       ERROR_INVALID_PARAMETER},
      {"an event as output", [&] { return start(nullptr, line, 0, &eventOut, &info); }, ERROR_INVALID_HANDLE},
      {"a closed pipe as input", [&] { return start(nullptr, line, 0, &staleIn, &info); }, ERROR_INVALID_HANDLE},
      {"a pipe without a read end", [&] { return CreatePipe(nullptr, &read, nullptr, 0); }, ERROR_INVALID_PARAMETER},
      {"a read without its count", [&] { return ReadFile(read, &byte, 1, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
      {"an overlapped read", [&] { return ReadFile(read, &byte, 1, &count, &overlapped); }, ERROR_INVALID_PARAMETER},
      {"a read of a closed end", [&] { return ReadFile(staleRead, &byte, 1, &count, nullptr); }, ERROR_INVALID_HANDLE},
      {"flags of a closed end", [&] { return SetHandleInformation(staleRead, HANDLE_FLAG_INHERIT, 0); },
       ERROR_INVALID_HANDLE},
      {"an unknown handle flag", [&] { return SetHandleInformation(read, 2, 2); }, ERROR_INVALID_PARAMETER},
      {"the exit code of an event", [&] { return GetExitCodeProcess(event, &count); }, ERROR_INVALID_HANDLE},
      {"the exit code of null", [&] { return GetExitCodeProcess(nullptr, &count); }, ERROR_INVALID_HANDLE},
      {"ending a pipe", [&] { return TerminateProcess(read, 1); }, ERROR_INVALID_HANDLE},
      {"the id of an event", [&] { return static_cast<BOOL>(GetProcessId(event)); }, ERROR_INVALID_HANDLE},
      {"an unknown control event", [&] { return GenerateConsoleCtrlEvent(7, 0); }, ERROR_INVALID_PARAMETER},
      {"Ctrl+C to one group", [&] { return GenerateConsoleCtrlEvent(CTRL_C_EVENT, GetCurrentProcessId()); },
       ERROR_INVALID_PARAMETER},
      {"a break to group 1 (every process)", [&] { return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 1); },
       ERROR_INVALID_PARAMETER},
      {"a break to a group nobody has", [&] { return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, INT_MAX - 1); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the error first keeps a call that fails without setting an error from passing on a
    // value left by an earlier case.
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(c.error, GetLastError());
  }
  // Still null, so no start in the list created a process.
  EXPECT_EQ(nullptr, info.hProcess);
  CloseHandle(event);
  CloseIfOpen(&pipe.read);
  CloseIfOpen(&pipe.write);
  // The failed calls opened no handles, and every handle this test made is closed again.
  EXPECT_EQ(handlesBefore, Win32OpenHandleCount());
}

#endif  // !_WIN32

}  // namespace
