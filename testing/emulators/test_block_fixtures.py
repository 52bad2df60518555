"""Self-test of the block fixtures' checksum meta bodies against the CRC-32C check value;
the layouts on the store are checked in test_object_store.py."""

import struct
import unittest

import block_fixtures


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


if __name__ == "__main__":
    unittest.main()
