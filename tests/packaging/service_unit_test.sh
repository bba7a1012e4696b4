#!/usr/bin/env bash
# The installed units name files the install put in place, systemd accepts
# them without a single complaint (systemd-analyze verify only warns about
# unknown keys and bad values, so any output fails), and ambx-bridge.service
# is hardened as ambxd.service is, but for what each needs to reach.
# Usage: service_unit_test.sh DESTDIR
set -euo pipefail
root=$1
units=$root/usr/lib/systemd/system
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

value_of() { sed -n "s/^$2=//p" "$1"; }

check_unit() {
  local unit=$units/$1
  local program options_file complaints
  program=$(value_of "$unit" ExecStart | cut -d' ' -f1)
  [ -x "$root$program" ] || { echo "$1: ExecStart names $program, not installed" >&2; status=1; }
  options_file=$(value_of "$unit" EnvironmentFile | sed 's/^-//')
  [ -f "$root$options_file" ] ||
    { echo "$1: EnvironmentFile names $options_file, not installed" >&2; status=1; }
  # The program is checked where it was installed; everything else the unit
  # refers to (systemd-tmpfiles, sysinit.target) is the host's own.
  sed "s|^ExecStart=/|ExecStart=$root/|" "$unit" >"$scratch/$1"
  complaints=$(MANPATH="$root/usr/share/man" systemd-analyze verify "$scratch/$1" 2>&1) || status=1
  [ -z "$complaints" ] || { echo "$complaints" >&2; status=1; }
}

check_unit ambxd.service
check_unit ambx-bridge.service

bridge=$units/ambx-bridge.service
[ "$(value_of "$bridge" User)" = ambx ] || { echo "ambx-bridge runs as another user" >&2; status=1; }
[ "$(value_of "$bridge" Group)" = ambx-pipe ] ||
  { echo "ambx-bridge runs in another group than ambx-pipe" >&2; status=1; }
value_of "$bridge" After | grep -qw ambxd.service ||
  { echo "ambx-bridge is not ordered after ambxd" >&2; status=1; }
# Started before the network is up, the bridge would miss the multicast
# group until its next try.
for key in Wants After; do
  value_of "$bridge" $key | grep -qw network-online.target ||
    { echo "ambx-bridge.service has no $key=network-online.target" >&2; status=1; }
done

# Hardening: every line from PrivateTmp= on, except what reaches the
# controller (ambxd) or the network (the bridge).
hardening() {
  sed -n '/^PrivateTmp=/,/^\[/p' "$1" | grep -E '^[A-Za-z]+=' |
    grep -vE '^(DeviceAllow|RestrictAddressFamilies)=' | sort
}
differences=$(diff <(hardening "$units/ambxd.service") <(hardening "$bridge")) ||
  { printf 'ambx-bridge.service is hardened differently from ambxd.service:\n%s\n' \
      "$differences" >&2; status=1; }
exit $status
