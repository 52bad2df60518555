"""The format check names exactly the tracked C++ files clang-format would change, and --fix formats them."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, 'scripts', 'check-format.sh')

FORMATTED = 'int x;\n'
UNFORMATTED = 'int  x;\n'
# Formatted, yet wider than the column limit: clang-format never breaks a raw string.
WIDE_LITERAL = 'const char* k =\n    R"(' + 'a' * 130 + ')";\n'
WIDE_LINE = 'core/Wide.cpp:2:%d' % len(WIDE_LITERAL.splitlines()[1])

FILES = {
    'core/Formatted.cpp': FORMATTED,
    'core/Unformatted.h': UNFORMATTED,
    'core/a name with spaces.cc': UNFORMATTED,
    'core/Other.hpp': UNFORMATTED,
    'core/Wide.cpp': WIDE_LITERAL,
    # Not C++ by name, vendored or installed: never looked at.
    'core/notes.txt': UNFORMATTED,
    'third_party/lib/Vendored.cpp': UNFORMATTED,
    'testing/node_modules/pkg/Addon.cc': UNFORMATTED,
}


class CheckFormatTest(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tree)
        os.makedirs(os.path.join(self.tree, 'scripts'))
        shutil.copy(SCRIPT, os.path.join(self.tree, 'scripts'))
        shutil.copy(os.path.join(ROOT, '.clang-format'), self.tree)
        for name, text in FILES.items():
            self.write(name, text)
        # Untracked files are not the project's.
        self.write('core/Untracked.cpp', UNFORMATTED)
        self.git('init', '-q')
        self.git('add', '--', '.clang-format', 'scripts', *FILES)

    def write(self, name, text):
        path = os.path.join(self.tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)

    def read(self, name):
        with open(os.path.join(self.tree, name)) as f:
            return f.read()

    def git(self, *args):
        subprocess.run(['git', *args], cwd=self.tree, check=True)

    def check(self, *args):
        return subprocess.run([os.path.join(self.tree, 'scripts', 'check-format.sh'), *args], cwd=self.tree,
                              capture_output=True, text=True, timeout=240)

    def test_lists_the_unformatted_tracked_files_and_fails(self):
        result = self.check()
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], 'check-format: 3 of 5 C++ files are not formatted '
                                   '(scripts/check-format.sh --fix formats them):')
        self.assertEqual(lines[1:4], ['core/Other.hpp', 'core/Unformatted.h', 'core/a name with spaces.cc'])
        self.assertEqual(lines[4:], [WIDE_LINE, 'check-format: 1 lines in 1 files are wider than 120 columns'])
        self.assertEqual(self.read('core/Unformatted.h'), UNFORMATTED)

    def test_fix_formats_them_and_the_check_then_passes(self):
        result = self.check('--fix')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('check-format: formatted 3 of 5 C++ files:', result.stdout)
        for name in ('core/Unformatted.h', 'core/a name with spaces.cc', 'core/Other.hpp'):
            self.assertEqual(self.read(name), FORMATTED, name)
        for name in ('third_party/lib/Vendored.cpp', 'testing/node_modules/pkg/Addon.cc', 'core/Untracked.cpp'):
            self.assertEqual(self.read(name), UNFORMATTED, name)
        self.assertEqual(result.stdout.splitlines()[-1], 'check-format: 1 lines in 1 files are wider than 120 columns')
        self.assertNotIn(WIDE_LINE, result.stdout)
        again = self.check('--fix', '--long-lines')
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(again.stdout.splitlines(), [
            'check-format: all 5 C++ files are formatted',
            WIDE_LINE,
            'check-format: 1 lines in 1 files are wider than 120 columns',
        ])
        self.write('core/Wide.cpp', FORMATTED)
        self.assertEqual(self.check().returncode, 0)

    def test_a_line_wider_than_the_limit_fails_the_check_and_is_named(self):
        self.write('core/Unformatted.h', FORMATTED)
        self.write('core/a name with spaces.cc', FORMATTED)
        self.write('core/Other.hpp', FORMATTED)
        # (text of core/Wide.cpp, exit status, the wide lines named)
        cases = {
            'a raw string too long': (WIDE_LITERAL, 1, [WIDE_LINE]),
            'a tab that reaches past the limit': ('int x;\n//\t' + 'b' * 113 + '\n', 1, ['core/Wide.cpp:2:121']),
            'a line just at the limit': ('// ' + 'c' * 117 + '\n', 0, []),
            'one column per character, not per byte': ('// ' + '\u00e9' * 117 + '\n', 0, []),
        }
        for name, (text, status, named) in cases.items():
            with self.subTest(name):
                self.write('core/Wide.cpp', text)
                result = self.check()
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(lines[0], 'check-format: all 5 C++ files are formatted')
                self.assertEqual(lines[1:-1], named)
                self.assertEqual(lines[-1], 'check-format: %d lines in %d files are wider than 120 columns' %
                                 (len(named), len(named)))

    def test_a_tracked_file_deleted_from_the_tree_is_skipped(self):
        os.remove(os.path.join(self.tree, 'core/Other.hpp'))
        result = self.check()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertNotIn('core/Other.hpp', result.stdout)
        self.assertIn('2 of 4 C++ files are not formatted', result.stdout)

    def test_a_configuration_clang_format_cannot_read_is_an_error_not_a_list(self):
        self.write('.clang-format', 'BasedOnStyle: Google\nColumnLimit: wide\n')
        result = self.check()
        self.assertEqual(result.returncode, 2)
        self.assertNotIn('core/', result.stdout)
        self.assertIn('cannot read .clang-format', result.stderr)

    def test_an_unknown_argument_is_refused(self):
        result = self.check('--fixx')
        self.assertEqual(result.returncode, 2)
        self.assertIn("unknown argument '--fixx'", result.stderr)
        self.assertEqual(self.read('core/Unformatted.h'), UNFORMATTED)


if __name__ == '__main__':
    unittest.main()
