#include "keysim/key_set.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "keysim/simulated_key.h"

namespace keysim {
namespace {

const char *const kDefaultSerial = "SIM0001";
// The largest restart the stagger reaches: the program waits 13 s for a key to come back, and the
// key lingers a while before it leaves.
const int kLongestRestartMs = 12000;
// Steps wide enough that a loaded machine's scheduling does not undo the order; the whole spread
// stays short so that many keys do not make a restart much longer.
const int kStepMs = 100;
const int kSpreadMs = 1000;

}  // namespace

int DefaultRestartMs(bool reenumerates) { return reenumerates ? 1000 : 500; }

std::string NthKeySerial(const std::string &first, int index) {
  if (index <= 0 || first.empty()) return first;
  if (first == kDefaultSerial) {
    char serial[16];
    std::snprintf(serial, sizeof(serial), "SIM%04d", index + 1);
    return serial;
  }
  return first + std::to_string(index + 1);
}

std::vector<int> RestartStagger(int count, int restartMs, uint64_t seed) {
  std::vector<int> extra(static_cast<size_t>(std::max(count, 0)), 0);
  if (count < 2) return extra;
  int spread = std::clamp(kLongestRestartMs - restartMs, 0, kSpreadMs);
  int step = std::min(kStepMs, spread / (count - 1));
  // A shuffle with no fixed point: drawn again while any key keeps its own place (about e draws).
  std::mt19937_64 random(seed);
  std::vector<int> rank(extra.size());
  bool fixedPoint = true;
  while (fixedPoint) {
    for (int i = 0; i < count; ++i) rank[i] = i;
    // Fisher-Yates by hand: std::shuffle's draws differ between standard libraries.
    for (int i = count - 1; i > 0; --i) std::swap(rank[i], rank[random() % static_cast<uint64_t>(i + 1)]);
    fixedPoint = false;
    for (int i = 0; i < count; ++i) fixedPoint = fixedPoint || rank[i] == i;
  }
  for (int i = 0; i < count; ++i) extra[i] = rank[i] * step;
  return extra;
}

std::vector<KeyPlan> PlanKeys(const KeySetSpec &spec) {
  std::vector<KeyPlan> plans;
  if (spec.count < 1 || spec.faultyKey < 0 || spec.faultyKey > spec.count) return plans;
  std::vector<int> extra = RestartStagger(spec.count, spec.config.restartMs, spec.staggerSeed);
  for (int i = 0; i < spec.count; ++i) {
    KeyPlan plan;
    plan.config = spec.config;
    plan.config.reenumerateExtraMs = extra[i];
    if (spec.faultyKey == 0 || spec.faultyKey == i + 1) plan.faults = spec.faults;
    plan.identity = KeyIdentity(NthKeySerial(spec.serial, i));
    plans.push_back(std::move(plan));
  }
  return plans;
}

}  // namespace keysim
