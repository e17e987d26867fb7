/*
 * Parses vurova2-keysim's command line into a ToolOptions and prints its usage text.
 * ParseToolOptions accepts only long options from getopt_long, with each option's val letter
 * choosing a switch case. Number arguments are checked through ParseNumber, fault letters are
 * appended to strings, and lettered timings are stored in maps. After the scan it rejects leftover
 * arguments and a --fail-key beyond --keys. Last, it fills in the restart time, so the
 * --reenumerate choice takes effect wherever it appears on the line.
 */
#include "keysim/tool/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace keysim {
namespace {

// Accepts only a whole string that strtoul reads in the given base and that is no more than max;
// it fails on overflow (errno), on no digits at all (end == text) and on trailing characters, so
// "12x" fails at *end. On failure *value is left as it was, and callers start it at 0.
bool ParseNumber(const char *text, int base, unsigned long max, unsigned long *value) {
  char *end = nullptr;
  errno = 0;
  unsigned long parsed = strtoul(text, &end, base);
  if (errno || end == text || *end || parsed > max) return false;
  *value = parsed;
  return true;
}

// "L:N" with one command letter and a number up to max.
bool ParseLetterNumber(const char *text, unsigned long max, char *letter, unsigned long *value) {
  // The empty-string test keeps text[1] from being read past the terminator. For example, "p:250"
  // gives letter 'p', and only "250" goes on to ParseNumber.
  if (text[0] == '\0' || text[1] != ':') return false;
  *letter = text[0];
  return ParseNumber(text + 2, 10, max, value);
}

}  // namespace

// The three substitutions are the program name twice, for the usage line and the example command,
// then kMaxToolKeys for the --keys range; their order must match the %s, %s and %d in the text.
void PrintToolUsage(FILE *out, const char *program) {
  fprintf(out,
          "usage: %s [options]\n"
          "Plugs simulated keys (one by default) into a fresh fake device tree, prints two export\n"
          "lines and keeps the keys plugged in until Ctrl+C. The programs find the keys through those\n"
          "lines: paste them into another shell and run vurova2 or vurova2-console there, or in one shell\n"
          "  %s [options] >keysim.out &\n"
          "  eval \"$(grep '^export ' keysim.out)\"; vurova2-console\n"
          "\n"
          "The key:\n"
          "  --bootloader HEX   bootloader version word (default 1020); a major number other than\n"
          "                     the image's plays a wrong bootloader\n"
          "  --app HEX          application version word (default 102C)\n"
          "  --type N           application type code (default 129)\n"
          "  --hardware HEX     hardware type (default 3)\n"
          "  --in-bootloader    start in the bootloader\n"
          "  --type-after-flash N  the application type the key runs after a flash write (default:\n"
          "                     the image's; 2 plays an update to the sniffer firmware)\n"
          "  --reenumerate auto|always|never   whether restarts remove the port (default auto:\n"
          "                     only with bootloader major number 0)\n"
          "  --restart-ms N     time a restart takes, below 13000 (default 1000 when the key\n"
          "                     re-enumerates, else 500; a key that stays attached answers\n"
          "                     what it was sent during the restart once it is over)\n"
          "  --seed N           seed of the challenges (default random) and of the order in which\n"
          "                     several keys come back from a restart (default 1)\n"
          "  --serial TEXT      USB serial number (default SIM0001)\n"
          "  --keys N           plugs N keys alike (1 to %d, default 1) at distinct USB ports; the\n"
          "                     others' serial numbers are SIM0002, SIM0003 ... after SIM0001, else\n"
          "                     the --serial text with 2, 3 ... appended. Keys that leave the bus\n"
          "                     together come back in another order, under each other's ttyACM\n"
          "                     names: each stays away up to a second longer than --restart-ms\n"
          "\n"
          "Faults (LETTERS are command letters such as v b p B; options may be repeated):\n"
          "  --no-answer LETTERS      leaves these commands unanswered\n"
          "  --refuse LETTERS         answers these commands with 'E' (\"x E\")\n"
          "  --garbage TEXT           sends this line before every reply\n"
          "  --split                  writes every reply byte by byte\n"
          "  --slow LETTER:MS         sends this command's reply only after MS milliseconds\n"
          "  --vanish-on LETTERS      leaves the bus for good at these commands, unanswered\n"
          "  --vanish-during-flash    leaves the bus halfway through the flash data\n"
          "  --never-enter-bootloader accepts 'b' but restarts into its application\n"
          "  --stay-away-after LETTERS  a re-enumerating restart after 'b' or 'B' never comes back\n"
          "  --not-updated bootloader|old-version   takes the image and restarts, but then\n"
          "                     answers from its bootloader, or at its old version\n"
          "  --nth LETTER:N           aims --no-answer, --refuse, --garbage, --split, --slow,\n"
          "                     --vanish-on and --stay-away-after at the Nth command of that\n"
          "                     letter only, counted from 1 since plug-in (the program's probe\n"
          "                     counts too); repeat it for more; letters without --nth are untouched\n"
          "  --fail-key N             the faults above touch key N only (1 to --keys, in plug-in\n"
          "                     order, the Nth serial number); without it every key plays them\n",
          program, program, kMaxToolKeys);
}

