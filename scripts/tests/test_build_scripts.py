"""What the set-up, demo and test scripts tell a person: the demo shows its build's progress and,
when the build fails, the compiler's error; both builds take their job count from WIRAX_JOBS;
the set-up says what it installs and what becomes of the s3rver tests when it cannot.

Each script runs from a copy in a temporary tree, with cmake, ctest, npm and dpkg-query
replaced by fakes on PATH that record their words, so nothing is compiled or installed.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# A build that fails the way ninja does: its status line, the failed command and the
# compiler's error.
FAILING_BUILD = """\
[1/2] Building CXX object wfs-tools-nextarch/CMakeFiles/wiraxfsck.dir/main.cpp.o
FAILED: wfs-tools-nextarch/CMakeFiles/wiraxfsck.dir/main.cpp.o
main.cpp:3:5: error: 'undeclared' was not declared in this scope
ninja: build stopped: subcommand failed.
"""

FAKE_CMAKE = """#!/usr/bin/env bash
echo "cmake $*" >>"$FAKE_LOG"
if [ "$1" = "--build" ]; then
  cat "$FAKE_BUILD_OUTPUT"
  exit "${FAKE_BUILD_EXIT:-1}"
fi
"""

FAKE_RECORDER = """#!/usr/bin/env bash
echo "$(basename "$0") $*" >>"$FAKE_LOG"
"""

# dpkg-query that reports every package installed.
FAKE_DPKG_QUERY = """#!/usr/bin/env bash
printf 'install ok installed'
"""

# npm that installs s3rver when FAKE_NPM_WORKS is set and fails otherwise.
FAKE_NPM = """#!/usr/bin/env bash
echo "npm $*" >>"$FAKE_LOG"
[ -n "${FAKE_NPM_WORKS:-}" ] || { echo "npm ERR! network unreachable" >&2; exit 1; }
mkdir -p "$3/node_modules/.bin" && touch "$3/node_modules/.bin/s3rver" && chmod +x "$3/node_modules/.bin/s3rver"
"""


class ScriptTree(unittest.TestCase):
    """A temporary tree holding copies of the scripts and fakes of the programs they call."""

    def setUp(self):
        self.tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tree)
        os.makedirs(os.path.join(self.tree, "scripts"))
        self.bin = os.path.join(self.tree, "fake-bin")
        os.makedirs(self.bin)
        self.log = os.path.join(self.tree, "calls.log")
        open(self.log, "w").close()
        self.build_output = os.path.join(self.tree, "build-output.txt")
        with open(self.build_output, "w") as f:
            f.write(FAILING_BUILD)
        self.fake("cmake", FAKE_CMAKE)

    def fake(self, name, text, directory=None):
        path = os.path.join(directory or self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def copy_script(self, name):
        shutil.copy(os.path.join(ROOT, "scripts", name), os.path.join(self.tree, "scripts", name))

    def run_script(self, name, env=None, args=()):
        base = {k: v for k, v in os.environ.items() if k not in ("WIRAXFSCK", "WIRAX_JOBS", "CI")}
        base.update(PATH=self.bin + os.pathsep + os.environ["PATH"], FAKE_LOG=self.log,
                    FAKE_BUILD_OUTPUT=self.build_output)
        base.update(env or {})
        done = subprocess.run(["bash", os.path.join(self.tree, "scripts", name), *args], env=base,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        with open(self.log) as f:
            calls = f.read().splitlines()
        return done, calls


class DemoBuildTest(ScriptTree):
    def setUp(self):
        super().setUp()
        self.copy_script("demo.sh")
        # The set-up is tested on its own below.
        self.fake("setup.sh", "#!/usr/bin/env bash\n", os.path.join(self.tree, "scripts"))

    def test_a_failed_build_shows_the_compiler_error_and_says_the_build_failed(self):
        done, calls = self.run_script("demo.sh")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        both = done.stdout + done.stderr
        self.assertIn("[1/2] Building CXX object", both)
        self.assertIn("main.cpp:3:5: error: 'undeclared' was not declared in this scope", both)
        self.assertIn("demo: the build failed", done.stderr)
        self.assertNotIn("$ wiraxfsck", both)
        self.assertEqual(len([c for c in calls if c.startswith("cmake --build")]), 1, calls)

    def test_the_job_count_comes_from_wirax_jobs(self):
        cases = [
            ({"WIRAX_JOBS": "3"}, "-j 3"),
            ({}, "-j %d" % len(os.sched_getaffinity(0))),
        ]
        for env, want in cases:
            with self.subTest(env=env):
                open(self.log, "w").close()
                done, calls = self.run_script("demo.sh", env)
                builds = [c for c in calls if c.startswith("cmake --build")]
                self.assertEqual(len(builds), 1, calls)
                self.assertTrue(builds[0].endswith(want), builds[0])
                self.assertIn("with %s jobs" % want[3:], done.stdout)

    def test_a_bad_job_count_is_refused_before_anything_runs(self):
        for jobs in ["0", "abc", "-2", "4x", ""]:
            with self.subTest(jobs=jobs):
                open(self.log, "w").close()
                done, calls = self.run_script("demo.sh", {"WIRAX_JOBS": jobs})
                if jobs == "":
                    # Empty is the same as unset: the default applies.
                    self.assertEqual(len([c for c in calls if c.startswith("cmake --build")]), 1, calls)
                    continue
                self.assertEqual(done.returncode, 1)
                self.assertIn("WIRAX_JOBS must be a whole number of at least 1, not '%s'" % jobs, done.stderr)
                self.assertEqual(calls, [])


class TestScriptJobsTest(ScriptTree):
    def setUp(self):
        super().setUp()
        self.copy_script("test.sh")
        scripts = os.path.join(self.tree, "scripts")
        self.fake("setup.sh", "#!/usr/bin/env bash\n", scripts)
        self.fake("check-format.sh", "#!/usr/bin/env bash\n", scripts)
        self.fake("check_library_edges.py", "", scripts)
        self.fake("ctest", FAKE_RECORDER)
        os.makedirs(os.path.join(self.tree, "build"))

    def test_build_and_tests_take_the_job_count_from_wirax_jobs(self):
        nproc = len(os.sched_getaffinity(0))
        cases = [({"WIRAX_JOBS": "2"}, 2), ({}, nproc)]
        for env, jobs in cases:
            with self.subTest(env=env):
                open(self.log, "w").close()
                done, calls = self.run_script("test.sh", dict(env, FAKE_BUILD_EXIT="0"), ["-R", "Foo"])
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertIn("cmake --build build -j %d" % jobs, calls)
                self.assertIn("ctest --output-on-failure -j %d -R Foo" % jobs, calls)

    def test_a_bad_job_count_is_refused_before_anything_runs(self):
        done, calls = self.run_script("test.sh", {"WIRAX_JOBS": "many"})
        self.assertEqual(done.returncode, 1)
        self.assertIn("WIRAX_JOBS must be a whole number of at least 1, not 'many'", done.stderr)
        self.assertEqual(calls, [])


class ClangCheckTest(ScriptTree):
    """The clang check builds each fuzz target (they link every library) and the tool (its main.cpp
    is in no library), and fails with the build."""

    def setUp(self):
        super().setUp()
        self.copy_script("clang-check.sh")
        os.makedirs(os.path.join(self.tree, "fuzz", "compat"))
        for name in ["url_fuzzer.cpp", "base64_fuzzer.cpp", "compat/expected", "CMakeLists.txt"]:
            open(os.path.join(self.tree, "fuzz", name), "w").close()

    def test_every_fuzz_target_is_built_and_a_failed_build_fails_it(self):
        for build_exit, want in [("0", 0), ("1", 1)]:
            with self.subTest(build_exit=build_exit):
                open(self.log, "w").close()
                done, calls = self.run_script("clang-check.sh", {"WIRAX_JOBS": "3", "FAKE_BUILD_EXIT": build_exit})
                self.assertEqual(done.returncode, want, done.stdout + done.stderr)
                self.assertIn("cmake --build build-clang -j 3 --target base64_fuzzer url_fuzzer wiraxfsck", calls)
                configure = [c for c in calls if c.startswith("cmake -S")]
                self.assertEqual(len(configure), 1, calls)
                self.assertIn("-DWIRAX_FUZZ=ON", configure[0])
                self.assertIn("-Werror=mismatched-tags -Werror=unknown-warning-option", configure[0])


class SetupTest(ScriptTree):
    def setUp(self):
        super().setUp()
        self.copy_script("setup.sh")
        self.fake("dpkg-query", FAKE_DPKG_QUERY)
        self.fake("npm", FAKE_NPM)
        self.s3rver = os.path.join(self.tree, "testing", "s3rver", "node_modules", ".bin", "s3rver")

    def test_what_it_says_about_s3rver(self):
        cases = [
            # (environment, s3rver already there, words on stdout, words on stderr, installed after)
            ({}, True, [], [], True),
            ({"FAKE_NPM_WORKS": "1"}, False, ["installing s3rver 3.7.1 with npm", "object-store tests"], [], True),
            ({}, False, ["installing s3rver"], ["s3rver could not be installed", "will be SKIPPED"], False),
            ({"CI": "1"}, False, ["installing s3rver"], ["s3rver could not be installed", "with CI set",
                                                         "will FAIL"], False),
        ]
        for env, present, out_words, err_words, installed in cases:
            with self.subTest(env=env, present=present):
                shutil.rmtree(os.path.join(self.tree, "testing"), ignore_errors=True)
                if present:
                    os.makedirs(os.path.dirname(self.s3rver))
                    self.fake("s3rver", "", os.path.dirname(self.s3rver))
                done, _ = self.run_script("setup.sh", env)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                if not out_words and not err_words:
                    self.assertEqual(done.stdout + done.stderr, "")
                for word in out_words:
                    self.assertIn(word, done.stdout)
                for word in err_words:
                    self.assertIn(word, done.stderr)
                self.assertEqual(os.path.exists(self.s3rver), installed)


if __name__ == "__main__":
    unittest.main()
