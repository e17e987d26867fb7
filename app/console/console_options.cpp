// The console's options, declared once with CLI11: the parser and the help text come from the
// same declarations. CLI11 reports with exceptions; none leaves this file.
#include "app/console/console_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/console/exit_codes.h"
#include "app/language_switch.h"
#include "discovery/key_selection.h"
#include "language/catalogue.h"

namespace {

// Passed through ShownText when declared, so the help shows it in the run's language.
const char *const kDescription =
    N_("Finds the key attached and, where the program's window would offer \"Start Update\", writes\n"
       "the firmware built into this program to it. With several keys attached, choose one with\n"
       "--serial or --port, or work on all of them with --list, --all or --station (these three\n"
       "exclude each other and a chosen key).");

// These numbers repeat the values in exit_codes.h, so a change to one needs the same change in the
// other.
const char *const kExitCodes =
    N_("Exit codes:\n"
       "  0   updated, or already up to date, or (with --no-update) ready to update; --list: keys\n"
       "      were found; --all, --station: every key ended updated or up to date\n"
       "  1   the update failed; --all, --station: a key was not updated (the summary names it)\n"
       "  2   no single key (--serial, --port: not the chosen key; --list, --all: no key) was\n"
       "      attached within the wait\n"
       "  3   the key runs another application type and cannot be updated\n"
       "  4   the key could not be opened or did not answer within the wait (the reason is shown)\n"
       "  64  bad arguments\n"
       "  130 stopped by Ctrl+C, SIGTERM or SIGHUP (while a key is being written the first\n"
       "      request only warns; a second one stops and says which key may wait in its bootloader)");

// The options and their values' names, without CLI11's list of exclusions on every line: the
// description says them once.
class HelpFormatter : public CLI::Formatter {
 public:
  // Flags (type size 0) and options without a type name show nothing after their names; a
  // value-taking option shows only its type name, as in "--wait SECONDS".
  std::string make_option_opts(const CLI::Option *option) const override {
    if (option->get_type_size() == 0 || option->get_type_name().empty()) return std::string();
    return " " + option->get_type_name();
  }
};

// --wait and --port are read as plain text and checked after parsing, so the refusal is worded
// here. The four mode flags are collected separately and then folded into a single mode.
struct Declared {
  std::unique_ptr<CLI::App> app;
  std::string wait;
  std::string port;
  bool list = false, all = false, station = false, noUpdate = false;
};

// The declarations, bound to options and to the texts checked after parsing.
void Declare(Declared *declared, ConsoleOptions *options, const char *program) {
  // The options are bound by reference to fields of declared and options, so both must outlive
  // parse.
  declared->app = std::make_unique<CLI::App>(ShownText(kDescription), program);
  CLI::App &app = *declared->app;
  app.set_help_flag("-h,--help", ShownText(N_("print this help and end")));
  // Unknown arguments do not make CLI11 throw; they stay in remaining(), and ParseConsoleOptions
  // reports the first of them.
  app.allow_extras();
  app.footer(ShownText(kExitCodes));
  auto formatter = std::make_shared<HelpFormatter>();
  formatter->column_width(24);
  formatter->label("Usage", ShownText(N_("Usage")));
  formatter->label("OPTIONS", ShownText(N_("OPTIONS")));
  formatter->label("Options", ShownText(N_("Options")));
  app.formatter(formatter);
  app.add_flag("--json", options->json,
               ShownText(N_("one JSON object a line on stdout, nothing else (see the README)")));
  app.add_flag("--no-update", declared->noUpdate, ShownText(N_("only show the key and what would be done")));
  // The default is appended untranslated to the translated text, for example "...; default 120".
  app.add_option("--wait", declared->wait,
                 ShownText(N_("how long to wait for the key (--list, --all: for a first key); default ")) +
                     std::to_string(DEFAULT_WAIT_SECONDS))
      ->type_name("SECONDS");
  CLI::Option *serial = app.add_option("--serial", options->serial,
                                       ShownText(N_("update the key with this USB serial number, among several")))
                            ->type_name("TEXT");
  CLI::Option *port =
      app.add_option("--port", declared->port, ShownText(N_("update the key on this COM port, among several")))
          ->type_name("COMn");
  app.add_option("--language", options->language,
                 ShownText(N_("the language of this run's texts: ")) + TextLanguageList() +
                     ShownText(N_(" (default: the user's; JSON and the log stay English)")))
      ->type_name("CODE");
  CLI::Option *list =
      app.add_flag("--list", declared->list, ShownText(N_("list every attached key and what would be done with it")));
  CLI::Option *all = app.add_flag("--all", declared->all, ShownText(N_("update every attached key at the same time")));
  CLI::Option *station = app.add_flag("--station", declared->station,
                                      ShownText(N_("until stopped, update each key once as it is plugged in")));
  // --serial and --port exclude each other, each of --list, --all and --station excludes both, and
  // the three exclude one another. A breach makes parse throw a ParseError.
  serial->excludes(port);
  for (CLI::Option *many : {list, all, station}) {
    many->excludes(serial);
    many->excludes(port);
  }
  list->excludes(all);
  list->excludes(station);
  all->excludes(station);
}

// Signs are refused outright because strtol would take "+5" and "-0". A trailing character fails
// the end check ("12s"), and anything above max fails the range check: with 86400 as max, "90000"
// is refused. Overflow also fails, since strtol clamps to LONG_MAX, which is above max.
bool ParseWholeNumber(const std::string &text, long max, long *value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char *end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || parsed < 0 || parsed > max) return false;
  *value = parsed;
  return true;
}

