#!/usr/bin/env bash
# Applies the installed sysusers.d and tmpfiles.d entries to a copy of the
# install, as boot does, and checks that the accounts fit together: the pipe
# is a FIFO that the daemon's user can read and the frame-source group can
# write, and every user and group that the unit and the udev rule name exists.
# Usage: accounts_and_pipe_test.sh DESTDIR
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "needs root to give the pipe its owner"; exit 77; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cp -a "$1/." "$root"
mkdir -p "$root/etc"
unit=$root/usr/lib/systemd/system/ambxd.service
value_of() { sed -n "s/^$1=//p" "$unit"; }

systemd-sysusers --root="$root" >/dev/null
# The very command the service runs before the daemon, pointed at the copy.
read -r -a create_pipe <<<"$(value_of ExecStartPre | sed 's/^+//')"
"${create_pipe[@]}" --root="$root"

group_id() { awk -F: -v g="$1" '$1 == g { print $3 }' "$root/etc/group"; }
user_field() { awk -F: -v u="$1" -v f="$2" '$1 == u { print $f }' "$root/etc/passwd"; }
members_of() { awk -F: -v g="$1" '$1 == g { print $4 }' "$root/etc/group" | tr , ' '; }
status=0
fail() { echo "$*" >&2; status=1; }

user=$(value_of User) group=$(value_of Group) pipe_group=$(value_of SupplementaryGroups)
device_group=$(sed -n 's/.*GROUP="\([^"]*\)".*/\1/p' "$root/usr/lib/udev/rules.d/70-ambx.rules")
[ -n "$(user_field "$user" 1)" ] || fail "the unit's user $user is not created"
for g in "$group" "$pipe_group" "$device_group"; do
  [ -n "$(group_id "$g")" ] || fail "group $g is not created"
done
[ "$device_group" = "$group" ] || fail "the controller goes to $device_group, the daemon runs as $group"
[ "$(user_field "$user" 4)" = "$(group_id "$group")" ] || fail "$user's primary group is not $group"
[[ " $(members_of "$pipe_group") " == *" $user "* ]] || fail "$user is no member of $pipe_group"

pipe=$root/tmp/AMBXPIPE
[ -p "$pipe" ] || fail "/tmp/AMBXPIPE is not a FIFO"
read -r owner gid mode <<<"$(stat -c '%u %g %a' "$pipe")"
[ "$owner" = 0 ] || fail "pipe owner $owner: a shell's > into a sticky /tmp needs root's FIFO"
[ "$gid" = "$(group_id "$pipe_group")" ] || fail "pipe group $gid is not $pipe_group"
[ "$mode" = 660 ] || fail "pipe mode $mode: the group reads and writes, others nothing"
exit $status
