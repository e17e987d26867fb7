#!/usr/bin/env bash
# The window under Wine: vurova2.exe in an Xvfb of its own against the simulated key (the Linux
# vurova2-keysim, entered into the prefix as in wine-e2e.sh). What the user sees is read from
# inside Wine by vurova2-winelook: the key found, "Start Update" clicked, "Update completed!!" in
# green, the About box from the system menu, closed with Escape, Exit. Screenshots of each step go
# to WORK. The scenario "box" plays a key that stops answering when the update asks its version:
# the worker thread's message box, answered with Enter, then the failure in dark red. The
# scenario "shutdown" asks the window whether the session may end (WM_QUERYENDSESSION) before the
# update, while the key holds its reply to the flash write, and after: yes, no, yes.
# SCALE (per cent, default 100) is the screen's scale the prefix is set to (its LogPixels): the
# dialogs grow with their font, and the pictures must grow with them, drawn for that scale.
# LANGUAGE (en, de, es, fr, ja; default en) is the user's interface language Wine is run in: the
# texts read back are the catalogue's for it.
#   wine-window.sh WINDOWS_BUILD KEYSIM WORK [update|box|shutdown] [SCALE] [LANGUAGE]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
windows_build="$1"; keysim="$2"; work="$3"; scenario="${4:-update}"; scale="${5:-100}"; language="${6:-en}"
dpi=$((96 * scale / 100))
source "$here/wine-prefix.sh"
look_exe="$windows_build/windows/vurova2-winelook.exe"
if [ ! -x "$windows_build/vurova2.exe" ] || [ ! -x "$look_exe" ] || ! command -v wine >/dev/null ||
   ! command -v Xvfb >/dev/null || ! command -v import >/dev/null || ! command -v xdotool >/dev/null; then
  echo "skipped: no vurova2.exe in $windows_build, or no wine, Xvfb, ImageMagick or xdotool"
  exit 77
fi
mkdir -p "$work"
work="$(cd "$work" && pwd)"
pids=()
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wine_prefix_stop
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
# The screen grows with the scale, so the main dialog fits at 150 % too.
screen="$((1024 * scale / 100))x$((768 * scale / 100))"
wine_xvfb_start "$work/display" "$screen"
xvfb_pid=$XVFB_PID
wine_prefix_start "$work/prefix"
# A Wine desktop of its own draws the windows' frames and title bars, as Windows does; without a
# window manager X shows none.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$screen" /f >/dev/null 2>&1
# The screen's scale, as the display settings set it.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
if [ "$language" = ja ]; then
  # A Japanese Windows has its Japanese UI fonts; this prefix gets the host's Japanese Gothic for them.
  for face in "MS UI Gothic" "Yu Gothic UI" "Meiryo UI" "MS Gothic" "MS PGothic"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "IPAPGothic" /f >/dev/null 2>&1
  done
fi
wineserver -k >/dev/null 2>&1 || true  # the desktop and the scale are read when the server starts again
rm -f "$WINEPREFIX"/dosdevices/com[0-9]*
if [ "$scenario" = box ]; then
  wine_plug_key SIM0001 COM7 --no-answer v --nth v:2  # the probe's 'v' is the first
elif [ "$scenario" = shutdown ]; then
  wine_plug_key SIM0001 COM7 --slow p:8000
else
  wine_plug_key SIM0001 COM7
fi

look() { wine "$look_exe" "$@" | tr -d '\r'; }
# An English text as the window shows it in the run's language, from the language's catalogue.
shown() {
  [ "$language" = en ] && { printf '%s' "$1"; return; }
  python3 - "$here/../language" "$here/../po/$language.po" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import compile_catalogue
for entry in compile_catalogue.parse_po(sys.argv[2]):
    if entry["msgid"] == sys.argv[3] and entry["strs"].get(0):
        sys.stdout.write(entry["strs"][0])
        break
else:
    sys.stdout.write(sys.argv[3])
PY
}
# Wine takes the user's interface language from the locale it runs in.
locale_of() { case "$1" in en) echo en_US.UTF-8 ;; ja) echo ja_JP.UTF-8 ;; *) echo "$1_${1^^}.UTF-8" ;; esac; }
fail=0
# Checks one control's line of a dump: its id, enabled state and text.
expect_control() {
  local dump="$1" id="$2" enabled="$3" text="$4"
  awk -F'|' -v id="$id" -v en="$enabled" -v text="$text" \
    '$1 == id && $3 == en && substr($0, index($0, $6)) == text { found = 1 } END { exit !found }' "$dump" ||
    { echo "control $id: expected enabled=$enabled text \"$text\""; fail=1; }
}
# Whether the control's rectangle on the screenshot holds pixels of the colour (#RRGGBB).
has_colour() {
  local shot="$1" dump="$2" id="$3" colour="$4"
  local rect
  rect="$(awk -F'|' -v id="$id" '$1 == id { print $5 }' "$dump")"
  IFS=, read -r l t r b <<<"$rect"
  convert "$shot" -crop "$((r - l))x$((b - t))+$l+$t" -format %c histogram:info:- | grep -qi "$colour"
}

