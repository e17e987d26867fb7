#!/usr/bin/env bash
# CPack makes a .deb of the installed layout, with the programs' library dependencies, and
# post-install and post-removal scripts that reload udev.
#   package_deb.sh <build folder>
set -uo pipefail
build=$1
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, condition
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

(cd "$work" && cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake") >"$work/cpack.out" 2>&1 ||
  { cat "$work/cpack.out"; exit 1; }
debs=("$work"/out/vurova2_*.deb)
check "one package is made" '[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ]' || exit 1
deb=${debs[0]}
dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }' | sed 's|^\./||' | grep -v '/$' | sort >"$work/files"
cat "$work/files"
expected="usr/bin/vurova2 -> ../lib/vurova2/vurova2
usr/bin/vurova2-console
usr/lib/udev/rules.d/70-dudido2divuv.rules
usr/lib/vurova2/INF/VURova2/DUDido2Divuv.inf
usr/lib/vurova2/vurova2
usr/share/applications/vurova2.desktop
usr/share/doc/vurova2/README.md
$(cd "$source_dir/docs" && ls -- *.md *.png | sed 's|^|usr/share/doc/vurova2/docs/|')
usr/share/doc/vurova2/changelog.gz
usr/share/doc/vurova2/copyright
usr/share/icons/hicolor/16x16/apps/vurova2.png
usr/share/icons/hicolor/32x32/apps/vurova2.png
usr/share/icons/hicolor/scalable/apps/vurova2.svg
usr/share/man/man1/vurova2-console.1.gz
usr/share/man/man1/vurova2.1.gz
usr/share/metainfo/example.quillonlabs.vurova2.metainfo.xml"
expected=$(sort <<<"$expected")
check "the package holds exactly the installed files under /usr" \
  '[ "$expected" = "$(cat "$work/files")" ] || { diff <(echo "$expected") "$work/files"; false; }'
dpkg-deb -f "$deb" Package Version Depends >"$work/control"
check "its control names the package, the image's version and the libraries it needs" \
  'grep -qx "Package: vurova2" "$work/control" && grep -q "^Version: [0-9]" "$work/control" &&
   grep -q "libqt6widgets6" "$work/control" && grep -q "libqt6svg6" "$work/control" &&
   grep -q "libsystemd0" "$work/control" &&
   grep -q "fonts-liberation" "$work/control" || { cat "$work/control"; false; }'
check "a package of the generated test image says so in its version" \
  'grep -q "^Version: [0-9]*\.[0-9]*+fw[0-9]*\.[0-9]*~test$" "$work/control" || { cat "$work/control"; false; }'
check "the changelog's version is the package's" \
  'version=$(dpkg-deb -f "$deb" Version); dpkg-deb -x "$deb" "$work/root" &&
   zcat "$work/root/usr/share/doc/vurova2/changelog.gz" | head -1 | grep -qF "vurova2 ($version)"'
check "the manual pages send their readers only to documents the package holds, the README among them" \
  '[ -d "$work/root" ] || dpkg-deb -x "$deb" "$work/root"
   named=$(zcat "$work/root/usr/share/man/man1/vurova2.1.gz" "$work/root/usr/share/man/man1/vurova2-console.1.gz" |
           grep -o "/usr/share/doc/vurova2/[A-Za-z0-9_./-]*[A-Za-z0-9]" | sort -u)
   missing=$(while read -r doc; do [ -f "$work/root$doc" ] || echo "$doc"; done <<<"$named")
   grep -qx /usr/share/doc/vurova2/README.md <<<"$named" && [ -z "$missing" ] ||
     { echo "named: $named; not installed: $missing"; false; }'
if command -v lintian >/dev/null; then
  # Debian's own checker: no error and no warning (it warns when it runs as root; that is no finding).
  lintian "$deb" 2>&1 | grep -v "running with root privileges is not recommended" >"$work/lintian.out"
  check "lintian finds nothing" '[ ! -s "$work/lintian.out" ] || { cat "$work/lintian.out"; false; }'
else
  echo "FAILED: lintian is not installed (scripts/install-deps.sh test installs it)"
  failures=$((failures + 1))
fi
dpkg-deb -e "$deb" "$work/control.d"
check "post-install reloads udev and retriggers the ttys" \
  '[ -x "$work/control.d/postinst" ] && grep -q "udevadm control --reload" "$work/control.d/postinst" &&
   grep -q "udevadm trigger --subsystem-match=tty" "$work/control.d/postinst"'
check "post-removal reloads udev" \
  '[ -x "$work/control.d/postrm" ] && grep -q "udevadm control --reload" "$work/control.d/postrm"'
exit $((failures > 0))
