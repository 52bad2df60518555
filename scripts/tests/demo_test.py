"""scripts/demo.sh runs every command of the tool against the two emulators, shows what it
changed, exits 0 only when every command did, and leaves no emulator or temporary directory
behind, whichever way it ends.

The tool is the one WIRAXFSCK names (the build's, given by ctest); without it the demo
builds one first.
"""

import os
import re
import resource
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "scripts", "demo.sh")

COMMANDS = ["-restoreBlock", "-restoreFileBlocks", "-restoreBlocks", "-clearSnapshot", "-fixStoragePolicy",
            "-getMigFileInfo", "-createMigFileInfo", "-fixMigFileInfo", "-fixMigStdInfo"]

# Lines of a run of the real tool that only the commands' effects can produce: the restores
# with their days, the classes moved, the snapshots gone and the migration info written.
EFFECTS = [
    "  object store: blocks/data/.tqrdata/6001 restore for 5 days",
    "  object store: blocks/data/.tqrdata/4711 restore for 3 days",
    "  object store: blocks/data/.tqrdata/4712/0 restore for 3 days",
    "  object store: blocks/data/.tqrdata/4712/1 restore for 3 days",
    "restore path kvy://blocks/data/.tqrdata/7001 from Archive",
    "restore path kvy://blocks/data/.tqrdata/7002 from ColdArchive",
    "restore path kvy://blocks/data/.tqrdata/7003 is in Standard",
    "restore path kvy://blocks/data/.tqrdata/7004 is in restoring",
    "  object store: blocks/data/.tqrdata/7001 restore for 7 days",
    "  object store: blocks/data/.tqrdata/7002 restore for 30 days",
    "  namespace: /demo/snapshots snapshots []",
    "  object store: blocks/data/.tqrdata/5001 in IA",
    "  object store: blocks/data/.tqrdata/5002 in IA",
    "  namespace: /demo/mig/new storagePolicy 67 fsState 67",
    "  namespace: /demo/mig/cold/a storagePolicy 0 fsState 68",
    "  namespace: /demo/mig/std/a storagePolicy 0 fsState 0",
    "demo: every command exited 0",
]

# The manifest that is too old and the manifests of other kinds name block 7009.
NEVER = ["7009", "Traceback"]


# A fake tool's body: it exits 0 at once and leaves a watcher that sends SIGINT to the demo's
# process group, as a Ctrl-C does, once the Python helper of the next "show" runs its script.
CTRL_C_DURING_SHOW = """group=$(ps -o pgid= -p $$ | tr -d ' ')
(for _ in $(seq 1 1000); do
   if pgrep -g "$group" -f '^[^ ]*python3[^ ]* scripts/demo_emulators.py show' >/dev/null; then kill -INT 0; exit; fi
   sleep 0.01
 done) &
exit 0"""


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def as_from_a_terminal():
    # SIGINT at its default, as a terminal starts the demo: a shell that starts with it
    # ignored (a background job of a script) cannot trap it. No core files of what a Ctrl-\
    # ends.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def port_open(port):
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex(("127.0.0.1", port)) == 0