title="VARovu Viz 2.0 Ididur Idudari V 3.0"
start=$(date +%s.%N)
LC_ALL="$(locale_of "$language")" wine "$windows_build/vurova2.exe" >"$work/program.out" 2>&1 &
program_pid=$!
look wait "$title" 30000 >/dev/null
echo "window shown $(echo "$(date +%s.%N) - $start" | bc) s after the start"

# The key found: Start Update enabled, the key's versions shown.
look enabled "$title" 1004 30000 >/dev/null
sleep 0.5
look dump "$title" >"$work/key-found.txt"
cat "$work/key-found.txt"
import -window root "$work/key-found.png"
expect_control "$work/key-found.txt" 1004 1 "$(shown "Start Update")"
expect_control "$work/key-found.txt" 1 1 "$(shown "E&xit")"
for label in "Connection:" "Key's Firmware:" "Key's Bootloader:"; do
  grep -qF "|$(shown "$label")" "$work/key-found.txt" || { echo "no label \"$(shown "$label")\""; fail=1; }
done
grep -q "^1002|Edit|.*COM 7" "$work/key-found.txt" || { echo "the connection does not name COM 7"; fail=1; }
# A picture's size at the scale: its 100 % size times the scale, rounded half up.
scaled() { echo "$(( ($1 * dpi + 48) / 96 ))x$(( ($2 * dpi + 48) / 96 ))"; }
# A picture static takes its bitmap's size (128 x 70 at 100 %) once the bitmap is set.
picture_size() {
  awk -F'|' -v n="$2" '$2 == "Static" && $6 == "" && ++seen == n { split($5, r, ","); print r[3] - r[1] "x" r[4] - r[2] }' "$1"
}
[ "$(picture_size "$work/key-found.txt" 1)" = "$(scaled 128 70)" ] ||
  { echo "the main picture is not $(scaled 128 70): $(picture_size "$work/key-found.txt" 1)"; fail=1; }

