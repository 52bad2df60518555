#!/usr/bin/env bash
# Builds the tool, starts the local service emulators, runs the tool's main job against
# them and shows what it did, then stops the emulators.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target wiraxfsck -j "$(nproc)" >/dev/null
tool=build/wfs-tools-nextarch/wiraxfsck

workdir=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

# start_emulator <script> <name>: starts one emulator and waits for its port (as long as
# the tests wait for theirs: WIRAX_TEST_START_SECONDS, 120 s by default).
start_emulator() {
  local port_file="$workdir/$2.port"
  python3 "testing/emulators/$1" --port-file "$port_file" >/dev/null &
  pids+=($!)
  for _ in $(seq 1 $(( ${WIRAX_TEST_START_SECONDS:-120} * 10 ))); do
    [ -s "$port_file" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break  # it exited: no port will come
    sleep 0.1
  done
  [ -s "$port_file" ] || { echo "demo: emulator $2 did not start" >&2; exit 1; }
  echo "demo: $2 emulator on 127.0.0.1:$(cat "$port_file")"
}

start_emulator emulator_base.py echo

run() {
  echo
  echo "\$ wiraxfsck $*"
  set +e
  "$tool" "$@"
  local rc=$?
  set -e
  echo "(exit status $rc)"
}

run
run -version
run -restoreBlock -tqrUri tqr://bucket/dir/file -block 1073741825 --extraConf fs.wfs.endpoint=127.0.0.1
run -restoreblock
