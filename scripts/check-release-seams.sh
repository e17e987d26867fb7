#!/usr/bin/env bash
# Checks that the programs of a build obey none of the test seams (the VUROVA2_* variables that
# point a test build at a fake device tree, system folder and helper programs): a release must
# not be steerable by whoever sets the environment of a run as root (sudo -E, env_keep, a
# launcher). scripts/release.sh runs it on the release's Linux build.
#   check-release-seams.sh <build folder>   (vurova2, vurova2-console, keysim/tool/vurova2-keysim)
# Each seam is aimed at a harmless stand-in that leaves a mark if it is obeyed. Run as root it
# tries them as root, and "/InstallDriver" as the user nobody (as root it would change this
# machine's device setup once the seams are ignored, as they must be). Exit 0: no seam obeyed;
# 1: some were (each named); 2: the check could not be made.
set -uo pipefail
build=${1:?usage: check-release-seams.sh <build folder>}
build=$(realpath "$build")
program=$build/vurova2
console=$build/vurova2-console
keysim=$build/keysim/tool/vurova2-keysim
for f in "$program" "$console" "$keysim"; do
  [ -x "$f" ] || { echo "check-release-seams.sh: no $f" >&2; exit 2; }
done
work=$(mktemp -d)
chmod 0755 "$work"
keysim_pid=
cleanup() {
  [ -n "$keysim_pid" ] && kill "$keysim_pid" 2>/dev/null && wait "$keysim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
obeyed=()
report() {  # seam(s), obeyed (1) or not (0), what was seen[, word for obeyed, word for not]
  if [ "$2" = 1 ]; then
    obeyed+=("$1")
    echo "${4:-OBEYED}  $1: $3"
  else
    echo "${5:-ignored} $1: $3"
  fi
}

# Not compiled in: the names are not in the programs at all.
seams=(VUROVA2_SYSFS_ROOT VUROVA2_DEV_ROOT VUROVA2_PROC_ROOT VUROVA2_SYSTEM_DIR VUROVA2_DRIVER_STORE
       VUROVA2_UDEV_RULES_DIR VUROVA2_UDEVADM VUROVA2_ELEVATED VUROVA2_XDG_OPEN VUROVA2_OS_RELEASE)
for seam in "${seams[@]}"; do
  found=$(grep -c -a -F "$seam" "$program" "$console" | awk -F: '$2 > 0 { print $1 }' | xargs -r -n1 basename | xargs)
  report "$seam" "$([ -n "$found" ] && echo 1 || echo 0)" "${found:-named by neither program}" "COMPILED IN" \
    "not compiled in"
done

# "/u": a system folder of our own whose installer engine leaves a mark.
mkdir -p "$work/system"
printf '#!/bin/sh\ntouch "%s/mark-msiexec"\n' "$work" >"$work/system/msiexec.exe"
chmod 0755 "$work/system/msiexec.exe"
env -u DISPLAY -u WAYLAND_DISPLAY VUROVA2_SYSTEM_DIR="$work/system" XDG_DATA_HOME="$work/data" \
  "$program" /u '{9A0B3C4D-1E2F-4A5B-8C6D-7E8F90A1B2C3}' >"$work/u.out" 2>"$work/u.err"
code=$?
# A started engine has been exec'd when the program ends; its shell needs a moment for its mark.
for _ in $(seq 1 20); do [ -e "$work/mark-msiexec" ] && break; sleep 0.1; done
report "VUROVA2_SYSTEM_DIR (/u as $(id -un))" "$([ -e "$work/mark-msiexec" ] || [ "$code" = 0 ] && echo 1 || echo 0)" \
  "status $code: $(head -c 200 "$work/u.err" | tr '\n' ' ')"

# The console: a simulated key in a device tree of its own, a distribution file of our own and an
# empty process tree. Obeyed, the console finds the simulated key; ignored, it looks at the real
# /sys and /dev (reading only: --no-update) and names the real distribution.
"$keysim" --serial SEAM0001 >"$work/keysim.out" 2>&1 &
keysim_pid=$!
for _ in $(seq 1 100); do grep -q '^export VUROVA2_DEV_ROOT' "$work/keysim.out" && break; sleep 0.1; done
sys_root=$(sed -n "s/^export VUROVA2_SYSFS_ROOT=//p" "$work/keysim.out" | tr -d "'\"")
dev_root=$(sed -n "s/^export VUROVA2_DEV_ROOT=//p" "$work/keysim.out" | tr -d "'\"")
[ -n "$sys_root" ] && [ -n "$dev_root" ] || { cat "$work/keysim.out"; echo "check-release-seams.sh: the simulated key did not start" >&2; exit 2; }
printf 'PRETTY_NAME="SEAM-MARK-OS"\n' >"$work/os-release"
mkdir -p "$work/proc"
env VUROVA2_SYSFS_ROOT="$sys_root" VUROVA2_DEV_ROOT="$dev_root" VUROVA2_PROC_ROOT="$work/proc" \
  VUROVA2_OS_RELEASE="$work/os-release" XDG_DATA_HOME="$work/data" \
  timeout 60 "$console" --json --no-update --wait 2 >"$work/console.out" 2>"$work/console.err"
code=$?
found=0
grep -q "\"device\":\"$dev_root/" "$work/console.out" && found=1
report "VUROVA2_SYSFS_ROOT, VUROVA2_DEV_ROOT (the console as $(id -un))" "$found" \
  "status $code, $(grep -o '"situation":"[a-z_]*"' "$work/console.out" | tail -1)"
log=$(find "$work/data" -name '*.log' 2>/dev/null | head -1)
found=0
grep -q "SEAM-MARK-OS" "$log" 2>/dev/null && found=1
report "VUROVA2_OS_RELEASE (the console as $(id -un))" "$found" \
  "$(grep -a -o 'Operating system is: [^(]*([^)]*)' "$log" 2>/dev/null | head -1)"

# "/InstallDriver": a store, a rules folder and a udevadm of our own, and the claim to be allowed.
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  mkdir -p "$work/nobody/INF/VURova2"
  cp "$program" "$work/nobody/vurova2"
  cp "$build/INF/VURova2/DUDido2Divuv.inf" "$work/nobody/INF/VURova2/" 2>/dev/null ||
    { echo "check-release-seams.sh: no $build/INF/VURova2/DUDido2Divuv.inf" >&2; exit 2; }
  # A sanitizer build's suppression files may sit in a clone nobody cannot read: copies beside
  # the program stand in for them.
  for name in ASAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS UBSAN_OPTIONS; do
    value=${!name:-}
    [[ "$value" == *suppressions=* ]] || continue
    file=${value#*suppressions=}
    file=${file%%:*}
    cp "$file" "$work/nobody/$name.supp" 2>/dev/null || continue
    export "$name=${value/"$file"/$work/nobody/$name.supp}"
  done
  chmod -R a+rX "$work/nobody"
  chmod 0777 "$work"
  program=$work/nobody/vurova2
fi
printf '#!/bin/sh\ntouch "%s/mark-udevadm"\n' "$work" >"$work/udevadm"
chmod 0755 "$work/udevadm"
env -u DISPLAY -u WAYLAND_DISPLAY VUROVA2_ELEVATED=1 VUROVA2_UDEVADM="$work/udevadm" \
  VUROVA2_DRIVER_STORE="$work/store" VUROVA2_UDEV_RULES_DIR="$work/rules" XDG_DATA_HOME="$work/data-nobody" \
  "${as_user[@]}" "$program" /InstallDriver >"$work/install.out" 2>"$work/install.err"
code=$?
user=$([ ${#as_user[@]} -gt 0 ] && echo nobody || id -un)
written=$( { [ -e "$work/store" ] || [ -e "$work/rules" ] || [ -e "$work/mark-udevadm" ]; } && echo 1 || echo 0)
report "VUROVA2_ELEVATED, VUROVA2_DRIVER_STORE, VUROVA2_UDEV_RULES_DIR, VUROVA2_UDEVADM (/InstallDriver as $user)" \
  "$written" "status $code: $(cat "$work/install.out" "$work/install.err" | head -c 200 | tr '\n' ' ')"

if [ ${#obeyed[@]} -gt 0 ]; then
  echo "check-release-seams.sh: $build has or obeys test seams (${#obeyed[@]} findings above)" >&2
  exit 1
fi
echo "check-release-seams.sh: $build obeys none of the test seams."
