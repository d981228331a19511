#!/usr/bin/env bash
# The man pages as man-db reads them: each NAME line parses (so that apropos finds the
# page), and quorbanel(1) points to every companion under SEE ALSO.
# usage: man_test.sh SOURCE_DIR
set -uo pipefail
src=$1
status=0
fail() { echo "FAIL: $*"; status=1; }

pages=("$src"/dist/*.1 "$src"/tools/companions/man/*.1)
for page in "${pages[@]}"; do
  name=$(basename "$page" .1)
  out=$(lexgrog "$page" 2>&1) || { fail "$name: lexgrog cannot parse its NAME line"; continue; }
  grep -q "\"$name - ." <<<"$out" || fail "$name: NAME line \"$out\" has no description"
done
see=$(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$src/dist/quorbanel.1")
for page in "$src"/tools/companions/man/*.1; do
  name=$(basename "$page" .1)
  grep -q "^\.BR $name (1)" <<<"$see" || fail "quorbanel.1 does not list $name under SEE ALSO"
done
[ $status = 0 ] && echo "${#pages[@]} man pages passed"
exit $status
