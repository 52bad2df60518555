"""Self-test of the block fixtures: the keys of each block layout, the checksum meta bodies
against the CRC-32C check value, and the objects as the store's listings show them."""

import json
import os
import struct
import subprocess
import sys
import unittest
import http.client

import block_fixtures

HERE = os.path.dirname(os.path.abspath(__file__))


class ChecksumMetaTest(unittest.TestCase):
    def test_crc32c_check_value(self):
        # The published check value of CRC-32C (Castagnoli) over "123456789".
        self.assertEqual(block_fixtures.crc32c(b"123456789"), 0xE3069283)
        self.assertEqual(block_fixtures.crc32c(b""), 0)

    def test_meta_body_has_the_header_and_one_sum_per_chunk(self):
        cases = [(0, 7), (1, 11), (512, 11), (513, 15), (1300, 19)]
        for size, length in cases:
            with self.subTest(size=size):
                body = block_fixtures.meta_body(size)
                self.assertEqual(len(body), length)
                self.assertEqual(body[:7], b"\x00\x01\x02\x00\x00\x02\x00")
        body = block_fixtures.meta_body(1300)
        sums = struct.unpack(">3I", body[7:])
        self.assertEqual(sums, (block_fixtures.crc32c(b"\0" * 512), block_fixtures.crc32c(b"\0" * 512),
                                block_fixtures.crc32c(b"\0" * 276)))


class BlockFixturesOnTheStoreTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc = subprocess.Popen([sys.executable, "-u", os.path.join(HERE, "object_store.py")],
                                    stdout=subprocess.PIPE, text=True)
        cls.port = int(cls.proc.stdout.readline().split()[1])

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        cls.proc.wait(10)
        cls.proc.stdout.close()

    def call(self, method, path, body=b""):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request(method, path, body)
        reply = conn.getresponse()
        data = reply.read()
        conn.close()
        return reply.status, data

    def test_each_layout_makes_its_keys_with_classes_and_restore_states(self):
        self.call("POST", "/__control/reset")
        spec = {"bucket": "blocks", "dataDir": "data", "blocks": [
            {"id": 1, "gs": 1001, "size": 1300, "storage_class": "Archive"},
            {"location": "loc/x", "id": 2, "gs": 7, "slices": [{"size": 10, "storage_class": "ColdArchive",
                                                                 "restore": "ongoing"}, {"size": 5}]},
            {"id": 3, "gs": 9, "size": 1, "slices": 2, "storage_class": "IA"},
        ], "deltas": [{"fileId": 16386, "generation": 4, "index": 1, "gs": 12, "size": 3,
                       "storage_class": "Archive", "restore": "restored"}]}
        status, body = self.call("POST", "/__control/blocks", json.dumps(spec).encode())
        self.assertEqual(status, 200, body)
        self.assertEqual(json.loads(body)["keys"], [
            "data/.tqrdata/1", "data/.tqrdata/1_1001.meta",
            "data/loc/x/2/0", "data/loc/x/2/0_7.meta", "data/loc/x/2/1", "data/loc/x/2/1_7.meta",
            "data/.tqrdata/3/0", "data/.tqrdata/3/0_9.meta", "data/.tqrdata/3/1", "data/.tqrdata/3/1_9.meta",
            "data/.tqrdata/16386.delta/4/1", "data/.tqrdata/16386.delta/4/1_12.meta"])
        state = json.loads(self.call("GET", "/__control/state")[1])
        objects = state["buckets"]["blocks"]
        self.assertEqual(objects["data/.tqrdata/1"]["size"], 1300)
        self.assertEqual(objects["data/.tqrdata/1"]["headers"], {"x-kvy-storage-class": "Archive"})
        self.assertEqual(objects["data/.tqrdata/1_1001.meta"]["size"], 19)
        self.assertEqual(objects["data/.tqrdata/1_1001.meta"]["headers"], {})
        self.assertEqual(objects["data/loc/x/2/1"]["headers"], {})
        self.assertEqual(objects["data/.tqrdata/3/1"]["headers"], {"x-kvy-storage-class": "IA"})
        restores = state["reads"]["restores"]
        self.assertEqual(restores["blocks/data/loc/x/2/0"]["restored"], False)
        self.assertEqual(restores["blocks/data/.tqrdata/16386.delta/4/1"]["restored"], True)
        self.assertEqual(len(restores), 2)

    def test_a_spec_without_bucket_is_refused(self):
        status, _ = self.call("POST", "/__control/blocks", b'{"blocks": []}')
        self.assertEqual(status, 400)


if __name__ == "__main__":
    unittest.main()
