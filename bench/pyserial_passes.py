#!/usr/bin/python3
# Helper of bench_discovery: answers "<passes>" on stdin with one line of per-pass times in
# nanoseconds of pyserial's comports(), then the number of ports found. Kept running so that the
# interpreter's start-up is paid once, outside every measured pass.
import sys
import time

from serial.tools import list_ports

for line in sys.stdin:
    passes = int(line)
    times = []
    found = 0
    for _ in range(passes):
        start = time.perf_counter_ns()
        ports = list_ports.comports()
        times.append(time.perf_counter_ns() - start)
        found = len(ports)
    print(" ".join(str(t) for t in times), found, flush=True)
