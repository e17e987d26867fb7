// The logger: line cutting, stamps, destinations, the file and the worker's life.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/file.h"
#include "logging/logger.h"
#include "logging/logger_objects.h"
#include "logging/support/log_test_support.h"
#include "tests/common/bounded_call.h"
#include "tests/common/run_unprivileged.h"
#include "win32/hooks.h"
#include "win32/kernel.h"

namespace {

using Lines = std::vector<std::string>;

// 6 March 2014, 09:05:07.042
void FixLocalTime() {
  SYSTEMTIME time{};
  time.wYear = 2014;
  time.wMonth = 3;
  time.wDay = 6;
  time.wHour = 9;
  time.wMinute = 5;
  time.wSecond = 7;
  time.wMilliseconds = 42;
  Win32SetLocalTimeOverride(&time);
}

// New lines since the last call.
Lines TakeNew(ListWindowCollector &list, size_t *seen) {
  Lines all = list.LinesSoFar();
  Lines fresh(all.begin() + static_cast<long>(*seen), all.end());
  *seen = all.size();
  return fresh;
}

TEST(Logger, NothingFlowsBeforeStartOrAfterARefusedStart) {
  ListWindowCollector list;
  StopLogger();  // never started: nothing to stop
  LogText(LOG_TO_LIST | LOG_TIME, "before start");
  LogFormat(LOG_TO_LIST, "before start %d", 1);
  EXPECT_EQ(-2, StartLogger("", list.window()));
  EXPECT_EQ(-2, StartLogger(nullptr, list.window()));
  LogText(LOG_TO_LIST, "after refused start");
  LogFormat(LOG_TO_LIST | LOG_TO_FILE, "after refused start %s", "too");
  EXPECT_TRUE(list.LinesSoFar().empty());
}

TEST(Logger, CutsTextsIntoLinesAtEveryBreakAndStampsEachLine) {
  TempFolder folder;
  ListWindowCollector list;
  ASSERT_EQ(0, StartLogger(folder.File("x.log").c_str(), list.window()));
  FixLocalTime();
  struct Case {
    unsigned flags;
    const char *text;
    Lines expected;
  } cases[] = {
      {LOG_TO_LIST, "A\r\nB", {"A", "", "B"}},
      {LOG_TO_LIST, "", {""}},
      {LOG_TO_LIST, " ", {" "}},
      {LOG_TO_LIST, "ends with a break\n", {"ends with a break", ""}},
      {LOG_TO_LIST, "\n\r", {"", "", ""}},
      {LOG_TO_LIST | LOG_DATE, "t", {"03/06/2014 t"}},
      {LOG_TO_LIST | LOG_TIME, "t", {"09:05:07 t"}},
      {LOG_TO_LIST | LOG_TIME_MS, "t", {"09:05:07:042 t"}},
      {LOG_TO_LIST | LOG_TIME | LOG_TIME_MS, "t", {"09:05:07 09:05:07:042 t"}},
      {LOG_TO_LIST | LOG_DATE | LOG_TIME | LOG_TIME_MS, "t", {"03/06/2014 09:05:07 09:05:07:042 t"}},
      {LOG_TO_LIST | LOG_TIME, "a\r\nb", {"09:05:07 a", "09:05:07 ", "09:05:07 b"}},
  };
  size_t seen = 0;
  for (const Case &c : cases) {
    LogText(c.flags, c.text);
    EXPECT_EQ(c.expected, TakeNew(list, &seen)) << "flags " << c.flags << " text \"" << c.text << "\"";
  }
  LogFormat(LOG_TO_LIST | LOG_TIME, "Radio found on COM %d\nnext", 5);
  EXPECT_EQ((Lines{"09:05:07 Radio found on COM 5", "09:05:07 next"}), TakeNew(list, &seen));
}

TEST(Logger, TextsOfAnyLengthOrContentAreTakenLiterallyAndCutAt1999Bytes) {
  TempFolder folder;
  ListWindowCollector list;
  ASSERT_EQ(0, StartLogger(folder.File("x.log").c_str(), list.window()));
  FixLocalTime();
  size_t seen = 0;

  LogText(LOG_TO_LIST | LOG_DATE, std::string(2500, 'A').c_str());
  Lines lines = TakeNew(list, &seen);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(1999u, lines[0].size());
  EXPECT_EQ("03/06/2014 " + std::string(1988, 'A'), lines[0]);

  // A formatted text is cut at 1999 characters before the prefix is put in front.
  LogFormat(LOG_TO_LIST | LOG_DATE, "%s|", std::string(2500, 'B').c_str());
  lines = TakeNew(list, &seen);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("03/06/2014 " + std::string(1988, 'B'), lines[0]);

  // Only the overlong line loses its tail; the next line after the break is whole.
  LogText(LOG_TO_LIST, (std::string(3000, 'C') + "\nshort").c_str());
  EXPECT_EQ((Lines{std::string(1999, 'C'), "short"}), TakeNew(list, &seen));

  // Data is never a format.
  LogText(LOG_TO_LIST, "%s%n%d%x %%");
  LogFormat(LOG_TO_LIST, "%s", "%n%s%s");
  LogText(LOG_TO_LIST, "\x01\x7f\xff\xfe tab\there");
  LogText(LOG_TO_LIST, nullptr);
  LogFormat(LOG_TO_LIST, nullptr);
  EXPECT_EQ((Lines{"%s%n%d%x %%", "%n%s%s", "\x01\x7f\xff\xfe tab\there"}), TakeNew(list, &seen));

  std::string many;
  for (int i = 0; i < 500; ++i) many += "line " + std::to_string(i) + "\r";
  LogText(LOG_TO_LIST, many.c_str());
  lines = TakeNew(list, &seen);
  ASSERT_EQ(501u, lines.size());
  EXPECT_EQ("line 0", lines[0]);
  EXPECT_EQ("line 499", lines[499]);
  EXPECT_EQ("", lines[500]);
}

TEST(Logger, FlagsWithoutADestinationDeliverNothing) {
  TempFolder folder;
  ListWindowCollector list;
  std::string path = folder.File("x.log");
  ASSERT_EQ(0, StartLogger(path.c_str(), list.window()));
  LogText(LOG_DATE | LOG_TIME | LOG_TIME_MS, "nowhere\r\nat all");
  LogFormat(0, "nowhere %d", 2);
  EXPECT_TRUE(list.LinesSoFar().empty());
  // The file line behind them is the first and only one.
  LogText(LOG_TO_FILE, "marker");
  EXPECT_EQ("marker\r\n", WaitForFileContaining(path, "marker\r\n"));
}

TEST(Logger, FileLinesCarryDateAndTimeAndEndInCarriageReturnLineFeed) {
  TempFolder folder;
  ListWindowCollector list;
  std::string path = folder.File("app.log");
  ASSERT_EQ(0, StartLogger(path.c_str(), list.window()));
  FixLocalTime();
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Radio found on COM %d", 5);
  LogText(LOG_TO_FILE | LOG_TO_LIST, "both\nplaces");
  EXPECT_EQ("03/06/2014 09:05:07 Radio found on COM 5\r\nboth\r\nplaces\r\n",
            WaitForFileContaining(path, "places\r\n"));
  EXPECT_EQ((Lines{"both", "places"}), list.LinesSoFar());
}

TEST(Logger, ABurstOfLinesReachesTheFileWholeAndInOrder) {
  TempFolder folder;
  ListWindowCollector list;
  std::string path = folder.File("burst.log");
  ASSERT_EQ(0, StartLogger(path.c_str(), list.window()));
  const int kLines = 5000;
  for (int i = 0; i < kLines; ++i) LogFormat(LOG_TO_FILE, "burst line %d of the test", i);
  Lines lines = SplitCrLfLines(WaitForFileLines(path, kLines));
  ASSERT_EQ(static_cast<size_t>(kLines), lines.size());
  for (int i = 0; i < kLines; ++i) ASSERT_EQ("burst line " + std::to_string(i) + " of the test", lines[i]);
}

TEST(Logger, LinesPostedBeforeStopAreOnDiskAfterIt) {
  TempFolder folder;
  ListWindowCollector list;
  std::string path = folder.File("stop.log");
  ASSERT_EQ(0, StartLogger(path.c_str(), list.window()));
  for (int i = 0; i < 300; ++i) LogFormat(LOG_TO_FILE, "line %d", i);
  StopLogger();
  StopLogger();
  Lines lines = SplitCrLfLines(ReadWholeFile(path));
  ASSERT_EQ(300u, lines.size());
  EXPECT_EQ("line 0", lines.front());
  EXPECT_EQ("line 299", lines.back());

  // Stopped: file lines are dropped, list lines still flow.
  LogText(LOG_TO_FILE | LOG_TO_LIST, "after stop");
  EXPECT_EQ((Lines{"after stop"}), list.LinesSoFar());
  EXPECT_EQ(300u, SplitCrLfLines(ReadWholeFile(path)).size());
  EXPECT_EQ(nullptr, g_LoggerWorker.m_hWindow.load());
}

// The child is a second run of the program: it logs and ends through the normal process exit.
TEST(Logger, TwoRunsAppendToOneFile) {
  TempFolder folder;
  std::string path = folder.File("runs.log");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (StartLogger(path.c_str(), nullptr) != 0) _exit(3);
    LogText(LOG_TO_FILE, "first run, line 1");
    LogText(LOG_TO_FILE, "first run, line 2");
    exit(0);  // the worker is stopped by the static objects' end
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(0, StartLogger(path.c_str(), nullptr));
  LogText(LOG_TO_FILE | LOG_TO_LIST, "second run");
  // Without a list window the list copy is dropped, not posted to the logging thread's queue.
  MSG stray;
  EXPECT_FALSE(PeekMessageA(&stray, nullptr, WM_LOG_LINE, WM_LOG_LINE, PM_REMOVE));
  EXPECT_EQ("first run, line 1\r\nfirst run, line 2\r\nsecond run\r\n", WaitForFileContaining(path, "second run\r\n"));
}

// The other process holds the log open for writing while one line is logged.
TEST(Logger, AFileHeldForWritingByAnotherProcessLosesItsLinesUntilFree) {
  TempFolder folder;
  std::string path = folder.File("held.log");
  std::string probePath = folder.File("probe.log");
  int toChild[2], fromChild[2];
  ASSERT_EQ(0, pipe(toChild));
  ASSERT_EQ(0, pipe(fromChild));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char command;
    if (read(toChild[0], &command, 1) != 1) _exit(2);
    CFile holder;
    if (!holder.Open(path.c_str(), CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::shareDenyNone))
      _exit(3);
    if (write(fromChild[1], "h", 1) != 1) _exit(4);
    if (read(toChild[0], &command, 1) != 1) _exit(5);
    holder.Close();
    _exit(0);
  }
  ASSERT_EQ(0, StartLogger(path.c_str(), nullptr));
  LogText(LOG_TO_FILE, "before");
  WaitForFileContaining(path, "before\r\n");

