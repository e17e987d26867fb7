#!/usr/bin/env bash
# KEY_FIRMWARE_IMAGE is checked at configure time: a file too long, too short or with a wrong
# header fails the configure step with a message that says what is wrong; a good image is
# read for its type and version. The check runs before the compilers are looked for, so a
# failing configure is quick.
#   firmware_image_configure.sh <source folder>
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, condition
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

# image <file> <total bytes> <header as printf escapes>: the header, then a payload of 0xA5.
image() {
  printf "$3" >"$1"
  local rest=$(($2 - $(stat -c %s "$1")))
  [ $rest -gt 0 ] && head -c $rest /dev/zero | tr '\0' '\245' >>"$1"
  return 0
}
header='\x12\x19KAM \x2e\x10\x81\x00'  # version 0x102E (1.46), type 129

n=0
refused() {  # description, file, text the message must hold
  n=$((n + 1))
  local said=$3
  cmake -S "$source" -B "$work/build-$n" -G Ninja -DKEY_FIRMWARE_IMAGE="$2" >"$work/out-$n" 2>&1
  local code=$?
  # CMake wraps its messages; the text is looked for with the lines joined.
  tr -s ' \n' '  ' <"$work/out-$n" >"$work/flat-$n"
  check "$1: the configure step fails and says why" \
    '[ $code != 0 ] && grep -q "KEY_FIRMWARE_IMAGE" "$work/flat-$n" && grep -q -- "$said" "$work/flat-$n" ||
     { cat "$work/out-$n"; false; }'
}
image "$work/long.bin" 32769 "$header"
refused "an image of 32769 bytes" "$work/long.bin" "32769 bytes is too long"
image "$work/header-only.bin" 10 "$header"
refused "an image of its header alone" "$work/header-only.bin" "10 bytes is too short"
: >"$work/empty.bin"
refused "an empty image" "$work/empty.bin" "0 bytes is too short"
image "$work/stored.bin" 1000 '\x12\x18KAM \x2e\x10\x81\x00'
refused "wrong stored bytes" "$work/stored.bin" "wrong header: it begins with the bytes 12184b414d20"
image "$work/signature.bin" 1000 '\x12\x19KAM_\x2e\x10\x81\x00'
refused "a wrong signature" "$work/signature.bin" "wrong header"
image "$work/bootloader.bin" 1000 '\x12\x19KAM \x2e\x10\x01\x00'
refused "an image of the bootloader type" "$work/bootloader.bin" "application type 1 is no type"
refused "a missing file" "$work/missing.bin" "no such file"

# Good images, read by the same check as a script: the largest size and an engineering build.
image "$work/largest.bin" 32768 '\x12\x19KAM \x03\x90\x80\x00'
cmake -DKEY_FIRMWARE_IMAGE="$work/largest.bin" -P "$source/cmake/FirmwareImage.cmake" >"$work/good" 2>&1
code=$?
check "an image of 32768 bytes is taken, its type and version read" \
  '[ $code = 0 ] && grep -q "32768 bytes, application type 128, version 1.3eng (0x9003)" "$work/good" ||
   { cat "$work/good"; false; }'
cmake -DKEY_FIRMWARE_IMAGE="$source/key/image/firmware.bin" -P "$source/cmake/FirmwareImage.cmake" >"$work/test" 2>&1
check "the generated test image is type 129, version 1.46" \
  'grep -q "15860 bytes, application type 129, version 1.46 (0x102E)" "$work/test" || { cat "$work/test"; false; }'
exit $((failures > 0))
