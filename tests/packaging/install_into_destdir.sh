#!/usr/bin/env bash
# Builds the project as a system install would (prefix /usr, no tests) and
# installs it into a fresh DESTDIR.
# Usage: install_into_destdir.sh SOURCE_DIR BUILD_DIR DESTDIR [cmake options...]
set -euo pipefail
source_dir=$1 build_dir=$2 root=$3
shift 3

# A fresh cache, so that every option takes its default as in a first build.
rm -f "$build_dir/CMakeCache.txt"
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_INSTALL_PREFIX=/usr -DAMBX_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" >/dev/null
rm -rf "$root"
DESTDIR="$root" cmake --install "$build_dir"