  char reply;
  ASSERT_EQ(1, write(toChild[1], "g", 1));
  ASSERT_EQ(1, read(fromChild[0], &reply, 1));
  LogText(LOG_TO_FILE, "lost while held");
  // The worker handles its queue in order: once a probe line reached another file, the held
  // line has been tried.
  HWND worker = g_LoggerWorker.m_hWindow;
  ASSERT_TRUE(PostMessageA(worker, WM_LOG_FILE_PATH, 0, reinterpret_cast<LPARAM>(probePath.c_str())));
  LogText(LOG_TO_FILE, "probe");
  WaitForFileContaining(probePath, "probe\r\n");
  ASSERT_TRUE(PostMessageA(worker, WM_LOG_FILE_PATH, 0, reinterpret_cast<LPARAM>(path.c_str())));

  ASSERT_EQ(1, write(toChild[1], "r", 1));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  LogText(LOG_TO_FILE, "after");
  EXPECT_EQ("before\r\nafter\r\n", WaitForFileContaining(path, "after\r\n"));
  EXPECT_EQ("probe\r\n", ReadWholeFile(probePath));
}

int CountContaining(const Lines &lines, const std::string &text) {
  int count = 0;
  for (const std::string &line : lines) count += line.find(text) != std::string::npos;
  return count;
}

