#!/usr/bin/env bash
# Builds every fuzz target and the tool itself with clang, in build-clang/; the fuzz targets
# link every library, so each library source is compiled by clang too, and the tool adds its
# own main.cpp, which belongs to no library. The normal build uses GCC, and code that only GCC
# accepts would otherwise reach the fuzz build unseen. Unoptimised and without debug
# information: the cheapest clang build that still compiles and links everything, and with
# ccache a run over unchanged sources is mostly links.
# Two kinds of clang warning the tree is kept free of fail it: a struct declared as a class
# or the other way round (-Wmismatched-tags), and a warning group clang does not know, which
# a GCC-only pragma left unguarded gives (-Wunknown-warning-option).
# WIRAX_JOBS=<n> builds with n jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${WIRAX_JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "clang-check: WIRAX_JOBS must be a whole number of at least 1, not '$jobs'" >&2
  exit 1
fi
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}

CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DWIRAX_FUZZ=ON -DWIRAX_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  "-DCMAKE_CXX_FLAGS=-Werror=mismatched-tags -Werror=unknown-warning-option" >/dev/null
# One target per fuzz/*_fuzzer.cpp, as fuzz/CMakeLists.txt makes them, and the tool.
targets=()
for source in fuzz/*_fuzzer.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
targets+=(wiraxfsck)
cmake --build build-clang -j "$jobs" --target "${targets[@]}"
