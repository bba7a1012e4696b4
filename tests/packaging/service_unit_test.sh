#!/usr/bin/env bash
# The installed unit names files the install put in place, and systemd
# accepts it without a single complaint (systemd-analyze verify only warns
# about unknown keys and bad values, so any output fails).
# Usage: service_unit_test.sh DESTDIR
set -euo pipefail
root=$1
unit=$root/usr/lib/systemd/system/ambxd.service

value_of() { sed -n "s/^$1=//p" "$unit"; }
status=0
daemon=$(value_of ExecStart | cut -d' ' -f1)
[ -x "$root$daemon" ] || { echo "ExecStart names $daemon, not installed" >&2; status=1; }
options_file=$(value_of EnvironmentFile | sed 's/^-//')
[ -f "$root$options_file" ] || { echo "EnvironmentFile names $options_file, not installed" >&2; status=1; }

# The daemon is checked where it was installed; everything else the unit
# refers to (systemd-tmpfiles, sysinit.target) is the host's own.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed "s|^ExecStart=/|ExecStart=$root/|" "$unit" >"$scratch/ambxd.service"
complaints=$(MANPATH="$root/usr/share/man" systemd-analyze verify "$scratch/ambxd.service" 2>&1) ||
  status=1
[ -z "$complaints" ] || { echo "$complaints" >&2; status=1; }
exit $status