TEST(Logger, LogPathsThatCannotBeUsedDropFileLinesAndSaySoOnce) {
  FixLocalTime();
  TempFolder folder;
  ListWindowCollector list;
  // Too long to keep whole: a cut path would name another file.
  std::string longPath = folder.path() + "/" + std::string(300, 'n') + ".log";
  std::string missing = folder.File("no-such-folder/x.log");
  ASSERT_EQ(0, StartLogger(missing.c_str(), list.window()));
  LogText(LOG_TO_FILE | LOG_TO_LIST, "one");

  HWND worker = g_LoggerWorker.m_hWindow;
  ASSERT_TRUE(PostMessageA(worker, WM_LOG_FILE_PATH, 0, reinterpret_cast<LPARAM>(longPath.c_str())));
  LogText(LOG_TO_FILE | LOG_TO_LIST, "two");
  std::string probe = folder.File("probe.log");
  ASSERT_TRUE(PostMessageA(worker, WM_LOG_FILE_PATH, 0, reinterpret_cast<LPARAM>(probe.c_str())));
  LogText(LOG_TO_FILE, "probe");
  EXPECT_EQ("probe\r\n", WaitForFileContaining(probe, "probe\r\n"));
  Lines lines = list.LinesSoFar();
  EXPECT_EQ(CountContaining(lines, "one"), 1);
  EXPECT_EQ(CountContaining(lines, "two"), 1);
  // Told once, for the first line lost, with the file that could not take it.
  EXPECT_EQ(CountContaining(lines, "09:05:07 The log file " + missing +
                                       " cannot be written (error 2); its lines are "
                                       "shown here only."),
            1)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.size(), 3u);
  // Nothing but the probe's file was created: no cut path, no missing folder.
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ((Lines{"probe.log"}), names);
}

