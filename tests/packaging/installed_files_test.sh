#!/usr/bin/env bash
# The install holds exactly the files a system needs, where the system looks
# for them: a stray or missing file fails with its path.
# Usage: installed_files_test.sh SOURCE_DIR DESTDIR
set -euo pipefail
source_dir=$1 root=$2

expected=(
  /usr/sbin/ambxd
  /usr/lib/systemd/system/ambxd.service
  /usr/lib/systemd/system/ambx-bridge.service
  /usr/lib/systemd/user/ambx-grab.service
  /usr/share/ambx/grab.conf
  /usr/lib/udev/rules.d/70-ambx.rules
  /usr/lib/sysusers.d/ambxd.conf
  /usr/lib/tmpfiles.d/ambxd.conf
  /etc/default/ambxd
  /etc/default/ambx-bridge
)
for tool in ambxctl ambx-frame ambx-grab ambx-bridge; do
  [ -e "$source_dir/tools/$tool/CMakeLists.txt" ] && expected+=("/usr/bin/$tool")
done
for page in "$source_dir"/packaging/man/*.[1-8]; do
  # ambx-virtual comes with AMBX_BUILD_VIRTUAL only, which this install leaves off.
  [ "$(basename "$page")" != ambx-virtual.1 ] || continue
  [ -e "$page" ] && expected+=("/usr/share/man/man${page##*.}/$(basename "$page")")
done

installed=$(cd "$root" && find . -not -type d | sed 's|^\.||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
status=0
missing=$(comm -13 <(echo "$installed") <(echo "$wanted"))
stray=$(comm -23 <(echo "$installed") <(echo "$wanted"))
[ -z "$missing" ] || { printf 'not installed: %s\n' $missing >&2; status=1; }
[ -z "$stray" ] || { printf 'installed but not expected (list it here if it belongs): %s\n' $stray >&2; status=1; }

for binary in "${expected[@]}"; do
  case $binary in */bin/* | */sbin/*)
    [ ! -e "$root$binary" ] || [ -x "$root$binary" ] || { echo "not executable: $binary" >&2; status=1; } ;;
  esac
done
exit $status
