#!/usr/bin/env bash
# The desktop launcher beside stand-ins for the program and for xmessage: when the
# program stops with status 1, its standard error line is shown in a dialog and still
# reaches standard error; any other status shows no dialog; the status is the program's.
# usage: launcher_test.sh SOURCE_DIR
set -euo pipefail
src=$1
t=$(mktemp -d /tmp/qblauncher.XXXXXX)
trap 'rm -rf "$t"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$t/bin" "$t/path" "$t/tmp" "$t/xdg/quorbanel/db"
cp "$src/dist/quorbanel-desktop" "$t/bin/"
cat >"$t/bin/quorbanel" <<'PROGRAM'
#!/bin/sh
echo "the program's own output"
[ -n "$SAY" ] && echo "$SAY" >&2
exit "$STATUS"
PROGRAM
cat >"$t/path/xmessage" <<'DIALOG'
#!/bin/sh
while [ $# -gt 0 ]; do
  [ "$1" = -file ] && cat "$2" >>"$DIALOG_LOG"
  shift
done
DIALOG
chmod +x "$t/bin/quorbanel" "$t/path/xmessage"

run() {  # STATUS SAY: runs the launcher; sets code, out, err and dialog
  rm -f "$t/dialog"
  code=0
  STATUS=$1 SAY=$2 DIALOG_LOG="$t/dialog" PATH="$t/path:$PATH" TMPDIR="$t/tmp" XDG_DATA_HOME="$t/xdg" \
    "$t/bin/quorbanel-desktop" >"$t/out" 2>"$t/err" || code=$?
  out=$(cat "$t/out") err=$(cat "$t/err") dialog=$(cat "$t/dialog" 2>/dev/null || true)
}

line="db/contacts.keys is shorter than 9216 bytes; quorbanel-check --repair $t/xdg/quorbanel pads it with empty names"
run 1 "$line"
[ "$code" = 1 ] || fail "status $code, not the program's 1"
[ "$dialog" = "$line" ] || fail "the dialog shows [$dialog]"
[ "$err" = "$line" ] || fail "standard error holds [$err]"
[ "$out" = "the program's own output" ] || fail "standard output holds [$out]"
for status in 0 2; do
  run "$status" "Cannot write targets/bmail1N.txt"
  [ "$code" = "$status" ] || fail "status $code, not the program's $status"
  [ -z "$dialog" ] || fail "a dialog at status $status"
  [ "$err" = "Cannot write targets/bmail1N.txt" ] || fail "standard error at status $status holds [$err]"
done
run 1 ""
[ "$code" = 1 ] && [ -z "$dialog" ] || fail "a dialog with nothing to say"
[ -z "$(ls -A "$t/tmp")" ] || fail "left behind: $(ls -A "$t/tmp")"
echo "1 passed, 0 failed"
