#!/usr/bin/env bash
# Makes a release from the commit checked out: the .deb, the MSI, vurova2.exe,
# vurova2-console.exe and the commit's source tarball, with SHA256SUMS, in release/<version>/.
# Run with --help for the usage.
set -euo pipefail
# A relative KEY_FIRMWARE_IMAGE names a file from where the script is run.
given_image=${KEY_FIRMWARE_IMAGE:+$(realpath -m "$KEY_FIRMWARE_IMAGE")}
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/release.sh [--test-release] [--check]

Makes a release of the commit checked out, in fresh build folders (build-release/linux,
build-release/windows), and leaves in release/<version>/:
  vurova2_<version>_amd64.deb         the Debian package (lintian must find nothing)
  vurova2-<version>.msi               the Windows installer        (signed)
  vurova2-<version>.exe               the Windows program          (signed)
  vurova2-console-<version>.exe       its windowless twin          (signed)
  vurova2-<version>.tar.gz            the commit's sources (git archive)
  SHA256SUMS                          check with: sha256sum -c SHA256SUMS
The version is the program's own (project() in CMakeLists.txt) followed by that of the firmware
image built in: 2.0+fw1.46 (cmake/ReleaseVersion.cmake).

  KEY_FIRMWARE_IMAGE=<file>  the firmware image to build in (the real one for a release)
  VUROVA2_RELEASE_DATE=YYYY-MM-DD  the date in the changelog and the metadata (default: the
                  day of the commit)
  VUROVA2_SIGN_PKCS12, or VUROVA2_SIGN_CERT and VUROVA2_SIGN_KEY (and VUROVA2_SIGN_PASSWORD,
  VUROVA2_SIGN_CAFILE, VUROVA2_SIGN_TIMESTAMP): the certificate the Windows files are signed
  with (scripts/sign-windows.sh); without one they are signed with a throwaway test certificate.

  --test-release  allow the generated test image (a test build: versions such as 2.0+fw1.46~test;
                  2.0+fw1.46-test in the Windows file names)
  --check         only check that a release can be made (a clean tree, an image a release may
                  carry) and print its version; builds nothing
  --help          this text
EOF
}

refuse() {  # one line on stderr, then exit 2
  echo "release.sh: $*" >&2
  exit 2
}

test_release=0
check_only=0
for arg in "$@"; do
  case "$arg" in
    --test-release) test_release=1 ;;
    --check) check_only=1 ;;
    --help | -h) usage; exit 0 ;;
    *) echo "release.sh: unknown argument $arg" >&2; usage >&2; exit 64 ;;
  esac
done

# A release is made from a commit: nothing may differ from it, nor be there that git would see.
top=$(git rev-parse --show-toplevel 2>/dev/null) || true
[ "$top" = "$(pwd -P)" ] ||
  refuse "$(pwd -P) is no git checkout (or git is missing): a release is made from a commit of a clone"
[ -z "$(git status --porcelain --untracked-files=normal)" ] ||
  refuse "the tree has uncommitted changes or untracked files (git status): a release is made from a commit; commit or remove them"
commit=$(git rev-parse HEAD)

if [ "$check_only" = 1 ]; then scripts/install-deps.sh; else scripts/install-deps.sh release; fi

# Named every time, so no image chosen earlier stays in a cache.
image=${given_image:-$PWD/key/image/firmware.bin}
# Only its own folders: build-release/ may also hold a release build made by hand.
out=$PWD/build-release
logs=$out/logs
rm -rf "$out/linux" "$out/windows" "$logs"
mkdir -p "$logs"

configure() {  # build folder, extra cmake arguments...
  local dir=$1
  shift
  local log
  log="$logs/$(basename "$dir").configure.log"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUROVA2_BENCH=OFF -DVUROVA2_TESTS=OFF \
        -DVUROVA2_TEST_SEAMS=OFF \
        -DKEY_FIRMWARE_IMAGE="$image" "$@" >"$log" 2>&1 ||
    { cat "$log" >&2; echo "release.sh: configuring $dir failed (above)" >&2; exit 1; }
  grep -m1 "Firmware image:" "$log" || true
}
fact() {  # build folder, file, name: what the build's configure step wrote about itself
  sed -n "s/^$3=//p" "$1/$2"
}

echo "=== Linux build: configure (commit $commit)"
# The release's date is its commit's day unless given, so the same commit makes the same files.
release_date=${VUROVA2_RELEASE_DATE:-$(git log -1 --format=%cs "$commit")}
configure "$out/linux" -DVUROVA2_RELEASE_DATE="$release_date"
test_image=$(fact "$out/linux" firmware-image.txt test_image)
deb_version=$(fact "$out/linux" release-version.txt deb)
win_version=$(fact "$out/linux" release-version.txt windows)
[ -n "$test_image" ] && [ -n "$deb_version" ] && [ -n "$win_version" ] ||
  { echo "release.sh: $out/linux/firmware-image.txt or release-version.txt names no version" >&2; exit 1; }
# Which image is built in is the build's own finding (by content), not the file's name.
if [ "$test_image" = ON ] && [ "$test_release" = 0 ]; then
  refuse "the firmware image built in is the generated test image, no release firmware: give the real one with KEY_FIRMWARE_IMAGE=<file> scripts/release.sh, or pass --test-release for a test build"