// A full file system, played by a file-size limit: whole lines only, the rest dropped, the
// program goes on, and the list says so once.
TEST(Logger, AFullDiskKeepsWholeLinesAndTheProgramGoesOn) {
  TempFolder folder;
  ListWindowCollector list;
  std::string path = folder.File("full.log");
  rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  ASSERT_EQ(0, StartLogger(path.c_str(), list.window()));
  std::string line(60, 'x');
  for (int i = 0; i < 5; ++i) LogText(LOG_TO_FILE | LOG_TO_LIST, line.c_str());
  StopLogger();
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(line + "\r\n", ReadWholeFile(path));
  Lines lines = list.LinesSoFar();
  EXPECT_EQ(CountContaining(lines, line), 5);
  EXPECT_EQ(CountContaining(lines, "cannot be written (error 223)"), 1) << ::testing::PrintToString(lines);
}

// The list may be hidden: its window is told once, with the error, so it can say it elsewhere.
TEST(Logger, ALogFileThatCannotBeOpenedIsToldToTheListWindowOnce) {
  TempFolder folder;
  ListWindowCollector list;
  std::string path = folder.File("a-folder.log");
  ASSERT_EQ(0, mkdir(path.c_str(), 0755));  // no user, root neither, opens a folder to write
  ASSERT_EQ(0, StartLogger(path.c_str(), list.window()));
  LogText(LOG_TO_FILE, "first");
  LogText(LOG_TO_FILE, "second");
  StopLogger();
  Lines lines = list.LinesSoFar();
  EXPECT_EQ(CountContaining(lines, "The log file " + path + " cannot be written (error 31)"), 1)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(list.FileFailures(), std::vector<unsigned>{31u});  // the error a folder gives
}

TEST(Logger, AReadOnlyLogFolderLosesFileLinesOnlyAndSaysSoOnce) {
  // Root writes into any folder; an ordinary user meets this.
  if (testsupport::RunUnprivileged()) return;
  TempFolder folder;
  ListWindowCollector list;
  ASSERT_EQ(0, chmod(folder.path().c_str(), 0555));
  std::string path = folder.File("ro.log");
  ASSERT_EQ(0, StartLogger(path.c_str(), list.window()));
  LogText(LOG_TO_FILE | LOG_TO_LIST, "first");
  LogText(LOG_TO_FILE | LOG_TO_LIST, "second");
  StopLogger();
  chmod(folder.path().c_str(), 0755);
  EXPECT_FALSE(std::filesystem::exists(path));
  Lines lines = list.LinesSoFar();
  EXPECT_EQ(CountContaining(lines, "first"), 1);
  EXPECT_EQ(CountContaining(lines, "second"), 1);
  EXPECT_EQ(CountContaining(lines, "The log file " + path + " cannot be written (error 5)"), 1)
      << ::testing::PrintToString(lines);
}

