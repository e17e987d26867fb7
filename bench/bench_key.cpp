// The key engine's costs: encoding the image as the flash command, and a whole update against
// a simulated key that answers at once (options 0 prescribe no waits, so all of it is overhead).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "discovery/port_list.h"
#include "key/key.h"
#include "keysim/simulated_key.h"
#include "serial/port_interface.h"

namespace {

void BM_EncodeImageAsFlashCommand(benchmark::State &state) {
  uint32_t length = FirmwareImageLength();
  // Two characters of room per image byte plus two more; the buffer is sized once, outside the
  // loop, so only the encoding is timed.
  std::vector<char> text(2 * length + 2);
  for (auto _ : state) {
    int digits = KeyFormatImageData(text.data(), static_cast<int>(text.size()), FirmwareImageData(), length);
    benchmark::DoNotOptimize(digits);
    benchmark::ClobberMemory();
  }
  // Throughput is counted in image bytes, not in the characters written.
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_EncodeImageAsFlashCommand)->Unit(benchmark::kMicrosecond);

// Returns 0 when the list cannot be created; otherwise the lowest key port found by one fresh
// enumeration.
int KeyPort() {
  PortList *list = PortListCreate();
  if (!list) return 0;
  EnumeratePorts(list);
  int port = PortListLowestKeyPort(list);
  free(list);
  return port;
}

void BM_WholeUpdateWithoutReopening(benchmark::State &state) {
  InitSerialPorts();
  keysim::FakeDeviceTree tree(true);
  keysim::KeyConfig config;
  config.bootloaderVersion = 0x1020;
  config.appVersion = 0x102C;
  config.appType = 129;
  // With no re-enumeration the key keeps its port, so the single connection opened below serves
  // every iteration.
  config.reenumerate = keysim::KeyConfig::Reenumerate::kNever;
  config.restartMs = 0;
  keysim::SimulatedKey key(tree, config);
  if (!key.plugIn()) {
    state.SkipWithError("simulated key not plugged in");
    return;
  }
  int port = KeyPort();
  // The port is opened once, outside the loop, so opening is not part of any measured update.
  KeyConnection *connection = KeyOpen(port, nullptr, 0);
  if (!connection) {
    state.SkipWithError("cannot open the key's port");
    return;
  }
  for (auto _ : state) {
    // Manual time: only the update call is measured, not the loop's own checks.
    auto start = std::chrono::steady_clock::now();
    int result = KeyUpdateFirmware(connection, FirmwareImageData(), FirmwareImageLength());
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (result != 0) {
      state.SkipWithError("update failed");
      // The loop ends on the first failure, and the connection is still closed below.
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  KeyClose(connection);
}
BENCHMARK(BM_WholeUpdateWithoutReopening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
