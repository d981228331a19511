#!/usr/bin/env bash
# cmake --install into a temporary prefix, then quorbanel-init and quorbanel-desktop from
# there: the installed programs, data, desktop entry and man pages, and a working
# directory made from the installed data (not from the source tree).
# usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
prefix=$(mktemp -d /tmp/qbinstall.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for p in quorbanel quorbanel-init quorbanel-desktop quorbanel-import quorbanel-export quorbanel-check \
         quorbanel-dupes quorbanel-undelete quorbanel-erase quorbanel-print quorbanel-overview; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p missing"
  [ -s "$prefix/share/man/man1/$p.1" ] || fail "man page of $p missing"
done
share=$prefix/share/quorbanel
for f in uk.map regions.txt letters/Letter0.txt letters/Letter4.txt help/qrbn.html sheets.txt; do
  cmp -s "$src/data/$f" "$share/$f" || fail "share/quorbanel/$f differs from data/$f"
done
entry=$prefix/share/applications/quorbanel.desktop
grep -q '^Exec=quorbanel-desktop$' "$entry" || fail "desktop entry"
grep -q '^Icon=quorbanel$' "$entry" || fail "desktop entry names no icon"
grep -q '^StartupWMClass=quorbanel$' "$entry" || fail "desktop entry names no window class"
desktop-file-validate "$entry" || fail "desktop entry does not validate"
for size in 48 128; do
  cmp -s "$src/data/icons/quorbanel-$size.png" "$prefix/share/icons/hicolor/${size}x$size/apps/quorbanel.png" \
    || fail "icon ${size}x$size"
done

# The installed quorbanel-init takes its data from share/quorbanel: mark the installed
# letter so that a copy from the source tree would show.
echo "installed copy" >>"$share/letters/Letter0.txt"
"$prefix/bin/quorbanel-init" "$prefix/work" >/dev/null
cmp -s "$share/letters/Letter0.txt" "$prefix/work/letters/Letter0.txt" || fail "letter not taken from share/quorbanel"
cmp -s "$share/uk.map" "$prefix/work/maps/uk.map" || fail "map not taken from share/quorbanel"
cmp -s "$share/help/qrbn.html" "$prefix/work/help/software/qrbn.html" || fail "help page"
for png in "$share"/help/*.png; do
  [ -e "$png" ] || continue
  cmp -s "$png" "$prefix/work/help/software/$(basename "$png")" || fail "help picture $(basename "$png")"
done
# A new store: record 1 only, the sender, with its placeholders to fill in.
[ "$(od -An -tu1 -N4 "$prefix/work/db/contacts.nad" | tr -d ' ')" = 0001 ] || fail "not one record"
[ "$(dd if="$prefix/work/db/contacts.nad" bs=1 skip=2049 count=13 status=none)" = "YOUR BUSINESS" ] ||
  fail "record 1 is not the sender's placeholder"
# The installed quorbanel-print takes its label sheets from share/quorbanel too.
echo "installed-only 1 1 50 30 10 10 50 30 0" >>"$share/sheets.txt"
XDG_CONFIG_HOME="$prefix/config" "$prefix/bin/quorbanel-print" sheets >"$prefix/sheets" \
  || fail "quorbanel-print sheets"
grep -q '^installed-only ' "$prefix/sheets" || fail "sheets not taken from share/quorbanel"
grep -q "^from $share/sheets.txt\$" "$prefix/sheets" || fail "sheets file not named"
"$prefix/bin/quorbanel-init" --demo "$prefix/demo" >/dev/null || fail "--demo from the prefix"

# quorbanel-init copied where no share/quorbanel is beside it carries the default data
# itself: the map, the regions, the letters and the help page come out whole, and it
# does not name the source tree's data/ folder, which a user's machine need not have.
mkdir -p "$prefix/alone/bin"
cp "$prefix/bin/quorbanel-init" "$prefix/alone/bin/"
"$prefix/alone/bin/quorbanel-init" "$prefix/alone/work" >/dev/null || fail "a copy of quorbanel-init alone"
for f in maps/uk.map:uk.map geo/regions.txt:regions.txt letters/Letter0.txt:letters/Letter0.txt \
         letters/Letter4.txt:letters/Letter4.txt help/software/qrbn.html:help/qrbn.html; do
  cmp -s "$src/data/${f#*:}" "$prefix/alone/work/${f%%:*}" || fail "a copy of quorbanel-init alone: ${f%%:*}"
done
for png in "$src"/data/help/*.png; do
  cmp -s "$png" "$prefix/alone/work/help/software/$(basename "$png")" || fail "alone: help picture $(basename "$png")"
done
! grep -qF "$src/data" "$prefix/alone/bin/quorbanel-init" || fail "quorbanel-init names the source tree's data/"
# So does quorbanel-print its label sheets: a copy alone lists every shipped sheet, from
# its built-in sheets.txt, and names no data/ folder.
cp "$prefix/bin/quorbanel-print" "$prefix/alone/bin/"
XDG_CONFIG_HOME="$prefix/alone/config" "$prefix/alone/bin/quorbanel-print" sheets >"$prefix/alone/sheets" \
  || fail "a copy of quorbanel-print alone"
shipped=$(sed 's/#.*//' "$src/data/sheets.txt" | awk 'NF { print $1 }' | cut -d, -f1)
[ "$(echo "$shipped" | wc -l)" -ge 20 ] || fail "too few sheets in data/sheets.txt"
for name in $shipped; do
  awk -v n="$name" '$1 == n { found = 1 } END { exit !found }' "$prefix/alone/sheets" ||
    fail "a copy of quorbanel-print alone lacks sheet $name"
done
[ "$(grep -c . "$prefix/alone/sheets")" = "$(( $(echo "$shipped" | wc -l) + 2 ))" ] ||
  fail "a copy of quorbanel-print alone lists other sheets than data/sheets.txt"
grep -q '^from the built-in sheets.txt$' "$prefix/alone/sheets" || fail "built-in sheets not named"
! grep -qF "$src/data" "$prefix/alone/bin/quorbanel-print" || fail "quorbanel-print names the source tree's data/"

# The launcher makes $XDG_DATA_HOME/quorbanel on first use, then starts the program
# there (which, without a display, stops at once with status 1).
status=0
env -u DISPLAY XDG_DATA_HOME="$prefix/xdg" "$prefix/bin/quorbanel-desktop" 2>"$prefix/err" || status=$?
[ "$status" = 1 ] || fail "launcher status $status"
grep -q 'Cannot open display' "$prefix/err" || fail "launcher did not start the program"
cmp -s "$share/uk.map" "$prefix/xdg/quorbanel/maps/uk.map" || fail "launcher's working directory"
echo "1 passed, 0 failed"
