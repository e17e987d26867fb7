// Helpers of the shell service tests: a temporary folder, environment changes undone at the
// end of a test, and a fake program that records the arguments it was started with.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace shelltest {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/vurova2-shell-XXXXXX";
    const char *made = mkdtemp(pattern);
    m_path = made != nullptr ? made : "/tmp";
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::string &path() const { return m_path; }
  std::string File(const std::string &name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Sets (or, with null, removes) a variable and restores the old state when it ends.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : m_name(name) {
    const char *old = getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

inline std::string ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteWholeFile(const std::string &path, const std::string &content, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  chmod(path.c_str(), mode);
}

// A program that writes each of its arguments on a line of `recordPath` (complete or not at all).
inline void WriteRecordingProgram(const std::string &programPath, const std::string &recordPath) {
  WriteWholeFile(programPath,
                 "#!/bin/sh\n"
                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                     recordPath +
                     ".tmp'\n"
                     "mv '" +
                     recordPath + ".tmp' '" + recordPath + "'\n",
                 0755);
}

// The recorded arguments, once the program has run (bounded wait; empty on time-out).
inline std::vector<std::string> WaitForRecordedArguments(const std::string &recordPath) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (access(recordPath.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) usleep(5000);
  std::vector<std::string> arguments;
  std::istringstream lines(ReadWholeFile(recordPath));
  for (std::string line; std::getline(lines, line);) arguments.push_back(line);
  return arguments;
}

}  // namespace shelltest