fi
dest=$PWD/release/$deb_version
if [ "$check_only" = 1 ]; then
  echo "A release $deb_version can be made from commit $commit (into $dest)."
  exit 0
fi

start=$SECONDS
echo "=== Linux build"
cmake --build "$out/linux"
(cd "$out/linux" && cpack -G DEB -B "$out/linux/package") >"$logs/cpack.log" 2>&1 ||
  { cat "$logs/cpack.log" >&2; echo "release.sh: cpack failed (above)" >&2; exit 1; }
# A release obeys no test seam: whoever sets the environment of a run as root must not steer it.
echo "=== the release's programs and their test seams"
scripts/check-release-seams.sh "$out/linux" >"$logs/seams.log" 2>&1 ||
  { cat "$logs/seams.log" >&2; echo "release.sh: the release's programs have or obey test seams (above)" >&2; exit 1; }
tail -1 "$logs/seams.log"
debs=("$out"/linux/package/vurova2_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "release.sh: cpack made no single .deb" >&2; exit 1; }
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Version)" = "$deb_version" ] ||
  { echo "release.sh: the .deb's version $(dpkg-deb -f "$deb" Version) is not $deb_version" >&2; exit 1; }
echo "=== lintian $(basename "$deb")"
# Lintian's own warning that it runs as root says nothing about the package.
lintian "$deb" 2>&1 | grep -v "running with root privileges is not recommended" >"$logs/lintian.out" || true
if [ -s "$logs/lintian.out" ]; then
  cat "$logs/lintian.out"
  echo "release.sh: lintian finds fault with the .deb (above); no release" >&2
  exit 1
fi
echo "lintian: nothing found"

echo "=== Windows build"
win=$out/windows
configure "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
[ "$(fact "$win" release-version.txt windows)" = "$win_version" ] &&
  [ "$(fact "$win" firmware-image.txt test_image)" = "$test_image" ] ||
  { echo "release.sh: the Windows build carries another program or image version than the Linux build" >&2; exit 1; }
cmake --build "$win" --target vurova2 vurova2-console vurova2_driver_catalog
# The programs and the driver package's catalog are signed before the MSI packs them; the MSI is
# then made again and signed too.
export VUROVA2_SIGN_TEST_DIR=$win/test-signing
scripts/sign-windows.sh "$win/vurova2.exe" "$win/vurova2-console.exe" "$win/INF/VURova2/DUDido2Divuv.cat" |
  tee "$logs/sign.log"
cmake --build "$win" --target vurova2_msi
scripts/sign-windows.sh "$win/vurova2.msi" | tee -a "$logs/sign.log"
# The MSI must carry the signed programs and catalog, not copies made before they were signed.
mkdir -p "$win/msi-contents"
msiextract -C "$win/msi-contents" "$win/vurova2.msi" >/dev/null
for program in vurova2.exe vurova2-console.exe INF/VURova2/DUDido2Divuv.cat; do
  found=$(find "$win/msi-contents" -name "$(basename "$program")")
  [ -n "$found" ] && cmp -s "$found" "$win/$program" ||
    { echo "release.sh: the MSI's $program is not the signed $win/$program" >&2; exit 1; }
done

echo "=== release/$deb_version"
rm -rf "$dest"
mkdir -p "$dest"
cp "$deb" "$dest/"
cp "$win/vurova2.msi" "$dest/vurova2-$win_version.msi"
cp "$win/vurova2.exe" "$dest/vurova2-$win_version.exe"
cp "$win/vurova2-console.exe" "$dest/vurova2-console-$win_version.exe"
git archive --format=tar.gz --prefix="vurova2-$deb_version/" -o "$dest/vurova2-$deb_version.tar.gz" "$commit"
(cd "$dest" && sha256sum -- * >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)

# The signatures of the files as published, checked against the root they were made for.
if [ -n "${VUROVA2_SIGN_PKCS12:-}" ] || { [ -n "${VUROVA2_SIGN_CERT:-}" ] && [ -n "${VUROVA2_SIGN_KEY:-}" ]; }; then
  signed_with="the REAL certificate given (VUROVA2_SIGN_*)"
  cafile=${VUROVA2_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}
else
  signed_with="a THROWAWAY TEST certificate (Windows does not trust it; do not publish these files)"
  cafile=$win/test-signing/ca.pem
fi
for f in "$dest"/*.msi "$dest"/*.exe; do
  osslsigncode verify -CAfile "$cafile" -in "$f" >"$logs/verify.out" 2>&1 ||
    { cat "$logs/verify.out"; echo "release.sh: the signature of $f does not verify against $cafile" >&2; exit 1; }
  subject=$(sed -n 's/^[[:space:]]*Subject: //p' "$logs/verify.out" | head -1)
  echo "signature verified: $(basename "$f") (signer: $subject)"
done

echo "=== Release $deb_version of commit $commit, built in $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s:"
(cd "$dest" && ls -l --time-style=+ -- *)
[ "$test_image" = ON ] && echo "*** A TEST BUILD: the generated test image is built in, not the real firmware."
echo "The Windows files are signed with $signed_with, signer $subject, checked against $cafile."
echo "Check the files with: (cd $dest && sha256sum -c SHA256SUMS)"