class DemoTest(unittest.TestCase):
    def run_demo(self, tool):
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, TMPDIR=tmp, WIRAXFSCK=tool)
            done = subprocess.run(["bash", DEMO], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True, timeout=120, start_new_session=True, preexec_fn=as_from_a_terminal)
            left = os.listdir(tmp)
        out = done.stdout
        emulators = [(int(port), int(pid)) for port, pid in
                     re.findall(r"^demo: \S+ emulator on 127\.0\.0\.1:(\d+) \(pid (\d+)\)$", out, re.M)]
        self.assertEqual(len(emulators), 2, out)
        for port, pid in emulators:
            self.assertFalse(alive(pid), "emulator %d still running\n%s" % (pid, out))
            self.assertFalse(port_open(port), "port %d still served\n%s" % (port, out))
        self.assertEqual(left, [], "temporary files left behind")
        return done.returncode, out

    def fake_tool(self, directory, body):
        path = os.path.join(directory, "fake-tool")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def test_every_command_runs_and_shows_its_effect(self):
        tool = os.environ.get("WIRAXFSCK", "")
        code, out = self.run_demo(tool)
        self.assertEqual(code, 0, out)
        lines = out.splitlines()
        for word in COMMANDS:
            runs = [i for i, line in enumerate(lines) if line.startswith("$ wiraxfsck " + word + " ")]
            self.assertEqual(len(runs), 1, word)
            status = next(line for line in lines[runs[0]:] if line.startswith("(exit status "))
            self.assertEqual(status, "(exit status 0)", word)
        for line in EFFECTS:
            self.assertIn(line, lines)
        for text in NEVER:
            self.assertNotIn(text, out)
        self.assertIn("Get info on tqr://", out)
        self.assertEqual(len([line for line in lines if line.startswith("Fsck on ")]), 2, out)
        # The key made for the run is 32 hex digits; it appears nowhere.
        self.assertIsNone(re.search(r"[0-9a-f]{32}", out), out)
        self.assertNotIn("accessKeySecret", out)

    def test_failures_and_interruptions_still_stop_the_emulators(self):
        cases = [
            # Every command fails: all are shown, and the demo fails at the end.
            ("failing tool", "exit 3", 1, 9),
            # Interrupted while the first command runs (the tool signals the script).
            ("terminated", "kill -TERM $PPID; exit 0", 143, 1),
            ("interrupted", "kill -INT $PPID; exit 0", 130, 1),
            # A Ctrl-C, which reaches the whole process group, while the helper reads the
            # emulators' state after the first command: no traceback, and still 130.
            ("Ctrl-C while the state is read", CTRL_C_DURING_SHOW, 130, 1),
        ]
        with tempfile.TemporaryDirectory() as bin_dir:
            for name, body, want_code, want_runs in cases:
                with self.subTest(name):
                    code, out = self.run_demo(self.fake_tool(bin_dir, body))
                    self.assertEqual(code, want_code, out)
                    self.assertEqual(len(re.findall(r"^\$ wiraxfsck ", out, re.M)), want_runs, out)
                    self.assertNotIn("every command exited 0", out)
                    self.assertNotIn("Traceback", out)

    def start_paused_demo(self, tool, tmp, pause):
        # The demo, paused in its clean-up with the emulators stopped and the work folder (key
        # and configuration) still there, until `pause` is removed.
        env = dict(os.environ, TMPDIR=tmp, WIRAXFSCK=tool, WIRAX_DEMO_CLEANUP_PAUSE=pause)
        demo = subprocess.Popen(["bash", DEMO], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, start_new_session=True, preexec_fn=as_from_a_terminal)
        while not os.path.exists(pause):
            if demo.poll() is not None:
                self.fail("the demo ended before its clean-up paused")
            time.sleep(0.02)
        return demo

    def test_signals_during_the_clean_up_leave_nothing_behind(self):
        # The clean-up pauses until the test has sent its signals, each to the whole process
        # group as a terminal sends a Ctrl-C, a Ctrl-\ or a hang-up; it then goes on. However
        # the run was ending, it ends with the signal's status, a Ctrl-C's 130 over another's.
        cases = [
            ("after every command", "exit 0", [signal.SIGINT], 130),
            ("after every command, two Ctrl-Cs", "exit 0", [signal.SIGINT, signal.SIGINT], 130),
            ("after an interruption", "kill -INT $PPID; exit 0", [signal.SIGINT], 130),
            ("after a termination", "kill -TERM $PPID; exit 0", [signal.SIGINT], 130),
            ("a hang-up after every command", "exit 0", [signal.SIGHUP], 129),
            ("a Ctrl-\\ after every command", "exit 0", [signal.SIGQUIT], 131),
            ("a hang-up, then a Ctrl-C", "exit 0", [signal.SIGHUP, signal.SIGINT], 130),
        ]
        with tempfile.TemporaryDirectory() as bin_dir, tempfile.TemporaryDirectory() as hook_dir:
            pause = os.path.join(hook_dir, "pause")
            for name, body, signals, want_code in cases:
                with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                    demo = self.start_paused_demo(self.fake_tool(bin_dir, body), tmp, pause)
                    try:
                        self.assertNotEqual(os.listdir(tmp), [], "the work folder is there while paused")
                        for sent in signals:
                            os.killpg(demo.pid, sent)
                            time.sleep(0.2)
                        os.remove(pause)
                        out, _ = demo.communicate(timeout=60)
                    finally:
                        self.stop(demo, pause)
                    self.assertEqual(demo.returncode, want_code, out)
                    self.assertEqual(os.listdir(tmp), [], "files left behind\n" + out)

    def stop(self, demo, pause):
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGKILL)
            demo.wait()
        if os.path.exists(pause):
            os.remove(pause)

    def fill(self, tmp):
        # Makes the work folder large enough that its removal takes a while.
        (work,) = os.listdir(tmp)
        for d in range(100):
            folder = os.path.join(tmp, work, "filler", str(d))
            os.makedirs(folder)
            for f in range(300):
                open(os.path.join(folder, str(f)), "w").close()
        return os.path.join(tmp, work)

    def test_held_signals_while_the_work_folder_is_removed_leave_nothing_behind(self):
        # A held key, one signal to the whole group every millisecond, from before the removal
        # of the work folder until the demo has ended.
        cases = [("Ctrl-C", signal.SIGINT, 130), ("hang-up", signal.SIGHUP, 129), ("Ctrl-\\", signal.SIGQUIT, 131)]
        with tempfile.TemporaryDirectory() as bin_dir, tempfile.TemporaryDirectory() as hook_dir:
            pause = os.path.join(hook_dir, "pause")
            for name, sent, want_code in cases:
                with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                    demo = self.start_paused_demo(self.fake_tool(bin_dir, "exit 0"), tmp, pause)
                    try:
                        self.fill(tmp)
                        stop = threading.Event()

                        def hold():
                            while not stop.is_set():
                                try:
                                    os.killpg(demo.pid, sent)
                                except ProcessLookupError:
                                    return
                                time.sleep(0.001)

                        holder = threading.Thread(target=hold)
                        holder.start()
                        try:
                            os.remove(pause)
                            out, _ = demo.communicate(timeout=120)
                        finally:
                            stop.set()
                            holder.join()
                    finally:
                        self.stop(demo, pause)
                    self.assertEqual(demo.returncode, want_code, out)
                    self.assertEqual(os.listdir(tmp), [], "files left behind\n" + out)

    def test_one_ctrl_c_while_the_work_folder_is_removed_ends_the_demo_with_130(self):
        # A single Ctrl-C, sent once the removal of a large work folder is seen running.
        with tempfile.TemporaryDirectory() as bin_dir, tempfile.TemporaryDirectory() as hook_dir, \
                tempfile.TemporaryDirectory() as tmp:
            pause = os.path.join(hook_dir, "pause")
            demo = self.start_paused_demo(self.fake_tool(bin_dir, "exit 0"), tmp, pause)
            try:
                work = self.fill(tmp)
                os.remove(pause)
                removal = re.compile(r"^rm\x00-rf\x00" + re.escape(work) + r"\x00$")
                seen = False
                while not seen and demo.poll() is None:
                    for pid in os.listdir("/proc"):
                        try:
                            with open("/proc/%s/cmdline" % pid) as f:
                                seen = seen or bool(removal.match(f.read()))
                        except (OSError, ValueError):
                            pass
                self.assertTrue(seen, "the removal was not seen running")
                os.killpg(demo.pid, signal.SIGINT)
                out, _ = demo.communicate(timeout=120)
            finally:
                self.stop(demo, pause)
            self.assertEqual(demo.returncode, 130, out)
            self.assertEqual(os.listdir(tmp), [], "files left behind\n" + out)


if __name__ == "__main__":
    unittest.main()
