#!/usr/bin/env bash
# scripts/release.sh makes a release only from a commit and only with a firmware image a release
# may carry. It runs in a git repository made from a copy of the sources, whose installer is a
# stand-in that records its calls and whose cmake builds nothing (configuring is real: which image
# is built in is the build's own finding), so no release is ever built here.
#   release_refusals.sh <source folder> tree     a tree that differs from its commit is refused
#   release_refusals.sh <source folder> image    the generated test image needs --test-release
#   release_refusals.sh <source folder> program  a fix of the program alone is a release of its own,
#                                                once its changes are written
set -uo pipefail
source=$1
what=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, condition
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

tree=$work/tree
calls=$work/calls
mkdir -p "$tree" "$work/bin"
# The sources as they are (also uncommitted ones), without build folders or git's own files.
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    tar -C "$source" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$tree" -xf -
else
  tar -C "$source" --exclude=./.git --exclude='./build*' --exclude=./release -cf - . | tar -C "$tree" -xf -
fi
printf '#!/bin/sh\necho "install-deps $*" >>"%s"\n' "$calls" >"$tree/scripts/install-deps.sh"
chmod +x "$tree/scripts/install-deps.sh"
real_cmake=$(command -v cmake)
cat >"$work/bin/cmake" <<STUB
#!/bin/sh
# Configures for real; building is only recorded.
if [ "\$1" = --build ]; then echo "cmake \$*" >>"$calls"; exit 1; fi
exec "$real_cmake" "\$@"
STUB
chmod +x "$work/bin/cmake"
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.invalid GIT_COMMITTER_NAME=test
export GIT_COMMITTER_EMAIL=test@example.invalid
unset GIT_DIR GIT_WORK_TREE KEY_FIRMWARE_IMAGE
(cd "$tree" && git init -q && git add -A && git commit -qm sources) || { echo "cannot make the repository"; exit 1; }
# The release's name begins with the program's version.
program=$(sed -n 's/^project(vurova2 VERSION \([0-9]*\.[0-9]*\) .*/\1/p' "$tree/CMakeLists.txt")
[ -n "$program" ] || { echo "no program version in project() of CMakeLists.txt"; exit 1; }

n=0
run() {  # KEY_FIRMWARE_IMAGE (empty: not set), release.sh arguments...
  n=$((n + 1))
  local image=$1
  shift
  : >"$calls"
  rm -rf "$tree/build-release" "$tree/release"
  (
    cd "$work" || exit 1
    [ -n "$image" ] && export KEY_FIRMWARE_IMAGE=$image
    PATH="$work/bin:$PATH" "$tree/scripts/release.sh" "$@"
  ) >"$work/out-$n" 2>"$work/err-$n"
  code=$?
  out=$work/out-$n
  err=$work/err-$n
}
show='{ echo "exit $code"; cat "$out" "$err"; cat "$calls"; false; }'
# Refused: exit 2, one line on stderr that holds every given text, nothing built or released.
refused() {  # description, texts... (the run has been made)
  local description=$1
  shift
  local cond='[ $code = 2 ] && [ "$(wc -l <"$err")" = 1 ] && ! grep -q "cmake --build" "$calls" && [ ! -e "$tree/release" ]'
  for text in "$@"; do cond+=" && grep -qF -- \"$text\" \"\$err\""; done
  check "$description" "$cond || $show"
}

case "$what" in
  tree)
    # Each is checked with everything else allowed (--test-release --check), so only the tree
    # can be the reason; and before anything is installed.
    echo changed >>"$tree/README.md"
    run "" --test-release --check
    refused "a changed file is refused before anything is installed" "uncommitted changes" "commit"
    check "... and nothing was installed" '[ ! -s "$calls" ] || { cat "$calls"; false; }'
    git -C "$tree" add README.md
    run "" --test-release --check
    refused "a staged change is refused" "uncommitted changes"
    git -C "$tree" reset -q --hard
    echo new >"$tree/new-file.txt"
    run "" --test-release --check
    refused "an untracked file is refused" "untracked files"
    rm "$tree/new-file.txt"
    git -C "$tree" rm -q --cached README.md
    run "" --test-release --check
    refused "a removed file is refused" "uncommitted changes"
    git -C "$tree" reset -q --hard
    # What git ignores is no change: earlier builds and releases stay beside a clean tree.
    mkdir -p "$tree/build-old" && echo old >"$tree/build-old/leftover"
    run "" --test-release --check
    check "files git ignores are no change" '[ $code = 0 ] && grep -q "can be made" "$out" || '"$show"
    # Sources that are no clone (an unpacked tarball) have no commit to be made from.
    mv "$tree/.git" "$work/git"
    run "" --test-release --check
    refused "sources without git are refused" "no git checkout" "commit"
    mv "$work/git" "$tree/.git"
    ;;
  image)
    # The test image under another name, and an image that is not it (its last byte changed).
    cp "$tree/key/image/firmware.bin" "$work/copy-of-test-image.bin"
    cp "$tree/key/image/firmware.bin" "$work/real.bin"
    printf '\x5a' | dd of="$work/real.bin" bs=1 seek=$(($(stat -c %s "$work/real.bin") - 1)) conv=notrunc 2>/dev/null
    # The copy is named relative to the folder the script is run in, as a user would name it.
    for image in "" copy-of-test-image.bin; do
      run "$image"
      refused "the test image ${image:+under another name }is refused, saying how to give the real one" \
        "generated test image" "KEY_FIRMWARE_IMAGE=<file>" "--test-release"
    done
    run "$work/real.bin" --check
    check "another image makes release $program+fw1.46" \
      '[ $code = 0 ] && grep -qF "A release $program+fw1.46 can be made" "$out" || '"$show"
    run "" --test-release --check
    check "with --test-release the test image makes test release $program+fw1.46~test" \
      '[ $code = 0 ] && grep -qF "A release $program+fw1.46~test can be made" "$out" || '"$show"
    run "" --test-release
    check "with --test-release the build goes on (here its stand-in fails)" \
      '[ $code != 0 ] && grep -q "cmake --build" "$calls" || '"$show"
    ;;
  program)
    # The program's next version with the same firmware: refused until its changes are written.
    fix=${program%.*}.$((${program#*.} + 1))
    sed -i "s/^project(vurova2 VERSION $program /project(vurova2 VERSION $fix /" "$tree/CMakeLists.txt"
    git -C "$tree" commit -qam "version $fix"
    run "" --test-release --check
    # CMake wraps its messages: the text is looked for with the lines joined.
    check "version $fix without its changes makes no release" \
      '[ $code != 0 ] && tr -s " \n" "  " <"$err" | grep -qF "write the changes of $fix first" || '"$show"
    # Its entry on top, the one before completed as released.
    sed -i "s/^$program\$/$fix\n  * A fix of the program alone.\n\n$program firmware 1.46 2026-01-01/" \
      "$tree/packaging/doc/changes"
    git -C "$tree" commit -qam "changes of $fix"
    run "" --test-release --check
    check "with its changes, version $fix and the same firmware make release $fix+fw1.46~test" \
      '[ $code = 0 ] && grep -qF "A release $fix+fw1.46~test can be made" "$out" || '"$show"
    ;;
  *) echo "usage: release_refusals.sh <source folder> tree|image|program" >&2; exit 64 ;;
esac

[ $failures = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
