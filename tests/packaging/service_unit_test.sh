#!/usr/bin/env bash
# The installed units name files the install put in place, systemd accepts
# them without a single complaint (systemd-analyze verify only warns about
# unknown keys and bad values, so any output fails), and ambx-bridge.service
# is hardened as ambxd.service is, but for what each needs to reach. The
# user unit ambx-grab.service picks its source from the session it starts in.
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

# The user unit: its shell line run as systemd would run it (with "$$" made
# "$"), ambx-grab replaced by echo, in sessions of every kind.
user_unit=$root/usr/lib/systemd/user/ambx-grab.service
grab=$(grep -o '/[^ ]*/ambx-grab' "$user_unit" | head -n 1)
[ -n "$grab" ] && [ -x "$root$grab" ] ||
  { echo "ambx-grab.service: ExecStart names ${grab:-no ambx-grab}, not installed" >&2; status=1; }
for file in $(value_of "$user_unit" EnvironmentFile | sed 's/^-//' | grep -v '^%h'); do
  [ -f "$root$file" ] || { echo "ambx-grab.service: $file is not installed" >&2; status=1; }
done
mkdir "$scratch/runtime"
complaints=$(XDG_RUNTIME_DIR=$scratch/runtime MANPATH="$root/usr/share/man" \
  systemd-analyze --user verify "$user_unit" 2>&1) || status=1
[ -z "$complaints" ] || { echo "$complaints" >&2; status=1; }
for unit_key in PartOf WantedBy; do
  value_of "$user_unit" $unit_key | grep -qx graphical-session.target ||
    { echo "ambx-grab.service: $unit_key is not graphical-session.target" >&2; status=1; }
done

line=$(sed -n '/^ExecStart=/,/[^\\]$/p' "$user_unit" | sed 's/^ExecStart=//; s/\\$//' | tr -d '\n' |
  sed 's/\$\$/$/g' | sed "s|$grab|echo|")
command=$(eval "set -- $line; printf '%s' \"\$3\"")
while IFS='|' read -r wayland source opts expected; do
  got=$(env -i WAYLAND_DISPLAY="$wayland" AMBX_GRAB_SOURCE="$source" AMBX_GRAB_OPTS="$opts" \
    /bin/sh -c "$command")
  [ "$got" = "$expected" ] || {
    echo "ambx-grab.service with WAYLAND_DISPLAY='$wayland' AMBX_GRAB_SOURCE='$source'" \
      "AMBX_GRAB_OPTS='$opts' runs 'ambx-grab $got', not 'ambx-grab $expected'" >&2
    status=1
  }
done <<'CASES'
wayland-0|||--keep-trying portal
|||x11
wayland-0|pipewire:42|--smooth 200|--smooth 200 pipewire:42
|x11:1|--fps 10 --keep|--fps 10 --keep x11:1
CASES
exit $status
