#!/usr/bin/env python3
"""Runs the fault matrix and writes its table into the "Fault matrix" section of
docs/reliability.md: for each step of an update and each fault, what is expected and what
happened.

Usage: scripts/fault_matrix_table.py [build folder]   (default: build)
"""
import concurrent.futures
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(ROOT, "docs", "reliability.md")
BEGIN = "<!-- fault-matrix-table: begin -->"
END = "<!-- fault-matrix-table: end -->"


def run_step(binary, test):
    result = subprocess.run([binary, "--gtest_filter=" + test], capture_output=True, text=True)
    rows = [line.split("|")[1:] for line in result.stdout.splitlines() if line.startswith("MATRIX|")]
    return test, result.returncode, rows


def cell(text):
    return text.replace("|", "\\|")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    binary = os.path.join(build, "tests", "integration_app")
    out = subprocess.run([binary, "--gtest_list_tests"], capture_output=True, text=True, check=True).stdout
    tests, suite = [], ""
    for line in out.splitlines():
        if not line.startswith(" "):
            suite = line.strip()
        elif suite.startswith("Steps/FaultMatrix"):
            tests.append(suite + line.split()[0])
    tests.sort(key=lambda t: int(re.search(r"/(\d+)_", t).group(1)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(lambda t: run_step(binary, t), tests))
    lines = ["| Step | Fault | Expected | Observed | Run (s) | As expected |",
             "|---|---|---|---|---|---|"]
    cells = failed = 0
    for test, code, rows in results:
        for step, fault, expected, observed, seconds, verdict in rows:
            cells += 1
            failed += verdict != "ok"
            lines.append("| %s | %s | %s | %s | %s | %s |" % (
                cell(step), cell(fault), cell(expected), cell(observed), seconds,
                "yes" if verdict == "ok" else "**no: %s**" % cell(verdict)))
        if code != 0 and not rows:
            lines.append("| %s | (did not run) | | | | **no** |" % test)
            failed += 1
    lines.append("")
    lines.append("%d cells, %d as expected." % (cells, cells - failed))
    table = "\n".join(lines)
    with open(DOC) as f:
        doc = f.read()
    start, end = doc.index(BEGIN) + len(BEGIN), doc.index(END)
    with open(DOC, "w") as f:
        f.write(doc[:start] + "\n" + table + "\n" + doc[end:])
    print(table)
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
