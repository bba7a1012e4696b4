#!/usr/bin/env bash
# The build that installs (-DAMBX_BUILD_TESTS=OFF) looks for none of the
# packages that only the tests, the bench or the emulator need, and builds none
# of their programs: a system without them builds what ships.
# Usage: release_build_test.sh BUILD_DIR
set -euo pipefail
build=$1

status=0
# What find_package, pkg_check_modules and find_program leave in the cache.
looked_up=$(grep -oE '^(GTest_DIR|benchmark_DIR|UMOCKDEV_FOUND|VALGRIND)[:=]' "$build/CMakeCache.txt" |
  tr -d ':=' || true)
[ -z "$looked_up" ] || { printf 'the release build looked for: %s\n' $looked_up >&2; status=1; }

targets=$(cmake --build "$build" --target help)
for target in ambx-virtual ambx-bench unit_tests ambx_controller_model; do
  # Ninja lists "NAME: phony", make "... NAME".
  if grep -qE "(^|\.\.\. )$target(:|$)" <<<"$targets"; then
    echo "the release build has the target $target" >&2
    status=1
  fi
done
exit $status
