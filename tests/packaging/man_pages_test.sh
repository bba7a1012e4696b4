#!/usr/bin/env bash
# Every manual page renders as man shows it without a single groff warning
# (w: every kind, where "all" leaves out undefined macros), and has a NAME
# line that whatis and apropos can index, and a header with a date and the
# project's version.
# Usage: man_pages_test.sh MAN_DIR VERSION
set -euo pipefail
status=0
for page in "$1"/*.[1-8]; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) ||
    { echo "$page: man failed" >&2; status=1; }
  [ -z "$warnings" ] || { echo "$page: $warnings" >&2; status=1; }
  lexgrog "$page" >/dev/null || { echo "$page: no NAME line for whatis" >&2; status=1; }
  grep -qE "^\.TH [^ ]+ [1-8] \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"ambxd $2\" " "$page" ||
    { echo "$page: no date and version ambxd $2 in its .TH header" >&2; status=1; }
done
exit $status
