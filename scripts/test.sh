#!/usr/bin/env bash
# Sets up the machine, builds and runs the whole test suite.
# VUROVA2_SANITIZE=address,undefined or thread builds the suite with those sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
sanitize="${VUROVA2_SANITIZE:-}"
build="build${sanitize:+-${sanitize//,/-}}"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
flags=()
# Sanitizer builds compile at -O1 with line tables only: the reports keep their file and line,
# and the build takes markedly less time than at -O2 with full debug information.
[ -n "$sanitize" ] && flags+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUROVA2_WERROR=$werror \
      -DVUROVA2_SANITIZE="$sanitize" -DVUROVA2_BENCH=OFF "${flags[@]}"
cmake --build "$build"
# Libraries built without the sanitizers (Qt, fontconfig) keep their own leaks and races.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# Most integration tests wait on simulated keys and their time budgets rather than compute.
ctest --test-dir "$build" --output-on-failure -j "$(( 2 * $(nproc) + 1 ))"
