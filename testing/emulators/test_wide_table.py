"""Self-test of the wide-table service emulator and its wire codecs, against vectors written
out by hand here: CRC-8 check values, plain-buffer bytes, protobuf bytes and the string to
sign of a request, so the emulator and the client cannot agree on a shared mistake."""

import base64
import hashlib
import hmac
import http.client
import json
import socket
import struct
import time
import unittest
import uuid
from datetime import datetime, timezone

import wide_table
import wide_table_wire as wire
from emulator_testing import EmulatorTestCase, exchange

SECRET = "test-sk"


def bitwise_crc8(data):
    """CRC-8, polynomial 0x07, bit by bit (the codec uses a table)."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def date_text(seconds=None):
    moment = datetime.fromtimestamp(time.time() if seconds is None else seconds, timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def request_headers(action, body, key_id="test-ak", secret=SECRET, token="", date=None, trace=None):
    """The headers a client sends, signed by the rules written out here."""
    headers = {
        "x-qbx-accesskeyid": key_id,
        "x-qbx-apiversion": "2015-12-31",
        "x-qbx-contentmd5": base64.b64encode(hashlib.md5(body).digest()).decode(),
        "x-qbx-date": date or date_text(),
        "x-qbx-instancename": "inst",
        "x-qbx-sdk-traceid": trace or str(uuid.uuid4()),
    }
    if token:
        headers["x-qbx-ststoken"] = token
    text = "/%s\nPOST\n\n" % action + "".join("%s:%s\n" % (name, headers[name]) for name in sorted(headers))
    digest = hmac.new(secret.encode(), text.encode(), hashlib.sha1).digest()
    headers["x-qbx-signature"] = base64.b64encode(digest).decode()
    headers["UserAgent"] = headers["user-agent"] = "GHX WiraxFS"
    return headers


def binary_key(value):
    return wire.Row([(b"PK_FILE_IDENTIFIER", (wire.VT_BLOB, value))])


def lock_table(name="locks"):
    return {"table_meta": {"table_name": name, "primary_key": [{"name": "PK_FILE_IDENTIFIER", "type": 3}]},
            "reserved_throughput": {"capacity_unit": {"read": 0, "write": 0}},
            "table_options": {"time_to_live": -1, "max_versions": 100}}


def condition(existence, column_condition=None):
    cond = {"row_existence": existence}
    if column_condition is not None:
        cond["column_condition"] = column_condition
    return cond


def value_equals(column, value):
    single = {"comparator": 1, "column_name": column, "column_value": wire.value_payload((wire.VT_BLOB, value)),
              "filter_if_missing": True, "latest_version_only": True}
    return wire.encode("Filter", {"type": 1, "filter": wire.encode("SingleColumnValueFilter", single)})


class WireVectorsTest(unittest.TestCase):
    def test_crc8_check_values(self):
        for text, expected in ((b"123456789", 0xF4), (b"abc", 0x5F), (b"", 0x00)):
            with self.subTest(text=text):
                self.assertEqual(wire.crc8(0, text), expected)
                self.assertEqual(bitwise_crc8(text), expected)
        for byte in range(256):
            self.assertEqual(wire.crc8(0, bytes([byte])), bitwise_crc8(bytes([byte])))

    def test_plain_buffer_rows_match_hand_written_bytes(self):
        self.assertEqual(wire.write_row(wire.Row()).hex(" "), "75 00 00 00 01 09 00")
        # Primary key "k" = blob "v", column "c" = integer 5 at timestamp 7.
        name_k = b"\x04\x01\x00\x00\x00k"
        pk_value = b"\x05\x06\x00\x00\x00\x07\x01\x00\x00\x00v"
        pk_crc = bitwise_crc8(b"k" + b"\x07" + b"\x01\x00\x00\x00" + b"v")
        col_value = b"\x05\x09\x00\x00\x00\x00" + struct.pack("<q", 5)
        col_crc = bitwise_crc8(b"c" + b"\x00" + struct.pack("<q", 5) + struct.pack("<q", 7))
        row_crc = bitwise_crc8(bytes([pk_crc, col_crc, 0]))
        expected = (b"\x75\x00\x00\x00\x01" + b"\x03" + name_k + pk_value + bytes([0x0a, pk_crc]) +
                    b"\x02\x03\x04\x01\x00\x00\x00c" + col_value + b"\x07" + struct.pack("<q", 7) +
                    bytes([0x0a, col_crc]) + bytes([0x09, row_crc]))
        row = wire.Row([(b"k", (wire.VT_BLOB, b"v"))], [wire.Cell(b"c", (wire.VT_INTEGER, 5), timestamp=7)])
        self.assertEqual(wire.write_row(row).hex(" "), expected.hex(" "))
        back = wire.read_row(expected)
        self.assertEqual(back.primary_key, [(b"k", (wire.VT_BLOB, b"v"))])
        self.assertEqual([(c.name, c.value, c.timestamp) for c in back.cells], [(b"c", (wire.VT_INTEGER, 5), 7)])
        # A delete change: no data section, the marker, and the row checksum folds 1.
        delete = wire.write_row(wire.Row([(b"k", (wire.VT_BLOB, b"v"))], delete=True))
        self.assertEqual(delete[-3:], bytes([0x08, 0x09, bitwise_crc8(bytes([pk_crc, 1]))]))
        self.assertTrue(wire.read_row(delete).delete)

    def test_update_cell_checksum_folds_timestamp_before_cell_type(self):
        name = b"\x03\x04\x01\x00\x00\x00c"
        stamp = struct.pack("<q", 9)
        client_order = bitwise_crc8(b"c" + stamp + b"\x03")
        wire_order = bitwise_crc8(b"c" + b"\x03" + stamp)
        self.assertNotEqual(client_order, wire_order)
        for crc, accepted in ((client_order, True), (wire_order, False)):
            cell = name + b"\x06\x03" + b"\x07" + stamp + bytes([0x0a, crc])
            row_crc = bitwise_crc8(bytes([crc, 0]))
            data = b"\x75\x00\x00\x00\x01\x02" + cell + bytes([0x09, row_crc])
            with self.subTest(accepted=accepted):
                if accepted:
                    self.assertEqual(wire.read_row(data).cells[0].op, wire.DELETE_ONE_VERSION)
                else:
                    with self.assertRaisesRegex(wire.WireError, "cell checksum"):
                        wire.read_row(data)

    def test_hostile_plain_buffers_are_refused(self):
        good = wire.write_row(binary_key(b"v"))
        cases = {
            "empty": b"",
            "header only": b"\x75\x00\x00\x00",
            "foreign header": b"\x76\x00\x00\x00\x01\x09\x00",
            "short header": b"\x75\x00",
            "cut in the row": good[:-3],
            "no row checksum": good[:-2],
            "bad row checksum": good[:-1] + bytes([good[-1] ^ 1]),
            "bad cell checksum": wire.write_row(binary_key(b"v"), corrupt="cell"),
            "negative name length": b"\x75\x00\x00\x00\x01\x03\x04\xff\xff\xff\xff",
            "name past the end": b"\x75\x00\x00\x00\x01\x03\x04\x10\x00\x00\x00ab",
            "blob past the end": (b"\x75\x00\x00\x00\x01\x03\x04\x01\x00\x00\x00k"
                                  b"\x05\x06\x00\x00\x00\x07\x09\x00\x00\x00v"),
            "row starts with a cell": b"\x75\x00\x00\x00\x03",
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(wire.WireError):
                    wire.read_row(data)
        self.assertEqual(wire.read_rows(b"\x75\x00\x00\x00"), [])

    def test_protobuf_bytes_and_proto2_rules(self):
        message = {"table_name": "t", "row": b"\x75\x00\x00\x00\x01\x09\x00", "condition": {"row_existence": 2}}
        data = bytes([0x0a, 1, ord("t"), 0x12, 7, 0x75, 0, 0, 0, 1, 9, 0, 0x1a, 2, 0x08, 2])
        self.assertEqual(wire.encode("PutRowRequest", message), data)
        self.assertEqual(wire.decode("PutRowRequest", data), message)
        location = {"location": "h", "repeat": 1}
        self.assertEqual(wire.encode("SplitLocation", location), b"\x0a\x01h\x10\x02")
        self.assertEqual(wire.decode("SplitLocation", b"\x0a\x01h\x10\x01")["repeat"], -1)
        self.assertEqual(wire.decode("TableOptions", b"\x08" + b"\xff" * 9 + b"\x01")["time_to_live"], -1)
        refused = {
            "required field missing": ("PutRowRequest", data[:3]),
            "undefined enum in a required field": ("Condition", b"\x08\x07"),
            "length past the end": ("PutRowRequest", b"\x0a\x05t"),
            "wrong wire type": ("PutRowRequest", b"\x08\x01" + data),
            "field number 0": ("ListTableResponse", b"\x02\x00"),
            "endless varint": ("CapacityUnit", b"\x08" + b"\xff" * 11),
        }
        for name, (kind, body) in refused.items():
            with self.subTest(name):
                with self.assertRaises(wire.WireError):
                    wire.decode(kind, body)
        self.assertEqual(wire.decode("ListTableRequest", b""), {})

    def test_string_to_sign_and_signature(self):
        headers = {"x-qbx-sdk-traceid": "00000000-0000-0000-0000-000000000001",
                   "x-qbx-date": "2024-05-01T12:34:56.000123Z",
                   "x-qbx-instancename": "inst", "x-qbx-contentmd5": "1B2M2Y8AsgTpgAmY7PhCfg==",
                   "x-qbx-apiversion": "2015-12-31", "x-qbx-accesskeyid": "id", "x-qbx-signature": "old",
                   "UserAgent": "GHX WiraxFS"}
        self.assertEqual(wide_table.string_to_sign("PutRow", headers),
                         "/PutRow\nPOST\n\nx-qbx-accesskeyid:id\nx-qbx-apiversion:2015-12-31\n"
                         "x-qbx-contentmd5:1B2M2Y8AsgTpgAmY7PhCfg==\nx-qbx-date:2024-05-01T12:34:56.000123Z\n"
                         "x-qbx-instancename:inst\nx-qbx-sdk-traceid:00000000-0000-0000-0000-000000000001\n")
        # HMAC-SHA1 check value of RFC 2202, test case 2.
        self.assertEqual(wide_table.sign("Jefe", "what do ya want for nothing?"), "7/zfauXrL6LSdBbV8YTfnCWafHk=")


class WideTableEmulatorTest(EmulatorTestCase):
    script = "wide_table.py"

    def send(self, action, message, **signing):
        body = wire.encode(action + "Request", message)
        return self.call("POST", "/" + action, body, request_headers(action, body, **signing))

    def ok(self, action, message, **signing):
        reply = self.send(action, message, **signing)
        self.assertEqual(reply.status, 200, reply.body)
        self.assertTrue(reply.headers.get("x-qbx-requestid"))
        self.assertEqual(reply.headers["x-qbx-contentmd5"], base64.b64encode(hashlib.md5(reply.body).digest()).decode())
        return wire.decode(action + "Response", reply.body)

    def error(self, action, message, status, code, **signing):
        reply = self.send(action, message, **signing)
        self.assertEqual(reply.status, status, reply.body)
        self.assertTrue(reply.headers.get("x-qbx-requestid"))
        self.assertEqual(reply.headers["x-qbx-contentmd5"], base64.b64encode(hashlib.md5(reply.body).digest()).decode())
        self.assertEqual(wire.decode("Error", reply.body)["code"], code)

    def put(self, key, value, existence=0, table="locks"):
        row = wire.Row(binary_key(key).primary_key, [wire.Cell(b"VALUE", (wire.VT_BLOB, value))])
        return self.send("PutRow", {"table_name": table, "row": wire.write_row(row), "condition": condition(existence)})

    def get(self, key, table="locks"):
        answer = self.ok("GetRow", {"table_name": table, "primary_key": wire.write_row(binary_key(key)),
                                    "max_versions": 1})
        return wire.read_row(answer["row"]) if answer["row"] else None

    def value_of(self, key):
        row = self.get(key)
        return None if row is None else row.cells[0].value[1]

    def setUp(self):
        super().setUp()
        self.ok("CreateTable", lock_table())

    def test_requests_are_checked_before_they_act(self):
        body = wire.encode("ListTableRequest", {})

        def tampered(change):
            headers = request_headers("ListTable", body)
            change(headers)
            return headers

        cases = [
            ("signed header changed after signing", tampered(lambda h: h.update({"x-qbx-instancename": "other"})), 403),
            ("signature of another action", request_headers("GetRow", body), 403),
            ("wrong secret", request_headers("ListTable", body, secret="nope"), 403),
            ("unknown key", request_headers("ListTable", body, key_id="nobody"), 403),
            ("token the key does not have", request_headers("ListTable", body, token="tok"), 403),
            ("stale date", request_headers("ListTable", body, date=date_text(time.time() - 3600)), 403),
            ("date without microseconds", tampered(lambda h: h.update({"x-qbx-date": "2024-05-01T12:34:56Z"})), 400),
            ("trace id not a UUID", request_headers("ListTable", body, trace="abc"), 400),
            ("no signature", tampered(lambda h: h.pop("x-qbx-signature")), 400),
            ("no user agent", tampered(lambda h: h.pop("UserAgent")), 400),
            ("no transport user agent", tampered(lambda h: h.pop("user-agent")), 400),
            ("wrong api version", tampered(lambda h: h.update({"x-qbx-apiversion": "2014-01-01"})), 400),
        ]
        for name, headers, status in cases:
            with self.subTest(name):
                reply = self.call("POST", "/ListTable", body, headers)
                self.assertEqual(reply.status, status, reply.body)
                self.assertTrue(reply.headers.get("x-qbx-requestid"))
        # The body's MD5 is signed; a body that does not match it is refused.
        put = wire.encode("PutRowRequest", {"table_name": "locks", "row": wire.write_row(binary_key(b"k")),
                                            "condition": condition(0)})
        other = wire.encode("PutRowRequest", {"table_name": "locks", "row": wire.write_row(binary_key(b"j")),
                                              "condition": condition(0)})
        reply = self.call("POST", "/PutRow", other, request_headers("PutRow", put))
        self.assertEqual((reply.status, wire.decode("Error", reply.body)["code"]), (400, "QBXContentMD5Mismatch"))
        self.assertEqual(self.state()["tables"]["locks"]["rows"], [])
        # Header names are matched without regard to case.
        headers = request_headers("ListTable", body)
        self.assertEqual(self.call("POST", "/ListTable", body, {k.upper(): v for k, v in headers.items()}).status, 200)
        # An unsigned header (the user agent) is not part of the signature.
        headers = request_headers("ListTable", body)
        self.assertNotIn("UserAgent", wide_table.string_to_sign("ListTable", headers))

    def test_security_token_keys(self):
        self.control("keys", {"sts-id": {"secret": "sts-secret", "token": "tok"}})
        signing = {"key_id": "sts-id", "secret": "sts-secret"}
        self.assertEqual(self.ok("ListTable", {}, token="tok", **signing), {"table_names": ["locks"]})
        self.error("ListTable", {}, 403, "QBXAuthFailed", **signing)
        self.error("ListTable", {}, 403, "QBXAuthFailed", token="other", **signing)

    def test_lock_table_rows(self):
        self.error("CreateTable", lock_table(), 409, "QBXObjectAlreadyExist")
        self.assertEqual(self.put(b"/a/b", b"owner-1", existence=2).status, 200)
        refused = self.put(b"/a/b", b"owner-2", existence=2)
        self.assertEqual((refused.status, wire.decode("Error", refused.body)["code"]), (403, "QBXConditionCheckFail"))
        self.assertEqual(self.value_of(b"/a/b"), b"owner-1")
        self.assertIsNone(self.get(b"/a/c"))
        self.assertEqual(self.put(b"/a/b", b"owner-3").status, 200)  # IGNORE overwrites
        self.assertEqual(self.value_of(b"/a/b"), b"owner-3")
        # A release conditional on the owner's value removes only its own row.
        delete = wire.write_row(wire.Row(binary_key(b"/a/b").primary_key, delete=True))
        self.error("DeleteRow", {"table_name": "locks", "primary_key": delete,
                                 "condition": condition(1, value_equals("VALUE", b"owner-1"))}, 403,
                   "QBXConditionCheckFail")
        answer = self.ok("DeleteRow", {"table_name": "locks", "primary_key": delete,
                                       "condition": condition(1, value_equals("VALUE", b"owner-3"))})
        self.assertIn("capacity_unit", answer["consumed"])
        self.assertIsNone(self.get(b"/a/b"))
        self.error("GetRow", {"table_name": "none", "primary_key": wire.write_row(binary_key(b"k"))}, 404,
                   "QBXObjectNotExist")
        wrong_type = wire.write_row(wire.Row([(b"PK_FILE_IDENTIFIER", (wire.VT_STRING, b"k"))]))
        self.error("GetRow", {"table_name": "locks", "primary_key": wrong_type}, 400, "QBXParameterInvalid")
        self.error("GetRow", {"table_name": "locks", "primary_key": wire.write_row(binary_key(b"k"), corrupt="row")},
                   400, "QBXParameterInvalid")

    def test_versions_updates_and_tables(self):
        key = binary_key(b"k").primary_key
        for stamp, value in ((10, b"a"), (30, b"c"), (20, b"b")):
            row = wire.Row(key, [wire.Cell(b"VALUE", (wire.VT_BLOB, value), timestamp=stamp)])
            self.ok("UpdateRow", {"table_name": "locks", "row_change": wire.write_row(row), "condition": condition(0)})
        answer = self.ok("GetRow", {"table_name": "locks", "primary_key": wire.write_row(binary_key(b"k")),
                                    "max_versions": 2})
        self.assertEqual([(c.timestamp, c.value[1]) for c in wire.read_row(answer["row"]).cells],
                         [(30, b"c"), (20, b"b")])
        answer = self.ok("GetRow", {"table_name": "locks", "primary_key": wire.write_row(binary_key(b"k")),
                                    "time_range": {"specific_time": 10}})
        self.assertEqual([c.value[1] for c in wire.read_row(answer["row"]).cells], [b"a"])
        # Delete one version (its timestamp folded before the cell type), then increment a counter.
        change = wire.Row(key, [wire.Cell(b"VALUE", op=wire.DELETE_ONE_VERSION, timestamp=30),
                                wire.Cell(b"n", (wire.VT_INTEGER, 5), op=wire.INCREMENT)])
        self.ok("UpdateRow", {"table_name": "locks", "row_change": wire.write_row(change), "condition": condition(1)})
        self.ok("UpdateRow", {"table_name": "locks", "row_change": wire.write_row(change), "condition": condition(1)})
        cells = {c.name: c.value[1] for c in self.get(b"k").cells}
        self.assertEqual(cells, {b"VALUE": b"b", b"n": 10})

        described = self.ok("DescribeTable", {"table_name": "locks"})
        self.assertEqual(described["table_options"]["time_to_live"], -1)
        self.assertEqual(described["table_options"]["max_versions"], 100)
        self.assertEqual(described["reserved_throughput_details"]["capacity_unit"], {"read": 0, "write": 0})
        self.ok("CreateIndex", {"main_table_name": "locks",
                                "index_meta": {"name": "i", "index_update_mode": 1, "index_type": 1}})
        self.ok("DropIndex", {"main_table_name": "locks", "index_name": "i"})
        self.error("DropIndex", {"main_table_name": "locks", "index_name": "i"}, 404, "QBXObjectNotExist")
        updated = self.ok("UpdateTable", {"table_name": "locks", "table_options": {"max_versions": 3}})
        self.assertEqual(updated["table_options"]["max_versions"], 3)
        self.ok("ComputeSplitPointsBySize", {"table_name": "locks", "split_size": 1})
        self.assertEqual(self.ok("DescribeTableSecret", {"table_name": "locks"})["table_meta_secret"]["model_type"], 3)
        self.ok("DeleteTable", {"table_name": "locks"})
        self.assertEqual(self.ok("ListTable", {}), {})
        self.error("DeleteTable", {"table_name": "locks"}, 404, "QBXObjectNotExist")

    def test_batches_answer_per_row(self):
        self.assertEqual(self.put(b"taken", b"x").status, 200)
        rows = [{"type": 1, "row_change": wire.write_row(wire.Row(binary_key(k).primary_key,
                                                                  [wire.Cell(b"VALUE", (wire.VT_BLOB, k))])),
                 "condition": condition(2)} for k in (b"a", b"taken", b"b")]
        answer = self.ok("BatchWriteRow", {"tables": [{"table_name": "locks", "rows": rows}]})
        results = answer["tables"][0]["rows"]
        self.assertEqual([r["is_ok"] for r in results], [True, False, True])
        self.assertEqual(results[1]["error"]["code"], "QBXConditionCheckFail")
        self.control("qbx_fault", {"kind": "row_error", "action": "BatchWriteRow", "row": 0, "code": "QBXServerBusy"})
        rows[0]["row_change"] = wire.write_row(wire.Row(binary_key(b"c").primary_key,
                                                        [wire.Cell(b"VALUE", (wire.VT_BLOB, b"c"))]))
        results = self.ok("BatchWriteRow", {"tables": [{"table_name": "locks", "rows": rows[:1]}]})["tables"][0]["rows"]
        self.assertEqual((results[0]["is_ok"], results[0]["error"]["code"]), (False, "QBXServerBusy"))
        self.assertIsNone(self.get(b"c"))

        keys = [wire.write_row(binary_key(k)) for k in (b"b", b"missing", b"a")]
        answer = self.ok("BatchGetRow", {"tables": [{"table_name": "locks", "primary_key": keys, "max_versions": 1},
                                                    {"table_name": "none", "primary_key": keys[:1]}]})
        got = answer["tables"][0]["rows"]
        self.assertEqual([r["is_ok"] for r in got], [True, True, True])
        self.assertEqual([wire.read_row(r["row"]).primary_key[0][1][1] if r["row"] else None for r in got],
                         [b"b", None, b"a"])
        self.assertEqual(answer["tables"][1]["rows"][0]["error"]["code"], "QBXObjectNotExist")
        # A checksum fault spoils the first row returned, not the absent one before it nor the rest.
        self.control("qbx_fault", {"kind": "bad_row_crc", "action": "BatchGetRow"})
        keys = [wire.write_row(binary_key(k)) for k in (b"missing", b"a", b"b")]
        got = self.ok("BatchGetRow", {"tables": [{"table_name": "locks", "primary_key": keys}]})["tables"][0]["rows"]
        self.assertEqual(got[0]["row"], b"")
        with self.assertRaisesRegex(wire.WireError, "row checksum"):
            wire.read_row(got[1]["row"])
        self.assertEqual(wire.read_row(got[2]["row"]).cells[0].value[1], b"b")

    def test_range_reads_page_with_next_start_key(self):
        for k in (b"d", b"a", b"c", b"b", b"e"):
            self.assertEqual(self.put(k, k).status, 200)
        self.control("config", {"range_page": 2})
        inf_min = wire.write_row(wire.Row([(b"PK_FILE_IDENTIFIER", (wire.VT_INF_MIN, None))]))
        inf_max = wire.write_row(wire.Row([(b"PK_FILE_IDENTIFIER", (wire.VT_INF_MAX, None))]))
        for direction, start, end, expected in ((0, inf_min, inf_max, b"abcde"), (1, inf_max, inf_min, b"edcba"),
                                                (0, wire.write_row(binary_key(b"b")), wire.write_row(binary_key(b"d")),
                                                 b"bc")):
            with self.subTest(direction=direction, expected=expected):
                seen, pages = b"", 0
                while start is not None:
                    answer = self.ok("GetRange", {"table_name": "locks", "direction": direction, "max_versions": 1,
                                                  "inclusive_start_primary_key": start,
                                                  "exclusive_end_primary_key": end})
                    pages += 1
                    seen += b"".join(r.primary_key[0][1][1] for r in
                                     (wire.read_rows(answer["rows"]) if answer["rows"] else []))
                    start = answer.get("next_start_primary_key")
                self.assertEqual(seen, expected)
                self.assertEqual(pages, -(-len(expected) // 2))

    def test_transactions(self):
        started = self.ok("StartLocalTransaction", {"table_name": "locks", "key": wire.write_row(binary_key(b"k"))})
        tid = started["transaction_id"]
        self.assertEqual(self.get(b"k"), None)
        self.ok("CommitTransaction", {"transaction_id": tid})
        self.error("AbortTransaction", {"transaction_id": tid}, 404, "QBXObjectNotExist")
        self.error("GetRow", {"table_name": "locks", "primary_key": wire.write_row(binary_key(b"k")),
                              "transaction_id": tid}, 400, "QBXParameterInvalid")

    def test_drop_before_and_after_applying_a_put(self):
        for kind, applied in (("drop_before", False), ("drop_after", True)):
            with self.subTest(kind):
                self.control("qbx_fault", {"kind": kind, "action": "PutRow"})
                with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
                    self.put(kind.encode(), b"v", existence=2)
                self.assertEqual(self.value_of(kind.encode()), b"v" if applied else None)

    def test_error_after_applying_a_put(self):
        self.control("qbx_fault", {"kind": "error_after", "action": "PutRow", "status": 503})
        answer = self.put(b"applied", b"v", existence=2)
        self.assertEqual(answer.status, 503)
        self.assertEqual(self.value_of(b"applied"), b"v")
        self.assertEqual(self.put(b"applied", b"w", existence=2).status, 403)  # the fault was used once

    def test_late_answer_lands_after_the_write(self):
        self.control("qbx_fault", {"kind": "late", "action": "PutRow", "seconds": 1.5})
        row = wire.Row(binary_key(b"late").primary_key, [wire.Cell(b"VALUE", (wire.VT_BLOB, b"v"))])
        body = wire.encode("PutRowRequest", {"table_name": "locks", "condition": condition(2),
                                             "row": wire.write_row(row)})
        started = time.monotonic()
        with self.assertRaises((socket.timeout, TimeoutError)):
            exchange(self.port, "POST", "/PutRow", body, request_headers("PutRow", body), timeout=0.5)
        self.assertEqual(self.value_of(b"late"), b"v")  # applied while the answer waits
        time.sleep(max(0.0, 1.6 - (time.monotonic() - started)))

    def test_answer_faults(self):
        self.assertEqual(self.put(b"k", b"v").status, 200)
        get = {"table_name": "locks", "primary_key": wire.write_row(binary_key(b"k")), "max_versions": 1}

        self.control("qbx_fault", {"kind": "no_request_id", "action": "GetRow", "status": 502})
        reply = self.send("GetRow", get)
        self.assertEqual(reply.status, 502)
        self.assertNotIn("x-qbx-requestid", reply.headers)

        self.control("qbx_fault", {"kind": "error", "code": "QBXServerBusy", "count": 2})
        for _ in range(2):
            self.error("GetRow", get, 503, "QBXServerBusy")
        self.ok("GetRow", get)

        self.control("qbx_fault", {"kind": "wrong_md5", "action": "GetRow"})
        reply = self.send("GetRow", get)
        self.assertEqual(reply.status, 200)
        self.assertNotEqual(reply.headers["x-qbx-contentmd5"],
                            base64.b64encode(hashlib.md5(reply.body).digest()).decode())
        self.control("qbx_fault", {"kind": "missing_md5", "action": "GetRow"})
        self.assertNotIn("x-qbx-contentmd5", self.send("GetRow", get).headers)

        self.control("qbx_fault", {"kind": "truncated_body", "action": "GetRow"})
        with self.assertRaises(http.client.IncompleteRead):
            self.send("GetRow", get)

        for kind, message in (("bad_row_crc", "row checksum"), ("bad_cell_crc", "cell checksum")):
            with self.subTest(kind):
                self.control("qbx_fault", {"kind": kind, "action": "GetRow"})
                answer = self.ok("GetRow", get)
                with self.assertRaisesRegex(wire.WireError, message):
                    wire.read_row(answer["row"])
                self.assertEqual(wire.read_row(self.ok("GetRow", get)["row"]).cells[0].value[1], b"v")

    def test_control_refuses_unknown_faults(self):
        for spec in ({"kind": "melt"}, {"kind": "late", "action": "Nope"}):
            with self.subTest(spec=spec):
                reply = exchange(self.port, "POST", "/__control/qbx_fault", json.dumps(spec))
                self.assertEqual(reply.status, 400)


if __name__ == "__main__":
    unittest.main()
