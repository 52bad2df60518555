#!/usr/bin/env bash
# Builds the tool, starts the namespace service and object store emulators with a seeded
# namespace and data bucket, runs every command of the tool once against them and shows
# what each printed, its exit status and what it changed in the emulators; then stops them.
# Exits 0 when every command exited 0.
#
# WIRAXFSCK=<path of a built wiraxfsck> skips the set-up and the build (the tests use it).
# WIRAX_JOBS=<n> builds with n jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${WIRAXFSCK:-}" ]; then
  jobs=${WIRAX_JOBS:-$(nproc)}
  if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "demo: WIRAX_JOBS must be a whole number of at least 1, not '$jobs'" >&2
    exit 1
  fi
  scripts/setup.sh
  cmake -S . -B build -G Ninja >/dev/null || { echo "demo: configuring the build failed (see above)" >&2; exit 1; }
  # The build shows its progress and, when it fails, the compiler's error.
  echo "demo: building wiraxfsck with $jobs jobs (a first build takes a while)"
  if ! cmake --build build --target wiraxfsck -j "$jobs"; then
    echo "demo: the build failed (the error is above)" >&2
    exit 1
  fi
  WIRAXFSCK=build/wfs-tools-nextarch/wiraxfsck
fi
tool=$WIRAXFSCK

