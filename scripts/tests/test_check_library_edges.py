"""The library edge check finds every kind of edge it must refuse, on a small tree."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))

import check_library_edges  # noqa: E402

TABLE = """\
base:
common: base
cloud: common
backend: cloud
client: backend
common_tests: backend
"""

# A folder split the way the file-system common folder is: the backend part above the
# object-store client, the rest below it.
MANIFEST = """\
base|library|base||
backend|library|common|core/cloudbackend/,core/io/CloudBlock|cloud
common|library|common||base,OpenSSL::Crypto
common_tests|tests|common|tests/|backend,GTest::gtest
cloud|library|cloud||common
client|library|client||backend
"""

CLEAN_FILES = {
    'base/core/Base.h': '#pragma once\n#include <string>\n',
    'common/core/Status.h': '#include "base/core/Base.h"\n',
    'common/core/checksum/Crc.h': '#include "common/core/Status.h"\n',
    'common/core/io/LocalFile.h': '#include "common/core/checksum/Crc.h"\n',
    'common/core/io/CloudBlock.h': '#include "common/core/cloudbackend/Backend.h"\n#include "common/core/io/LocalFile.h"\n',
    'common/core/cloudbackend/Backend.h': '#include "cloud/core/ObjectStore.h"\n#include "common/core/checksum/Crc.h"\n',
    'common/tests/BackendTest.cpp': '#include "common/core/cloudbackend/Backend.h"\n#include <gtest/gtest.h>\n',
    'cloud/core/ObjectStore.h': '#include "common/core/Status.h"\n',
    'client/core/Client.cpp': '#include "common/core/io/CloudBlock.h"\n#include "base/core/Base.h"\n',
}


class LibraryEdgeCheckTest(unittest.TestCase):
    def run_check(self, files=None, manifest=MANIFEST, table=TABLE):
        tree = dict(CLEAN_FILES)
        tree.update(files or {})
        with tempfile.TemporaryDirectory() as root:
            for rel, text in tree.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w', encoding='utf-8') as f:
                    f.write(text)
            manifest_path = os.path.join(root, 'manifest.txt')
            table_path = os.path.join(root, 'table.txt')
            with open(manifest_path, 'w', encoding='utf-8') as f:
                f.write(manifest)
            with open(table_path, 'w', encoding='utf-8') as f:
                f.write(table)
            return check_library_edges.check(manifest_path, table_path, root)

    def test_clean_tree_passes(self):
        self.assertEqual(self.run_check(), [])

    def test_refused_edges(self):
        cases = [
            # (what, extra files, manifest, table, expected start of the one finding)
            ('lower library includes the backend part of its own folder',
             {'common/core/checksum/Crc.h': '#include "common/core/cloudbackend/Backend.h"\n'}, MANIFEST, TABLE,
             'forbidden edge: common -> backend (#include "common/core/cloudbackend/Backend.h" in '
             'common/core/checksum/Crc.h:1)'),
            ('file-name prefix split: a local stream includes the cloud block beside it',
             {'common/core/io/LocalFile.h': '#include "common/core/io/CloudBlock.h"\n'}, MANIFEST, TABLE,
             'forbidden edge: common -> backend'),
            ('object-store client includes the backend above it',
             {'cloud/core/ObjectStore.h': '#include "common/core/cloudbackend/Backend.h"\n'}, MANIFEST, TABLE,
             'forbidden edge: cloud -> backend'),
            ('header spelled with angle brackets',
             {'base/core/Base.h': '#include <client/core/Client.h>\n'}, MANIFEST, TABLE,
             'forbidden edge: base -> client'),
            ('link upwards, making a cycle',
             {}, MANIFEST.replace('cloud|library|cloud||common', 'cloud|library|cloud||common,client'), TABLE,
             'forbidden link: cloud -> client'),
            ("a folder's tests include a library above the folder",
             {'common/tests/StatusTest.cpp': '#include "client/core/Client.h"\n'},
             MANIFEST, TABLE, 'forbidden edge: common_tests -> client'),
            ('a target the table does not know',
             {}, MANIFEST + 'extra|library|extra||base\n', TABLE, 'target extra is not in'),
            ('a cycle in the table itself',
             {}, MANIFEST, TABLE.replace('base:\n', 'base: client\n'), 'the allowed edges form a cycle'),
        ]
        for what, files, manifest, table, expected in cases:
            with self.subTest(what):
                problems = self.run_check(files, manifest, table)
                self.assertTrue(problems and problems[0].startswith(expected), problems)

    def test_used_without_linking(self):
        manifest = MANIFEST.replace('client|library|client||backend', 'client|library|client||base')
        problems = self.run_check({}, manifest, TABLE)
        self.assertEqual(len(problems), 1, problems)
        self.assertTrue(problems[0].startswith('client uses backend without linking it'), problems)

    def test_tests_of_a_folder_belong_to_its_tests_target(self):
        manifest = MANIFEST.replace('common_tests|tests|common|tests/|backend,GTest::gtest\n', '')
        table = TABLE.replace('common_tests: backend\n', '')
        # Without a tests target the test sources are not the library's: nothing is found.
        self.assertEqual(self.run_check({}, manifest, table), [])


if __name__ == '__main__':
    unittest.main()
