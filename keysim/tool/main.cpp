// vurova2-keysim: plugs one simulated key into a fresh fake device tree, prints what to export
// so that the updater finds it, and runs until it is interrupted.
#include <getopt.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keysim/simulated_key.h"

namespace {

void Usage(const char *program) {
  fprintf(stderr,
          "usage: %s [options]\n"
          "  --bootloader HEX   bootloader version word (default 1020)\n"
          "  --app HEX          application version word (default 102C)\n"
          "  --type N           application type code (default 129)\n"
          "  --hardware HEX     hardware type (default 3)\n"
          "  --in-bootloader    start in the bootloader\n"
          "  --reenumerate auto|always|never   whether restarts remove the port (default auto:\n"
          "                     only with bootloader major number 0)\n"
          "  --restart-ms N     time a restart takes, below 13000 (default 1000 when the key\n"
          "                     re-enumerates, else 500; a key that stays attached answers\n"
          "                     what it was sent during the restart once it is over)\n"
          "  --seed N           seed of the challenges (default random)\n"
          "  --serial TEXT      USB serial number (default SIM0001)\n"
          "  --not-updated bootloader|old-version   takes the image and restarts, but then\n"
          "                     answers from its bootloader, or at its old version\n",
          program);
}

bool ParseNumber(const char *text, int base, unsigned long max, unsigned long *value) {
  char *end = nullptr;
  errno = 0;
  unsigned long parsed = strtoul(text, &end, base);
  if (errno || end == text || *end || parsed > max) return false;
  *value = parsed;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  keysim::KeyConfig config;
  config.restartMs = -1;
  keysim::KeyFaults faults;
  std::string serial = "SIM0001";
  static const option kOptions[] = {{"bootloader", required_argument, nullptr, 'b'},
                                    {"app", required_argument, nullptr, 'a'},
                                    {"type", required_argument, nullptr, 't'},
                                    {"hardware", required_argument, nullptr, 'w'},
                                    {"in-bootloader", no_argument, nullptr, 'i'},
                                    {"reenumerate", required_argument, nullptr, 'r'},
                                    {"restart-ms", required_argument, nullptr, 'm'},
                                    {"seed", required_argument, nullptr, 's'},
                                    {"serial", required_argument, nullptr, 'n'},
                                    {"not-updated", required_argument, nullptr, 'u'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  int option;
  while ((option = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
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
        ok = ParseNumber(optarg, 0, 0xFFFF, &value);
        config.appType = static_cast<uint16_t>(value);
        break;
      case 'w':
        ok = ParseNumber(optarg, 16, 0xFFFFFFFF, &value);
        config.hardwareType = static_cast<uint32_t>(value);
        break;
      case 'i': config.startInBootloader = true; break;
      case 'r':
        if (!strcmp(optarg, "auto"))
          config.reenumerate = keysim::KeyConfig::Reenumerate::kAuto;
        else if (!strcmp(optarg, "always"))
          config.reenumerate = keysim::KeyConfig::Reenumerate::kAlways;
        else if (!strcmp(optarg, "never"))
          config.reenumerate = keysim::KeyConfig::Reenumerate::kNever;
        else
          ok = false;
        break;
      case 'm':
        ok = ParseNumber(optarg, 10, 12999, &value);
        config.restartMs = static_cast<int>(value);
        break;
      case 's':
        ok = ParseNumber(optarg, 0, ~0ul, &value);
        config.challengeSeed = value;
        break;
      case 'n': serial = optarg; break;
      case 'u':
        if (!strcmp(optarg, "bootloader"))
          faults.bootloaderAfterReboot = true;
        else if (!strcmp(optarg, "old-version"))
          faults.keepOldVersion = true;
        else
          ok = false;
        break;
      case 'h': Usage(argv[0]); return 0;
      default: ok = false; break;
    }
    if (!ok) {
      Usage(argv[0]);
      return 2;
    }
  }

  if (config.restartMs < 0) {
    bool reenumerates =
        config.reenumerate == keysim::KeyConfig::Reenumerate::kAlways ||
        (config.reenumerate == keysim::KeyConfig::Reenumerate::kAuto && (config.bootloaderVersion & 0x7000) == 0);
    config.restartMs = reenumerates ? 1000 : 500;
  }

  // Block the stop signals before any thread starts, so that only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  keysim::FakeDeviceTree tree(false);
  keysim::SimulatedKey key(tree, config, faults, keysim::KeyIdentity(serial));
  if (!key.plugIn()) {
    fprintf(stderr, "vurova2-keysim: could not plug in the simulated key\n");
    return 1;
  }
  printf("export VUROVA2_SYSFS_ROOT=%s\n", tree.sysRoot().c_str());
  printf("export VUROVA2_DEV_ROOT=%s\n", tree.devRoot().c_str());
  printf("# key on %s; bootloader %04X, application %04X type %u; stop with Ctrl+C\n", key.device().ttyName().c_str(),
         config.bootloaderVersion, config.appVersion, config.appType);
  fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  return 0;
}