// "COM7", "com7" or "7".
bool ParsePort(const std::string &text, int *port) {
  // The prefix is compared one character at a time, so a short text stops at its terminator, which
  // matches none of the letters. "COM" leaves nothing to parse and is refused, and so is "COM0" by
  // the lower bound.
  const char *digits = text.c_str();
  if ((digits[0] == 'C' || digits[0] == 'c') && (digits[1] == 'O' || digits[1] == 'o') &&
      (digits[2] == 'M' || digits[2] == 'm'))
    digits += 3;
  long number = 0;
  if (!ParseWholeNumber(digits, 255, &number) || number < 1) return false;
  *port = static_cast<int>(number);
  return true;
}

// CLI11's own words for a value that is missing, kept as this program said it before.
std::string ProblemOf(const CLI::ParseError &error) {
  // When CLI11's message starts with one of these option names and says the value is required and
  // missing, it is replaced by the program's own wording. Any other message is passed on
  // unchanged.
  std::string text = error.what();
  for (const char *name : {"--wait", "--serial", "--port", "--language"}) {
    if (text.rfind(name, 0) == 0 && text.find("required") != std::string::npos &&
        text.find("missing") != std::string::npos)
      return std::strcmp(name, "--language") == 0
                 ? LanguageSwitchProblem("")
                 : std::string(name) +
                       (std::strcmp(name, "--wait") == 0 ? " needs a number of seconds" : " needs a value");
  }
  return text;
}

}  // namespace

int ParseConsoleOptions(int argc, const char *const *argv, ConsoleOptions *options, std::string *problem) {
  // Every argv entry is checked up front so that CLI11 never receives a null.
  if (argv == nullptr || options == nullptr || problem == nullptr || argc < 1) return -2;
  for (int i = 0; i < argc; ++i)
    if (argv[i] == nullptr) return -2;
  *options = ConsoleOptions{};
  problem->clear();
  try {
    // Declaring sits inside the outer try, so an exception thrown while declaring also ends as -1
    // with its message.
    Declared declared;
    Declare(&declared, options, argv[0]);
    try {
      declared.app->parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
      options->help = true;
      return 0;
    } catch (const CLI::ParseError &error) {
      *problem = ProblemOf(error);
      return -1;
    }
    // Only the first unknown argument is named.
    std::vector<std::string> extras = declared.app->remaining();
    if (!extras.empty()) {
      *problem = "unknown argument \"" + extras.front() + "\"";
      return -1;
    }
    // The language is checked only when given, and the code LanguageSwitchOf returns is not used
    // here.
    if (declared.app->count("--language") > 0) {
      std::string code, languageProblem;
      if (LanguageSwitchOf({"--language", options->language}, &code, &languageProblem) != 1) {
        *problem = languageProblem;
        return -1;
      }
    }
    options->updateWanted = !declared.noUpdate;
    // The count catches "--wait" given an empty value, which ParseWholeNumber then refuses.
    if (!declared.wait.empty() || declared.app->count("--wait") > 0) {
      long seconds = 0;
      if (!ParseWholeNumber(declared.wait, MAX_WAIT_SECONDS, &seconds)) {
        *problem = "--wait takes whole seconds from 0 to 86400, not \"" + declared.wait + "\"";
        return -1;
      }
      options->waitSeconds = static_cast<int>(seconds);
    }
    if (declared.app->count("--port") > 0 && !ParsePort(declared.port, &options->port)) {
      *problem = "--port takes a COM port from COM1 to COM255, not \"" + declared.port + "\"";
      return -1;
    }
    if (declared.app->count("--serial") > 0 && !KeySelectionSerialUsable(options->serial.c_str())) {
      *problem = "--serial takes a USB serial number of 1 to 127 printable characters without blanks, not \"" +
                 options->serial + "\"";
      return -1;
    }
    // The exclusions leave at most one of these flags set, and with none set the run works on one
    // key.
    options->mode = declared.list      ? CONSOLE_LIST
                    : declared.all     ? CONSOLE_ALL
                    : declared.station ? CONSOLE_STATION
                                       : CONSOLE_ONE_KEY;
  } catch (const std::exception &error) {
    *problem = error.what();
    return -1;
  }
  return 0;
}

// Declares into options that are thrown away, only to render the help. If CLI11 throws, a fixed
// one-line usage is returned instead.
std::string ConsoleUsage(const char *program) {
  try {
    ConsoleOptions options;
    Declared declared;
    Declare(&declared, &options, program != nullptr ? program : "vurova2-console");
    return declared.app->help();
  } catch (const std::exception &) {
    return "usage: vurova2-console [--json] [--no-update] [--wait SECONDS] [--serial TEXT | --port COMn | --list | "
           "--all | --station]\n";
  }
}

// A plain scan from argv[1] with no parsing, so it answers even when the arguments are malformed.
// Only the exact word "--json" counts.
bool ConsoleArgumentsAskForJson(int argc, const char *const *argv) {
  if (argv == nullptr) return false;
  for (int i = 1; i < argc; ++i)
    if (argv[i] != nullptr && std::strcmp(argv[i], "--json") == 0) return true;
  return false;
}
