#!/usr/bin/env bash
# scripts/run.sh --real --update writes the built-in image to the real key attached: it refuses,
# before installing or building anything, while the generated test image (under any file name)
# is the image to build in, and says in one line how to build the real one in. The script runs
# in a copy of the tree whose installer, cmake and programs are stand-ins that only record
# their calls, so no real key and no package is ever touched.
#   run_real_update.sh <source folder>
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, condition
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

tree=$work/tree
calls=$work/calls
mkdir -p "$tree/scripts" "$tree/key/image" "$work/bin"
cp "$source/scripts/run.sh" "$tree/scripts/"
cp "$source/key/image/firmware.bin" "$tree/key/image/"
printf '#!/bin/sh\necho "install-deps $*" >>"%s"\n' "$calls" >"$tree/scripts/install-deps.sh"
# cmake: records its arguments; the build makes the programs, each of which records its run.
cat >"$work/bin/cmake" <<STUB
#!/bin/sh
echo "cmake \$*" >>"$calls"
if [ "\$1" = --build ]; then
  mkdir -p build-run/keysim/tool
  for program in build-run/vurova2 build-run/vurova2-console build-run/keysim/tool/vurova2-keysim; do
    printf '#!/bin/sh\necho "%s \$*" >>"$calls"\n' "\$(basename \$program)" >"\$program"
    chmod +x "\$program"
  done
fi
STUB
chmod +x "$work/bin/cmake" "$tree/scripts/install-deps.sh"

# The test image under another name, and an image that is not it (its last byte changed).
cp "$source/key/image/firmware.bin" "$work/copy-of-test-image.bin"
cp "$source/key/image/firmware.bin" "$work/real.bin"
printf '\x5a' | dd of="$work/real.bin" bs=1 seek=$(($(stat -c %s "$work/real.bin") - 1)) conv=notrunc 2>/dev/null

n=0
run() {  # KEY_FIRMWARE_IMAGE (empty: not set), run.sh arguments...
  n=$((n + 1))
  local image=$1
  shift
  : >"$calls"
  (
    cd "$work"
    unset DISPLAY WAYLAND_DISPLAY KEY_FIRMWARE_IMAGE
    [ -n "$image" ] && export KEY_FIRMWARE_IMAGE=$image
    PATH="$work/bin:$PATH" "$tree/scripts/run.sh" "$@"
  ) >"$work/out-$n" 2>&1
  code=$?
  out=$work/out-$n
}

refused() {  # description, KEY_FIRMWARE_IMAGE, run.sh arguments...
  local what=$1
  shift
  run "$@"
  check "$what: refused in one line that says how to build the real image in, nothing run" \
    '[ $code != 0 ] && [ "$(wc -l <"$out")" = 1 ] &&
     grep -q "KEY_FIRMWARE_IMAGE=<file> scripts/run.sh --real --update" "$out" && [ ! -s "$calls" ] ||
     { echo "exit $code"; cat "$out"; cat "$calls"; false; }'
}
refused "the default image" "" --real --update
refused "the test image under another name" "$work/copy-of-test-image.bin" --real --update
refused "the console front end" "" --console --real --update

run "$work/real.bin" --real --update
check "another image is built in and written by the console without a display" \
  '[ $code = 0 ] && grep -q -- "-DKEY_FIRMWARE_IMAGE=$work/real.bin" "$calls" &&
   grep -qx "vurova2-console " "$calls" || { echo "exit $code"; cat "$out"; cat "$calls"; false; }'
run "" --real
check "only reading the real key's versions is allowed with the test image" \
  '[ $code = 0 ] && grep -qx "vurova2-console --no-update" "$calls" || { echo "exit $code"; cat "$out"; cat "$calls"; false; }'

[ $failures = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