// A log name that is a link or a FIFO, planted by whoever owns the log folder (root may write the
// log of a user's data folder): no file is written through the link, none is made where it
// points, a FIFO never holds the logger (nor StopLogger after it), and the run goes on, saying
// once that its file cannot be written. Played by whoever runs the test, and by another user.
void LogNamesThatAreNoFileAreNeverWrittenNorWaitedOn() {
  TempFolder folder;
  // Another file of the user who runs the log, private to them (as root: a root-owned 0600 file).
  std::string secret = folder.File("secret");
  {
    int fd = open(secret.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "secret\n", 7), 7);
    close(fd);
  }
  struct Case {
    const char *what;
    std::function<void(const std::string &log)> plant;
  } cases[] = {
      {"a link to another file of the user",
       [&](const std::string &log) { ASSERT_EQ(0, symlink(secret.c_str(), log.c_str())); }},
      {"a link to where no file is yet",
       [&](const std::string &log) {
         ASSERT_EQ(0, symlink(folder.File("made-through-the-link").c_str(), log.c_str()));
       }},
      {"a FIFO", [](const std::string &log) { ASSERT_EQ(0, mkfifo(log.c_str(), 0600)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string log = folder.File(std::string("planted-") + std::to_string(&c - cases) + ".log");
    c.plant(log);
    struct Outcome {
      bool stopped;
      int toldOnce;
      unsigned error;
    };
    std::optional<Outcome> outcome = testsupport::CallWithin<Outcome>(20, [&log] {
      ListWindowCollector list;
      if (StartLogger(log.c_str(), list.window()) != 0) return Outcome{false, -1, 0};
      LogText(LOG_TO_FILE | LOG_TO_LIST, "first line");
      LogText(LOG_TO_FILE | LOG_TO_LIST, "second line");
      StopLogger();
      Lines lines = list.LinesSoFar();
      std::vector<unsigned> failures = list.FileFailures();
      return Outcome{true, CountContaining(lines, "The log file " + log + " cannot be written"),
                     failures.size() == 1 ? failures[0] : 0u};
    });
    ASSERT_TRUE(outcome.has_value()) << "the logger or StopLogger waited on " << log;
    EXPECT_TRUE(outcome->stopped);
    EXPECT_EQ(1, outcome->toldOnce);
    EXPECT_EQ(5u, outcome->error);
    EXPECT_EQ("secret\n", ReadWholeFile(secret));
    EXPECT_FALSE(std::filesystem::exists(folder.File("made-through-the-link")));
  }
}

TEST(Logger, LogNamesThatAreNoFileAreNeverWrittenNorWaitedOn) { LogNamesThatAreNoFileAreNeverWrittenNorWaitedOn(); }

// As root, again as the user nobody (run by a user who is not root, the test above once more).
TEST(Logger, LogNamesThatAreNoFileAreNeverWrittenNorWaitedOnAsAnotherUser) {
  if (testsupport::RunUnprivileged()) return;
  LogNamesThatAreNoFileAreNeverWrittenNorWaitedOn();
}

// The log names serial numbers and paths: it is its owner's alone, whatever the umask.
TEST(Logger, ANewLogFileIsPrivateToItsOwner) {
  TempFolder folder;
  ListWindowCollector list;
  std::string path = folder.File("private.log");
  mode_t saved = umask(0);
  ASSERT_EQ(0, StartLogger(path.c_str(), list.window()));
  LogText(LOG_TO_FILE, "line");
  StopLogger();
  umask(saved);
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  EXPECT_EQ("line\r\n", ReadWholeFile(path));
}

}  // namespace
