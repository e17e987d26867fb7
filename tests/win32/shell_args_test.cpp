// Windows command-line splitting and quoting.
#include <gtest/gtest.h>

#include "win32/seams_shell.h"

namespace {

using Args = std::vector<std::string>;

// The cases follow the Windows rules. Whitespace separates arguments, and quotes group text and
// are dropped. Backslashes are literal unless a quote follows: 2n backslashes before a quote give
// n and the quote toggles, while 2n+1 give n and a literal quote. Inside quotes, "" gives a
// literal quote. An unterminated quote runs to the end. Shell syntax has no meaning.
TEST(ShellArgs, SplitsAsWindowsSplitsACommandLine) {
  struct Case {
    const char *text;
    Args expected;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"/x {CODE}", {"/x", "{CODE}"}},
      {"  a\t\tb  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a\\\\b", {"a\\\\b"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"unterminated quote", {"unterminated quote"}},
      {"x; rm -rf / $(touch p) `id`", {"x;", "rm", "-rf", "/", "$(touch", "p)", "`id`"}},
  };
  for (const Case &c : cases) EXPECT_EQ(c.expected, Win32SplitCommandLine(c.text)) << c.text;
  // A null command line splits into no arguments.
  EXPECT_EQ(Args{}, Win32SplitCommandLine(nullptr));
}

// Quoting and then splitting gives back each argument unchanged, including the empty string,
// trailing backslashes before a closing quote, and embedded quotes. A plain word is left unquoted.
TEST(ShellArgs, QuotedArgumentsSplitBackUnchanged) {
  const char *arguments[] = {"plain",         "",       "two words",  "tab\there",
                             "quote\"inside", "ends\\", "ends \\",    "\\\\server\\share\\",
                             "a\\\"b",        "\"",     "$(id); `id`"};
  for (const char *argument : arguments) {
    std::string line = "first " + Win32QuoteArgument(argument) + " last";
    EXPECT_EQ((Args{"first", argument, "last"}), Win32SplitCommandLine(line.c_str())) << line;
  }
  EXPECT_EQ("plain", Win32QuoteArgument("plain"));
}

}  // namespace