umask 077  # the configuration below holds a secret key
workdir=$(mktemp -d "${TMPDIR:-/tmp}/wiraxfsck-demo.XXXXXX")
pids=()
child=
# The clean-up runs to its end whatever signal comes while it runs (a second Ctrl-C, a
# Ctrl-\, a hang-up among them): the work folder holds the run's key. A signal taken there
# ends the demo after it, with the signal's status (a Ctrl-C's 130 over any other).
signalled=
note_signals() {
  trap 'signalled=130' INT
  trap 'signalled=${signalled:-143}' TERM
  trap 'signalled=${signalled:-129}' HUP
  trap 'signalled=${signalled:-131}' QUIT
}
cleanup() {
  note_signals
  [ -z "$child" ] || kill "$child" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A signal cuts a wait short: each process is waited for until it is gone.
  for pid in "${pids[@]}"; do
    while kill -0 "$pid" 2>/dev/null; do wait "$pid" 2>/dev/null || true; done
  done
  # WIRAX_DEMO_CLEANUP_PAUSE=<file> (for the tests): the clean-up makes the file and waits
  # here, before the work folder goes, until the file is gone.
  if [ -n "${WIRAX_DEMO_CLEANUP_PAUSE:-}" ]; then
    : >"$WIRAX_DEMO_CLEANUP_PAUSE"
    while [ -e "$WIRAX_DEMO_CLEANUP_PAUSE" ]; do sleep 0.05 || true; done
  fi
  # The removal runs in a session of its own: a Ctrl-C, a Ctrl-\ or a hang-up reaches the
  # demo's process group, and one that ended rm would leave the key behind. The demo still
  # takes each of them (noted above). One that lands before rm has left the group ends it
  # there: it is started again.
  local rc
  while [ -e "$workdir" ]; do
    rc=0
    setsid -w rm -rf "$workdir" || rc=$?
    [ "$rc" -gt 128 ] || break
  done
  [ -z "$signalled" ] || exit "$signalled"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
trap 'exit 131' QUIT

# wait_for <command>...: runs a command and waits for it, with its exit status. In the
# foreground it would get a Ctrl-C too, which the Python helpers answer with a traceback,
# and the demo would act on it only once the command ended. In the background it does not
# see SIGINT, and the wait is cut short by the signal: the demo ends with 130 at once and
# cleanup stops the command.
wait_for() {
  "$@" &
  child=$!
  local rc=0
  wait "$child" || rc=$?
  child=
  return "$rc"
}

# start_emulator <script> <name>: starts one emulator and waits for its port (as long as
# the tests wait for theirs: WIRAX_TEST_START_SECONDS, 120 s by default). An emulator runs
# in a session of its own: it stops on SIGINT, so a Ctrl-C at the terminal would end it
# under the commands still running; cleanup stops it instead.
start_emulator() {
  local port_file="$workdir/$2.port"
  setsid python3 "testing/emulators/$1" --port-file "$port_file" >/dev/null &
  pids+=($!)
  for _ in $(seq 1 $(( ${WIRAX_TEST_START_SECONDS:-120} * 10 ))); do
    [ -s "$port_file" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break  # it exited: no port will come
    sleep 0.1
  done
  [ -s "$port_file" ] || { echo "demo: emulator $2 did not start" >&2; exit 1; }
  echo "demo: $2 emulator on 127.0.0.1:$(cat "$port_file") (pid ${pids[-1]})"
}

start_emulator namespace_service.py namespace
start_emulator object_store.py object-store
ns_port=$(cat "$workdir/namespace.port")
store_port=$(cat "$workdir/object-store.port")

# A key pair made for this run only; both emulators learn it, the configuration holds it.
wait_for python3 -c 'import secrets; print("demo-" + secrets.token_hex(4)); print(secrets.token_hex(16))' >"$workdir/key"
wait_for python3 scripts/demo_emulators.py seed "$ns_port" "$store_port" "$workdir/key"

# The tool's configuration: the keys under "fs.tqr.", the block data on the object store.
{
  echo "[common]"
  echo "logger.dir = $workdir/logs"
  echo "[client]"
  echo "fs.tqr.accessKeyId = $(sed -n 1p "$workdir/key")"
  echo "fs.tqr.accessKeySecret = $(sed -n 2p "$workdir/key")"
  echo "fs.tqr.region = cn-demo"
  echo "fs.tqr.second.level.domain.enable = true"
  echo "fs.tqr.retry.count = 1"
  echo "fs.tqr.tmp.data.cleaner.enable = false"
  echo "fs.tqr.data.endpoint = 127.0.0.1:$store_port"
} >"$workdir/wiraxfs.cfg"
mkdir -p "$workdir/logs"
export WIRAXSDK_CONF_DIR=$workdir

root="tqr://ns1.127.0.0.1:$ns_port"
failed=0

# run <words>...: runs the tool, shows its words, what it printed and its exit status.
run() {
  echo
  echo "\$ wiraxfsck $*"
  local rc=0
  wait_for "$tool" "$@" || rc=$?
  echo "(exit status $rc)"
  [ "$rc" -eq 0 ] || failed=1
}
show() { wait_for python3 scripts/demo_emulators.py show "$ns_port" "$store_port" "$@"; }

# step <what> <argument> <words>...: runs the tool and shows the part of the emulators'
# state that the command changes, before and after it ran (see demo_emulators.py show).
step() {
  local what=$1 argument=$2
  shift 2
  show "$what" "$argument" >"$workdir/before"
  run "$@"
  echo " before:"
  cat "$workdir/before"
  echo " after:"
  show "$what" "$argument"
}

step restores data/.tqrdata/6001 -restoreBlock -tqrUri "$root/" -block data/.tqrdata/6001 -restoreDays 5
step restores data/.tqrdata/471 -restoreFileBlocks -tqrUri "$root/demo/archived" -restoreDays 3
step restores data/.tqrdata/700 -restoreBlocks -tqrUri "$root/" -days 2
step snapshots /demo/snapshots -clearSnapshot -tqrUri "$root/demo/snapshots"
step classes data/.tqrdata/500 -fixStoragePolicy -path "$root/demo/standard" -policy CLOUD_IA
run -getMigFileInfo -path "$root/demo/mig/info"
step records /demo/mig/new -createMigFileInfo -path "$root/demo/mig/new" -policy CLOUD_AR -state CLOUD_AR
step records /demo/mig/cold -fixMigFileInfo -path "$root/demo/mig/cold"
step records /demo/mig/std -fixMigStdInfo -path "$root/demo/mig/std"

echo
if [ "$failed" -eq 0 ]; then
  echo "demo: every command exited 0"
else
  echo "demo: a command failed"
fi
exit "$failed"
