#!/usr/bin/env bash
# Installs the build into temporary prefixes (once with DESTDIR, once without) and checks the
# installed tree: exactly the expected files, programs that run from there, a valid desktop
# entry and AppStream metadata, icons of the sizes their folders say, and man pages that render
# without warnings and cover what --help says.
# Usage: installed_tree.sh BUILD_DIR VERSION SCREENSHOT_URL
set -euo pipefail
build=$1 version=$2 screenshot_url=${3:-}
id=org.quillmoor.yulereel
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

expected_files() {
  local p=$1
  printf '%s\n' "$p/bin/yulereel" "$p/bin/yulereel-capture" \
    "$p/share/applications/$id.desktop" "$p/share/metainfo/$id.metainfo.xml" \
    "$p/share/man/man6/yulereel.6" "$p/share/man/man1/yulereel-capture.1"
  for s in 16 22 24 32 48 64 128 256 512; do
    echo "$p/share/icons/hicolor/${s}x${s}/apps/$id.png"
  done
}

# With DESTDIR, everything lands under DESTDIR/PREFIX; without, under the prefix itself.
DESTDIR="$tmp/dest" cmake --install "$build" --prefix /opt/yulereel >/dev/null
diff <(cd "$tmp/dest" && find . -type f | sort) <(expected_files ./opt/yulereel | sort) ||
  fail "the DESTDIR install holds other files than expected"
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
p="$tmp/prefix"
diff <(find "$p" -type f | sort) <(expected_files "$p" | sort) || fail "the install holds other files than expected"
for exe in "$p/bin/yulereel" "$p/bin/yulereel-capture"; do [ -x "$exe" ] || fail "$exe is not executable"; done

# The programs, run from where they were installed.
[ "$("$p/bin/yulereel" --version)" = "yulereel $version" ] || fail "yulereel --version"
[ "$("$p/bin/yulereel-capture" --version)" = "yulereel-capture $version" ] || fail "yulereel-capture --version"
"$p/bin/yulereel" --help | grep -q -- '--version' || fail "yulereel --help does not list --version"
(cd "$tmp" && "$p/bin/yulereel-capture" --mode lo --fps 10 --quit-at 30 --out cap 2>/dev/null) ||
  fail "the installed yulereel-capture did not run"
grep -qx '# exit 0' "$tmp/cap/frames.tsv" || fail "the installed capture did not end cleanly"

# Desktop entry: valid, and what it names is installed.
desktop-file-validate "$p/share/applications/$id.desktop" || fail "desktop-file-validate"
icon=$(sed -n 's/^Icon=//p' "$p/share/applications/$id.desktop")
[ -f "$p/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "the desktop entry's icon '$icon' is not installed"
for exe in $(sed -n 's/^Exec=\(env [^ ]* \)\{0,1\}\([^ ]*\).*/\2/p' "$p/share/applications/$id.desktop" | sort -u); do
  [ -x "$p/bin/$exe" ] || fail "the desktop entry runs '$exe', which is not installed"
done

# Icons: PNGs of the size their folder names.
for s in 16 22 24 32 48 64 128 256 512; do
  f="$p/share/icons/hicolor/${s}x${s}/apps/$id.png"
  read -r w h < <(od -An -tu1 -j16 -N8 "$f" | awk '{print $3*256+$4, $7*256+$8}')
  [ "$w $h" = "$s $s" ] || fail "$f is ${w}x${h}"
done

# AppStream: the validator, pedantic and offline, reports nothing. Without a public address
# there is no screenshot and no address at all; with one, the screenshot comes back (the same
# template written by cmake/metainfo.cmake alone).
meta="$p/share/metainfo/$id.metainfo.xml"
validate() {
  local report
  report=$(appstreamcli validate --no-net --pedantic --format=yaml "$1" 2>&1) || fail "appstreamcli validate $1: $report"
  ! grep -q -- '- tag:' <<<"$report" || fail "appstreamcli validate $1: $report"
}
validate "$meta"
if [ -n "$screenshot_url" ]; then
  grep -qF "<image type=\"source\" width=\"640\" height=\"480\">$screenshot_url</image>" "$meta" ||
    fail "the metadata lacks the screenshot at $screenshot_url"
else
  ! grep -qE '<screenshot|https?://' "$meta" || fail "the metadata names a screenshot or an address without one set"
fi
src=$(cd "$(dirname "$0")/../.." && pwd)
url=https://yulereel.example/shots/santa.png?size=640\&mode=hi
cmake -DMETAINFO_IN="$src/packaging/linux/$id.metainfo.xml.in" -DMETAINFO_OUT="$tmp/with-url.metainfo.xml" \
  -DPROJECT_VERSION="$version" -DYULEREEL_SCREENSHOT_URL="$url" -P "$src/cmake/metainfo.cmake"
validate "$tmp/with-url.metainfo.xml"
[ "$(grep -c '<screenshot type="default">' "$tmp/with-url.metainfo.xml")" = 1 ] &&
  grep -qF '>https://yulereel.example/shots/santa.png?size=640&amp;mode=hi</image>' "$tmp/with-url.metainfo.xml" ||
  fail "with YULEREEL_SCREENSHOT_URL set, the screenshot does not come back"
# What the metadata says of the licences is what LICENSE says.
grep -qx '  <metadata_license>MIT</metadata_license>' "$meta" &&
  grep -qx '  <project_license>MIT AND CC-BY-4.0</project_license>' "$meta" || fail "the metadata's licences"
grep -q "<release version=\"$version\"" "$meta" || fail "the AppStream release is not $version"

# Man pages: render without a warning, carry the version, and cover --help.
for page in "$p/share/man/man6/yulereel.6" "$p/share/man/man1/yulereel-capture.1"; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  head -1 "$page" | grep -q "yulereel $version" || fail "$page does not say version $version"
done
rendered_show=$(MANWIDTH=200 man -E UTF-8 -l "$p/share/man/man6/yulereel.6" 2>/dev/null)
for word in $("$p/bin/yulereel" --help | grep -oE -- '(--?[a-z-]+|[A-Z_]+=)' | sort -u); do
  grep -qF -- "$word" <<<"$rendered_show" || fail "yulereel.6 does not mention $word"
done
rendered_capture=$(MANWIDTH=200 man -E UTF-8 -l "$p/share/man/man1/yulereel-capture.1" 2>/dev/null)
for option in $("$p/bin/yulereel-capture" --help | grep -oE -- '--[a-z-]+' | sort -u); do
  grep -qF -- "$option" <<<"$rendered_capture" || fail "yulereel-capture.1 does not mention $option"
done
echo "installed tree OK"
