// vurova2-keysim: plugs simulated keys into a fresh fake device tree, prints what to export so
// that the updater finds them, and runs until it is interrupted.
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "keysim/key_set.h"
#include "keysim/simulated_key.h"
#include "keysim/tool/options.h"

int main(int argc, char **argv) {
  keysim::ToolOptions options;
  std::string error;
  // A usage error exits with 2. The reason is printed only when the parser gave one; otherwise
  // getopt_long has already reported it.
  if (keysim::ParseToolOptions(argc, argv, &options, &error) != 0) {
    if (!error.empty()) fprintf(stderr, "vurova2-keysim: %s\n", error.c_str());
    keysim::PrintToolUsage(stderr, argv[0]);
    return 2;
  }
  if (options.help) {
    keysim::PrintToolUsage(stdout, argv[0]);
    return 0;
  }

  // Block the stop signals before any thread starts, so that only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  keysim::FakeDeviceTree tree(false);
  std::vector<std::unique_ptr<keysim::SimulatedKey>> keys;
  std::string where;
  // Keys are plugged in one at a time, so keys.size() is the failing key's 1-based number. Earlier
  // keys are destroyed on return and their devices unplug.
  for (const keysim::KeyPlan &plan : keysim::PlanKeys(options.keys)) {
    keys.push_back(std::make_unique<keysim::SimulatedKey>(tree, plan.config, plan.faults, plan.identity));
    if (!keys.back()->plugIn()) {
      fprintf(stderr, "vurova2-keysim: could not plug in simulated key %zu\n", keys.size());
      return 1;
    }
    std::string serial = plan.identity.serial.empty() ? "no serial" : plan.identity.serial;
    // With one key, where reads "key on <tty>; serial SIM0001". With three keys, it reads "3 keys
    // on <tty> (SIM0001), <tty> (SIM0002), <tty> (SIM0003)".
    if (options.keys.count == 1)
      where = "key on " + keys.back()->device().ttyName() + "; serial " + serial;
    else
      where += (where.empty() ? std::to_string(options.keys.count) + " keys on " : ", ") +
               keys.back()->device().ttyName() + " (" + serial + ")";
  }
  // A faultyKey of 0 means --fail-key was not given, so no note is added.
  if (options.keys.faultyKey > 0) where += "; faults on key " + std::to_string(options.keys.faultyKey) + " only";
  const keysim::KeyConfig &config = options.keys.config;
  printf("export VUROVA2_SYSFS_ROOT=%s\n", tree.sysRoot().c_str());
  printf("export VUROVA2_DEV_ROOT=%s\n", tree.devRoot().c_str());
  printf("# %s; bootloader %04X, application %04X type %u; stop with Ctrl+C\n", where.c_str(), config.bootloaderVersion,
         config.appVersion, config.appType);
  // When stdout is redirected to a file it is fully buffered, and without this flush the export
  // lines would not reach keysim.out until exit.
  fflush(stdout);

  int signal = 0;
  // This blocks until SIGINT or SIGTERM. On return, keys is destroyed before tree because it was
  // declared after it, so each key unplugs while the tree still exists.
  sigwait(&stopSignals, &signal);
  return 0;
}
