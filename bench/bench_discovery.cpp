// One discovery pass as the update worker runs it every 55 ms: create, enumerate, query, free.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include "discovery/port_list.h"
#include "keysim/device_tree.h"

static void BM_EnumeratePorts(benchmark::State &state) {
  keysim::FakeDeviceTree tree;
  for (int i = 0; i < 4; ++i) tree.addLegacyPort(i);
  for (int i = 0; i < 5; ++i) {
    keysim::UsbSerialIdentity identity;
    identity.vendorId = i == 0 ? KEY_USB_VID : 0x0403;
    identity.productId = i == 0 ? 0x0007 : 0x6001;
    identity.serial = "BENCH" + std::to_string(i);
    if (i % 2)
      tree.addUsbSerialAdapter(identity, "/dev/null");
    else
      tree.addUsbAcm(identity, "/dev/null");
  }
  for (auto _ : state) {
    PortList *list = PortListCreate();
    EnumeratePorts(list);
    benchmark::DoNotOptimize(PortListCountKeys(list));
    benchmark::DoNotOptimize(PortListLowestKeyPort(list));
    std::free(list);
  }
}
BENCHMARK(BM_EnumeratePorts)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

BENCHMARK_MAIN();
