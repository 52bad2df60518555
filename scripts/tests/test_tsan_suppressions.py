"""The thread checker's suppression file (scripts/tsan.supp) and the task group every task runs
in: a race in code run on a task is reported with the file in force, and a task's hand-off from
its spawner and back at wait() is not, nor is the regular-expression library's reuse of its
working memory between threads. Small programs are built with the checker against the task
scheduler and regular-expression libraries, the project's task group header and the base
layer's block functions, and run with the file.

Every source of the project spawns its tasks through the group, which is where the hand-off
is shown to the checker: no other file names tbb::task_group.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUPPRESSIONS = os.path.join(ROOT, "scripts", "tsan.supp")
RACE = "WARNING: ThreadSanitizer: data race"
REGEX_BLOCKS = os.path.join(ROOT, "wirax-base", "core", "WcomRegexMatchBlocks.cpp")

PROGRAM = r"""
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <boost/regex.hpp>

#include "wirax-cloud/core/WdcTaskGroup.h"

namespace {
int counter = 0;
}

int main(int argc, char** argv) {
    const std::string kind = argv[1];
    WdcTaskGroup group;
    if (kind == "thread-and-task") {
        // A plain thread and a task both change the counter, with no lock.
        std::thread other([] {
            for (int i = 0; i < 1000; ++i) ++counter;
        });
        group.run([] {
            for (int i = 0; i < 1000; ++i) ++counter;
        });
        group.wait();
        other.join();
    } else if (kind == "two-tasks") {
        // Two tasks of one group change the counter, with no lock, each on a thread of its
        // own: neither ends before both have begun (the flags order nothing).
        std::atomic<int> begun{0};
        for (int t = 0; t < 2; ++t) {
            group.run([&begun] {
                ++counter;
                begun.fetch_add(1, std::memory_order_relaxed);
                while (begun.load(std::memory_order_relaxed) < 2) {
                }
            });
        }
        group.wait();
    } else if (kind == "spawner-after-run") {
        // The spawner changes what it handed over after run(), while the task, on another
        // thread (the spawner waits for it to begin before it joins the group), reads it.
        std::atomic<bool> begun{false};
        group.run([&begun] {
            begun.store(true, std::memory_order_relaxed);
            std::printf("%d\n", counter);
        });
        ++counter;
        while (!begun.load(std::memory_order_relaxed)) {
        }
        group.wait();
    } else if (kind == "regex-in-turns") {
        // Two threads match in turn (the flag orders nothing): the second match works in
        // the block the first put back into the library's cache.
        static const boost::regex pattern("(.*?)\\.example\\.com");
        std::atomic<int> turn{0};
        auto match = [&turn](int mine) {
            while (turn.load(std::memory_order_relaxed) != mine) {
            }
            boost::smatch found;
            const std::string text = "region-" + std::to_string(mine) + ".example.com";
            std::printf("%d", boost::regex_match(text, found, pattern) ? 1 : 0);
            turn.store(mine + 1, std::memory_order_relaxed);
        };
        std::thread first(match, 0);
        std::thread second(match, 1);
        first.join();
        second.join();
    } else if (kind == "hand-off") {
        // What the spawner wrote before run() is the task's; what the tasks wrote is the
        // spawner's after wait(); tasks spawning tasks hand over the same way.
        std::vector<int> written(64);
        for (int t = 0; t < 64; ++t) {
            written[t] = t;
            group.run([&written, &group, t] {
                written[t] *= 2;
                if (t % 8 == 0) {
                    group.run([&written, t] { written[t] += 1; });
                }
            });
        }
        group.wait();
        long sum = 0;
        for (int value : written) sum += value;
        std::printf("%ld\n", sum);
    }
    return 0;
}
"""


def compiler():
    for name in ("g++-12", "g++"):
        path = shutil.which(name)
        if path:
            return path
    return None


class TaskRaces(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = tempfile.mkdtemp()
        source = os.path.join(cls.tree, "races.cpp")
        with open(source, "w") as out:
            out.write(PROGRAM)
        cls.program = os.path.join(cls.tree, "races")
        cxx = compiler()
        if cxx is None:
            raise AssertionError("no C++ compiler on PATH")
        # Every program of the project links the base layer, and with it the block functions
        # it gives the regular-expression library under the checker.
        subprocess.run([cxx, "-std=c++20", "-g", "-O1", "-fsanitize=thread", "-I", ROOT, source, REGEX_BLOCKS, "-o",
                        cls.program, "-ltbb", "-lboost_regex", "-pthread"], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree)

    def run_case(self, kind, suppressions=SUPPRESSIONS):
        env = dict(os.environ)
        env["TSAN_OPTIONS"] = "halt_on_error=1:suppressions=" + suppressions
        return subprocess.run([self.program, kind], env=env, capture_output=True, text=True, timeout=120)

    def test_races_in_code_run_on_a_task_are_reported_with_the_suppressions(self):
        for kind in ("thread-and-task", "two-tasks", "spawner-after-run"):
            with self.subTest(kind):
                done = self.run_case(kind)
                self.assertIn(RACE, done.stderr)
                self.assertNotEqual(done.returncode, 0)

    def test_what_is_handed_over_is_no_race(self):
        # (case, what it prints)
        cases = {
            "hand-off": str(sum(2 * t for t in range(64)) + 8),
            # The library's matcher reusing its working memory between threads.
            "regex-in-turns": "11",
        }
        for kind, printed in cases.items():
            with self.subTest(kind):
                done = self.run_case(kind)
                self.assertNotIn("ThreadSanitizer", done.stderr)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.strip(), printed)


class OneTaskGroup(unittest.TestCase):
    def test_no_source_spawns_tasks_past_the_group(self):
        named = []
        for folder, dirs, files in os.walk(ROOT):
            dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
            for name in files:
                if not name.endswith((".cpp", ".h", ".hpp", ".cc")):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, ROOT)
                # The group itself.
                if relative == "wirax-cloud/core/WdcTaskGroup.h":
                    continue
                with open(path, errors="replace") as text:
                    if re.search(r"\btbb::task_group\b", text.read()):
                        named.append(relative)
        self.assertEqual(named, [])


if __name__ == "__main__":
    unittest.main()
