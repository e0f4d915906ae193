#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree:
# the programs answer --help/--version, the window program finds its samples
# under share/quorvane (and the built one beside itself), the desktop entry
# and the AppStream metadata are valid, and files given on the command line
# are listed after start-up.
set -euo pipefail
build=$1
# In a sanitizer build the window program's leak check skips the font library's
# known leaks, as the widget tests do.
export LSAN_OPTIONS="suppressions=$(dirname "$(realpath "$0")")/../lsan-fontconfig.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }

# --help and --version need no display.
# Output captured first: grep -q leaving a pipe early would make the program's
# next write fail with SIGPIPE, which pipefail reports as a failure.
for p in quorvane quorvane-merge; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p not installed"
  help=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$p" --help) ||
    fail "$p --help"
  grep -q "Usage: $p" <<<"$help" || fail "$p --help"
  version=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$p" --version) ||
    fail "$p --version"
  grep -Eqx "$p [0-9]+\.[0-9]+\.[0-9]+" <<<"$version" || fail "$p --version"
done

share=$prefix/share
desktop=$share/applications/org.quorvane.Quorvane.desktop
metainfo=$share/metainfo/org.quorvane.Quorvane.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -qx 'Exec=quorvane %F' "$desktop" || fail "the desktop entry does not pass the files"
for size in 16 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/quorvane.png
  [ -f "$icon" ] || fail "icon $size missing"
  # The PNG header's width and height, big-endian at bytes 16..23.
  read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$icon")
  [ $(((w0 << 24) + (w1 << 16) + (w2 << 8) + w3)) -eq "$size" ] &&
    [ $(((h0 << 24) + (h1 << 16) + (h2 << 8) + h3)) -eq "$size" ] || fail "icon $size has the wrong size"
done
[ -f "$share/icons/hicolor/scalable/apps/quorvane.svg" ] || fail "scalable icon missing"
for page in quorvane quorvane-merge; do
  grep -q "^\.TH ${page^^} 1" <<<"$(sed 's/\\//g' "$share/man/man1/$page.1")" || fail "man page $page"
done

# Two files given on the command line, one relative to the working folder.
work=$tmp/work
mkdir -p "$work/sub" "$tmp/home"
printf 'a,b\n1,2\n' >"$work/one.csv"
printf 'c,d\n3,4\n' >"$work/sub/two.csv"

# Prints the start state of a program, with settings of its own.
start_state() {
  (cd "$work" && HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config \
     timeout 60 "$1" --print-start-state "$work/one.csv" sub/two.csv)
}

installed=$(start_state "$prefix/bin/quorvane") || fail "the installed program did not start"
echo "$installed"
[ "$(grep '^listed: ' <<<"$installed")" = "listed: $work/one.csv
listed: $work/sub/two.csv" ] || fail "the files of the command line are not listed"
grep -q "^sample: $share/quorvane/Samples/.*\.xlsx$" <<<"$installed" ||
  fail "the installed program does not find its samples under share/quorvane"
[ "$(grep -c '^sample: ' <<<"$installed")" -eq "$(ls "$share/quorvane/Samples" | wc -l)" ] ||
  fail "not every installed sample is found"

built=$(start_state "$build/bin/quorvane") || fail "the built program did not start"
grep -q "^sample: $build/bin/Samples/.*\.xlsx$" <<<"$built" ||
  fail "the built program does not find its samples beside itself"
echo "installed tree OK"
