#!/usr/bin/env bash
# Set-up, configure, build and run every test. Exits non-zero when anything fails.
#   scripts/test.sh                 the normal build, in build/
#   scripts/test.sh --sanitize      the same tests under ASan/UBSan, in build-asan/
#   scripts/test.sh --thread        the same tests under ThreadSanitizer, in build-tsan/ (all of
#                                   them: any test may share an object between threads)
# Extra arguments after the options go to ctest (e.g. -R WfsStatus).
# WIRAX_JOBS=<n> builds and tests with n jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${WIRAX_JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "test: WIRAX_JOBS must be a whole number of at least 1, not '$jobs'" >&2
  exit 1
fi
scripts/setup.sh
# No test reads a crash dump; where the machine's limit allows them, every test that makes a
# process crash on purpose would leave one of hundreds of megabytes in the tree.
ulimit -c 0
# The tree stays in the project's .clang-format layout; scripts/check-format.sh --fix mends it.
scripts/check-format.sh

build_dir=build
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  build_dir=build-asan
  cmake_args+=(-DWIRAX_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
elif [ "${1:-}" = "--thread" ]; then
  shift
  build_dir=build-tsan
  cmake_args+=(-DWIRAX_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  # A race fails its test at once, with both stacks of a lock-order inversion. The task
  # scheduler library is not built with the checker: scripts/tsan.supp leaves out its own
  # frames only, so a race in the project's code is always reported, on a task too. Each
  # test runs in a process of its own: the checker refuses a test that
  # forks and starts threads in the child after other tests started threads in the parent.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
fi

export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}

cmake -S . -B "$build_dir" -G Ninja "${cmake_args[@]}" >/dev/null
# Links and includes between the libraries must follow cmake/library-edges.txt.
python3 scripts/check_library_edges.py "$build_dir/library-edges.txt"
cmake --build "$build_dir" -j "$jobs"
cd "$build_dir"
ctest --output-on-failure -j "$jobs" "$@"