// Fills *options in place, so fields not named on the command line keep whatever the caller's
// ToolOptions already held.
int ParseToolOptions(int argc, char **argv, ToolOptions *options, std::string *error) {
  KeyConfig &config = options->keys.config;
  KeyFaults &faults = options->keys.faults;
  // -1 marks "not given", since 0 is a valid --restart-ms value. It is replaced at the end once
  // the final reenumerate choice is known.
  config.restartMs = -1;
  // The empty short-option string passed below means only these long forms are accepted. The
  // all-zero entry ends the table for getopt_long, and the error-message loop also walks it.
  static const option kOptions[] = {{"bootloader", required_argument, nullptr, 'b'},
                                    {"app", required_argument, nullptr, 'a'},
                                    {"type", required_argument, nullptr, 't'},
                                    {"hardware", required_argument, nullptr, 'w'},
                                    {"in-bootloader", no_argument, nullptr, 'i'},
                                    {"type-after-flash", required_argument, nullptr, 'y'},
                                    {"reenumerate", required_argument, nullptr, 'r'},
                                    {"restart-ms", required_argument, nullptr, 'm'},
                                    {"seed", required_argument, nullptr, 's'},
                                    {"serial", required_argument, nullptr, 'n'},
                                    {"keys", required_argument, nullptr, 'k'},
                                    {"fail-key", required_argument, nullptr, 'K'},
                                    {"not-updated", required_argument, nullptr, 'u'},
                                    {"no-answer", required_argument, nullptr, 'A'},
                                    {"refuse", required_argument, nullptr, 'E'},
                                    {"garbage", required_argument, nullptr, 'G'},
                                    {"split", no_argument, nullptr, 'S'},
                                    {"slow", required_argument, nullptr, 'L'},
                                    {"vanish-on", required_argument, nullptr, 'V'},
                                    {"vanish-during-flash", no_argument, nullptr, 'F'},
                                    {"never-enter-bootloader", no_argument, nullptr, 'N'},
                                    {"stay-away-after", required_argument, nullptr, 'W'},
                                    {"nth", required_argument, nullptr, 'T'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  optind = 0;  // a fresh scan, also when called more than once
  int option;
  while ((option = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
    // value is reset each time, so a failed parse stores 0 in the field below; the -1 return then
    // discards the result.
    unsigned long value = 0;
    bool ok = true;
    switch (option) {
      case 'b':
        ok = ParseNumber(optarg, 16, 0xFFFF, &value);
        config.bootloaderVersion = static_cast<uint16_t>(value);
        break;
      case 'a':
        ok = ParseNumber(optarg, 16, 0xFFFF, &value);
        config.appVersion = static_cast<uint16_t>(value);
        break;
      case 't':
        // Base 0 takes decimal, a 0x prefix or a leading-zero octal, so "129" and "0x81" give the
        // same type.
        ok = ParseNumber(optarg, 0, 0xFFFF, &value);
        config.appType = static_cast<uint16_t>(value);
        break;
      case 'w':
        ok = ParseNumber(optarg, 16, 0xFFFFFFFF, &value);
        config.hardwareType = static_cast<uint32_t>(value);
        break;
      case 'i': config.startInBootloader = true; break;
      case 'y':
        ok = ParseNumber(optarg, 0, 0xFFFF, &value);
        config.appTypeAfterFlash = static_cast<uint16_t>(value);
        break;
      case 'r':
        if (!strcmp(optarg, "auto"))
          config.reenumerate = KeyConfig::Reenumerate::kAuto;
        else if (!strcmp(optarg, "always"))
          config.reenumerate = KeyConfig::Reenumerate::kAlways;
        else if (!strcmp(optarg, "never"))
          config.reenumerate = KeyConfig::Reenumerate::kNever;
        else
          ok = false;
        break;
      case 'm':
        // 12999 is the highest value the usage text's "below 13000" allows.
        ok = ParseNumber(optarg, 10, 12999, &value);
        config.restartMs = static_cast<int>(value);
        break;
      case 's':
        // One seed drives both the challenges and the order in which several keys come back from a
        // restart.
        ok = ParseNumber(optarg, 0, ~0ul, &value);
        config.challengeSeed = value;
        options->keys.staggerSeed = value;
        break;
      case 'n': options->keys.serial = optarg; break;
      case 'k':
        // The && makes a parse failure fail the option too, and value >= 1 rejects "--keys 0".
        ok = ParseNumber(optarg, 10, kMaxToolKeys, &value) && value >= 1;
        options->keys.count = static_cast<int>(value);
        break;
      case 'K':
        ok = ParseNumber(optarg, 10, kMaxToolKeys, &value) && value >= 1;
        options->keys.faultyKey = static_cast<int>(value);
        break;
      case 'u':
        if (!strcmp(optarg, "bootloader"))
          faults.bootloaderAfterReboot = true;
        else if (!strcmp(optarg, "old-version"))
          faults.keepOldVersion = true;
        else
          ok = false;
        break;
      // Letter options append, so "--no-answer v --no-answer b" leaves "vb".
      case 'A': faults.noAnswer += optarg; break;
      case 'E': faults.errorAnswer += optarg; break;
      case 'G': faults.garbageBefore.push_back(optarg); break;
      case 'S': faults.splitReplies = true; break;
      case 'L': {
        char letter = 0;
        ok = ParseLetterNumber(optarg, 60000, &letter, &value);
        // A later --slow for the same letter overwrites the earlier delay.
        if (ok) faults.lateReplyMs[letter] = static_cast<int>(value);
        break;
      }
      case 'V': faults.vanishOn += optarg; break;
      case 'F': faults.vanishDuringFlash = true; break;
      case 'N': faults.neverEnterBootloader = true; break;
      case 'W': faults.stayAwayAfter += optarg; break;
      case 'T': {
        char letter = 0;
        // Zero is refused because commands are counted from 1.
        ok = ParseLetterNumber(optarg, 100000, &letter, &value) && value > 0;
        // Repeating --nth for one letter adds more command numbers to its list, for example "--nth
        // p:1 --nth p:3".
        if (ok) faults.onlyNth[letter].push_back(static_cast<int>(value));
        break;
      }
      // Help returns at once without the checks below, so restartMs may still be -1; main exits on
      // help before it uses the options.
      case 'h': options->help = true; return 0;
      // getopt_long returns '?' for an unknown option or a missing argument and prints the reason
      // itself, so *error stays empty.
      default: return -1;  // getopt_long has said why
    }
    if (!ok) {
      // The option's name is found again from its val letter to word the message; "--keys 0", for
      // example, gives: bad value "0" for --keys.
      for (const struct option &known : kOptions) {
        if (known.val == option) *error = std::string("bad value \"") + optarg + "\" for --" + known.name;
      }
      return -1;
    }
  }
  // getopt_long moves non-option words to the end, so anything left from optind on is an
  // unexpected positional argument.
  if (optind < argc) {
    *error = std::string("unexpected argument \"") + argv[optind] + "\"";
    return -1;
  }
  // This is checked after the scan because --fail-key may come before --keys on the line. A
  // faultyKey of 0 (not given) never exceeds the count.
  if (options->keys.faultyKey > options->keys.count) {
    *error = "--fail-key " + std::to_string(options->keys.faultyKey) + " names no key of " +
             std::to_string(options->keys.count) + " (--keys)";
    return -1;
  }
  // Resolved here rather than at --restart-ms, so the default follows the final --reenumerate and
  // --bootloader values.
  if (config.restartMs < 0) config.restartMs = DefaultRestartMs(RestartsReenumerate(config));
  return 0;
}

}  // namespace keysim
