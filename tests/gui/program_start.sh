#!/usr/bin/env bash
# The program's start without a display: the maintenance switches and --help work (they run from
# installers and with sudo) and end with an honest status, and the window's absence is said in one
# line with status 1.
#   program_start.sh <vurova2>
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, condition
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
run() {  # output prefix, then the program's arguments; the environment has no display
  local name=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/data" VUROVA2_DRIVER_STORE="$work/store" \
      VUROVA2_UDEV_RULES_DIR="$work/rules" VUROVA2_UDEVADM= VUROVA2_ELEVATED="${elevated:-1}" \
      VUROVA2_SYSTEM_DIR="$work/system" "$program" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.code"
}

run nodisplay
check "no display: status 1" '[ "$(cat "$work/nodisplay.code")" = 1 ]'
check "no display: one line naming the windowless front end" \
  '[ "$(wc -l <"$work/nodisplay.err")" = 1 ] && grep -q "vurova2-console" "$work/nodisplay.err"'

env DISPLAY=:97 XDG_DATA_HOME="$work/data" "$program" >"$work/baddisplay.out" 2>"$work/baddisplay.err"
code=$?
check "unreachable display: status 1, one line, no abort" \
  '[ $code = 1 ] && [ "$(wc -l <"$work/baddisplay.err")" = 1 ] && grep -q "display :97" "$work/baddisplay.err"'

# A platform list is tried in order: X is not "no display" because Wayland, named first, has none.
mkdir -m 0700 "$work/runtime"
env -u WAYLAND_DISPLAY DISPLAY=:97 QT_QPA_PLATFORM="wayland;xcb" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" \
  "$program" \
  >"$work/list.out" 2>"$work/list.err"
code=$?
check "platform list \"wayland;xcb\" with only DISPLAY set tries X: status 1, one line naming :97" \
  '[ $code = 1 ] && [ "$(wc -l <"$work/list.err")" = 1 ] && grep -q "display :97" "$work/list.err"'

# The runs above may make the data folder; the maintenance switches (often run with sudo) must not.
rm -rf "$work/data"
elevated=0 run refused /InstallDriver
check "/InstallDriver without the rights says so with code 5, installs nothing and ends with status 1" \
  'grep -q "SetupCopyOEMInf() call failed - code 5" "$work/refused.err" && [ ! -e "$work/store" ] && [ ! -e "$work/rules" ] &&
   [ "$(cat "$work/refused.code")" = 1 ]'
run install /InstallDriver
check "/InstallDriver without a display copies the driver package, writes its device rule and ends" \
  '[ "$(cat "$work/install.code")" = 0 ] && [ -f "$work/store/DUDido2Divuv.inf" ] &&
   grep -q "TAG+=\"uaccess\"" "$work/rules/70-dudido2divuv.rules"'
check "/InstallDriver makes no per-user folder" '[ ! -e "$work/data/Quillon Labs" ]'
check "/InstallDriver says what it installed, and where" \
  'grep -q "DUDido2Divuv.inf is installed in the driver store as $work/store/DUDido2Divuv.inf" "$work/install.out"'
run again /InstallDriver
check "/InstallDriver over an installed package replaces it and says so" \
  '[ "$(cat "$work/again.code")" = 0 ] && grep -q "is replaced in the driver store" "$work/again.out"'

run help --help
check "--help prints the usage and the switches and opens no window" \
  '[ "$(cat "$work/help.code")" = 0 ] && grep -q "^usage: vurova2" "$work/help.out" &&
   grep -q "/InstallDriver" "$work/help.out" && grep -q "/u CODE" "$work/help.out" && [ ! -s "$work/help.err" ]'

code='{9A0B3C4D-1E2F-4A5B-8C6D-7E8F90A1B2C3}'
run noengine /u "$code"
check "/u without an installer engine says so, names the package manager and ends with status 1" \
  '[ "$(cat "$work/noengine.code")" = 1 ] && grep -q "Cannot start the installer engine" "$work/noengine.err" &&
   grep -q "package manager" "$work/noengine.err"'

mkdir -p "$work/system"
printf '#!/bin/sh\necho "$@" >"%s/installer.args"\n' "$work" >"$work/system/msiexec.exe"
chmod +x "$work/system/msiexec.exe"
run uninstall /u "$code"
for _ in $(seq 1 50); do [ -f "$work/installer.args" ] && break; sleep 0.1; done
check "/u CODE starts the installer engine with /x CODE and ends" \
  '[ "$(cat "$work/uninstall.code")" = 0 ] && [ "$(cat "$work/installer.args" 2>/dev/null)" = "/x $code" ]'

# Anything but a product code would reach the installer engine as arguments of its own.
rm -f "$work/installer.args"
run badcode /u "$code /l*v $work/installer.log"
check "/u with more than a product code: one line, status 64, nothing started" \
  '[ "$(cat "$work/badcode.code")" = 64 ] && [ "$(wc -l <"$work/badcode.err")" = 1 ] &&
   grep -q "^/u needs the product code" "$work/badcode.err" && [ ! -s "$work/badcode.out" ]'
run nocode /u
check "/u without a code: status 64" '[ "$(cat "$work/nocode.code")" = 64 ]'
run badlanguage --language xx
check "--language with a language the program lacks: one line naming the languages, status 64" \
  '[ "$(cat "$work/badlanguage.code")" = 64 ] && [ "$(wc -l <"$work/badlanguage.err")" = 1 ] &&
   grep -q "en, de, es, fr, ja" "$work/badlanguage.err"'
run nolanguage --language
check "--language without a code: status 64" '[ "$(cat "$work/nolanguage.code")" = 64 ]'
LANG=de_DE.UTF-8 run germanhelp --help
check "--help in German, its switches as they are" \
  'grep -q "/InstallDriver" "$work/germanhelp.out" && ! grep -q "shows this text" "$work/germanhelp.out"'
run uninstall-after /u "$code"
for _ in $(seq 1 50); do [ -f "$work/installer.args" ] && break; sleep 0.1; done
check "... and the engine was started by none of them (only by the good code after them)" \
  '[ "$(cat "$work/installer.args" 2>/dev/null)" = "/x $code" ] && [ ! -e "$work/installer.log" ]'

rm -f "$work/installer.args"
run path /usr/share/doc
check "a path argument holding /u is no uninstall switch" \
  '[ ! -f "$work/installer.args" ] && [ "$(cat "$work/path.code")" = 1 ]'
# The program's own path is no argument, whatever it holds: a quote, blanks, a switch-like name.
rm -rf "$work/store" "$work/rules"
mkdir -p "$work/a \"/InstallDriver "
cp "$program" "$work/a \"/InstallDriver /vurova2"
program="$work/a \"/InstallDriver /vurova2" run quoted
check "started from a path holding '\"', blanks and /InstallDriver, with no argument: no switch runs" \
  '[ "$(cat "$work/quoted.code")" = 1 ] && grep -q "vurova2-console" "$work/quoted.err" && [ ! -e "$work/store" ] &&
   [ ! -e "$work/rules" ] && [ ! -s "$work/quoted.out" ]'
program="$work/a \"/InstallDriver /vurova2" run quotedhelp --help
check "... and its real argument still counts" '[ "$(cat "$work/quotedhelp.code")" = 0 ] && grep -q "^usage: vurova2" "$work/quotedhelp.out"'
exit $((failures > 0))