if [ "$scenario" = shutdown ]; then
  [ "$(look queryend "$title")" = 1 ] || { echo "the window refused the session's end before the update"; fail=1; }
  look click "$title" 1004
  # The engine logs the flash write's wait to the file as the key starts holding its reply.
  log_file=("$WINEPREFIX"/drive_c/users/*/AppData/Roaming/"Quillon Labs/VARovu Viz 2.0 Ididur Idudari"/*.log)
  for _ in $(seq 150); do
    grep -q "waiting on response to flash write command" "${log_file[@]}" 2>/dev/null && break
    sleep 0.2
  done
  grep -q "waiting on response to flash write command" "${log_file[@]}" ||
    { echo "the flash write was not sent"; fail=1; }
  held="$(look queryend "$title")"
  echo "the window's answer while the key is written: $held"
  [ "$held" = 0 ] || { echo "the window let the session end while the key was written"; fail=1; }
  look until "$title" 1003 "Update completed!!" 60000 >/dev/null || fail=1
  [ "$(look queryend "$title")" = 1 ] || { echo "the window refused the session's end after the update"; fail=1; }
  look click "$title" 1
  for _ in $(seq 75); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$program_pid" 2>/dev/null && { echo "the program did not end after Exit"; fail=1; }
  exit $fail
fi
look click "$title" 1004
if [ "$scenario" = box ]; then
  box="Cannot talk to key"
  look wait "$box" 30000 >/dev/null
  sleep 0.5
  look dump "$box" >"$work/box.txt"
  cat "$work/box.txt"
  import -window root "$work/box.png"
  grep -q "|Cannot talk to key for update.$" "$work/box.txt" || { echo "the box does not say why"; fail=1; }
  grep -q "|OK$" "$work/box.txt" || { echo "the box has no OK button"; fail=1; }
  # Enter as a user presses it answers the box, which another thread than the window's asked for.
  xdotool key Return
  for _ in $(seq 50); do look dump "$box" >/dev/null 2>&1 || break; sleep 0.2; done
  look dump "$box" >/dev/null 2>&1 && { echo "Enter did not answer the box"; fail=1; look click "$box" 2; }
  failed="Update failed - Unable to query key F/W version"
  look until "$title" 1003 "$failed" 30000 >/dev/null || fail=1
  sleep 0.5
  look dump "$title" >"$work/update-failed.txt"
  import -window root "$work/update-failed.png"
  expect_control "$work/update-failed.txt" 1003 1 "$failed"
  has_colour "$work/update-failed.png" "$work/update-failed.txt" 1003 "#960000" ||
    { echo "the failure is not drawn in dark red"; fail=1; }
  look click "$title" 1
  for _ in $(seq 75); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$program_pid" 2>/dev/null && { echo "the program did not end after Exit"; fail=1; }
  echo "screenshots in $work"
  exit $fail
fi
completed="$(shown "Update completed!!")"
look until "$title" 1003 "$completed" 60000 >/dev/null
sleep 0.5
look dump "$title" >"$work/update-completed.txt"
cat "$work/update-completed.txt"
import -window root "$work/update-completed.png"
expect_control "$work/update-completed.txt" 1003 1 "$completed"
has_colour "$work/update-completed.png" "$work/update-completed.txt" 1003 "#008000" ||
  { echo "\"Update completed!!\" is not drawn in green"; fail=1; }

# The About box from the system menu.
# Wine 8 does not hand another process a window's system menu (docs/windows.md): the items are
# listed when it does.
look menu "$title" >"$work/system-menu.txt" 2>&1 || echo "the system menu is not readable from another process"
cat "$work/system-menu.txt"
look syscommand "$title" 16
# shellcheck disable=SC2059 # the catalogue's text is the format
about="$(printf "$(shown "About %s")" "VARovu Viz 2.0 Ididur Idudari")"
look wait "$about" 10000 >/dev/null
sleep 0.5
look dump "$about" >"$work/about.txt"
cat "$work/about.txt"
import -window root "$work/about.png"
expect_control "$work/about.txt" 1 1 "$(shown OK)"
# shellcheck disable=SC2059
grep -qF "|$(printf "$(shown "Firmware version %s")" 1.46)" "$work/about.txt" ||
  { echo "the About box shows no version"; fail=1; }
# The picture fills its place in the white panel at every scale: on the screen, its rectangle
# holds the rendering for the scale pixel for pixel (the 100 % one enlarged would differ).
rendering="$here/../resources/art/about-picture$([ "$scale" = 100 ] || echo "-$scale").bmp"
IFS=, read -r l t r b <<<"$(awk -F'|' '$1 == 1027 { print $5 }' "$work/about.txt")"
[ "$((r - l))x$((b - t))" = "$(scaled 280 142)" ] ||
  { echo "the About picture is not $(scaled 280 142): $((r - l))x$((b - t))"; fail=1; }
convert "$work/about.png" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$work/about-picture.png"
differing="$(compare -metric AE "$work/about-picture.png" "$rendering" null: 2>&1 || true)"
[ "$differing" = 0 ] ||
  { echo "the About picture on the screen is not $(basename "$rendering") ($differing pixels differ)"; fail=1; }
# Escape pressed as a user presses it (X's test extension, through Wine's keyboard) reaches the
# About box's own modal loop and the system's dialog keys there, and closes the box.
xdotool key Escape
for _ in $(seq 50); do look dump "$about" >/dev/null 2>&1 || break; sleep 0.2; done
look dump "$about" >/dev/null 2>&1 && { echo "Escape did not close the About box"; fail=1; look click "$about" 1; }

# Exit ends the program with 0.
look click "$title" 1
for _ in $(seq 75); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "the program did not end after Exit"; fail=1
else
  wait "$program_pid" && code=0 || code=$?
  program_pid=""
  [ "$code" = 0 ] || { echo "the program ended with $code"; cat "$work/program.out"; fail=1; }
fi
echo "screenshots in $work"
exit $fail
