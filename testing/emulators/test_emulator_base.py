"""Self-test of the emulator base: the fault switchboard and the journal."""

import http.client
import json
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emulator_base  # noqa: E402


class SwitchboardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = emulator_base.EmulatorServer(("127.0.0.1", 0), emulator_base.Emulator())
        cls.port = cls.server.server_address[1]
        cls.thread = threading.Thread(target=cls.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        self.assertEqual(self.call("POST", "/__control/reset")[0], 200)

    def call(self, method, path, body=b"", headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            reply = conn.getresponse()
            return reply.status, reply.read()
        finally:
            conn.close()

    def fault(self, **rule):
        status, body = self.call("POST", "/__control/fault", json.dumps(rule).encode())
        self.assertEqual(status, 200, body)
        return json.loads(body)["id"]

    def test_status_fault_applies_to_the_next_n_matching_requests(self):
        self.fault(path="/x", status=503, body="busy", count=2)
        self.assertEqual(self.call("GET", "/other")[0], 200)
        self.assertEqual(self.call("GET", "/x"), (503, b"busy"))
        self.assertEqual(self.call("GET", "/x")[0], 503)
        self.assertEqual(self.call("GET", "/x")[0], 200)

    def test_matching_by_regex_method_and_header(self):
        self.fault(path_regex=r"^/bucket/.*\.delta", method="PUT", headers={"x-kvy-test": "1"}, status=500, count=-1)
        cases = [
            ("PUT", "/bucket/16386.delta/2", {"x-kvy-test": "1"}, 500),
            ("PUT", "/bucket/16386.delta/2", {"x-kvy-test": "2"}, 200),
            ("GET", "/bucket/16386.delta/2", {"x-kvy-test": "1"}, 200),
            ("PUT", "/bucket/16386", {"x-kvy-test": "1"}, 200),
            ("PUT", "/bucket/1.delta/0", {"x-kvy-test": "1"}, 500),
        ]
        for method, path, headers, expected in cases:
            with self.subTest(method=method, path=path, headers=headers):
                self.assertEqual(self.call(method, path, headers=headers)[0], expected)

    def test_drop_closes_the_connection_without_an_answer(self):
        self.fault(path="/drop", drop=True)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
            self.call("GET", "/drop")
        self.assertEqual(self.call("GET", "/drop")[0], 200)

    def test_raw_answer_is_sent_verbatim_then_the_connection_closes(self):
        self.fault(path="/raw", raw="HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort")
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("GET", "/raw")
        reply = conn.getresponse()
        self.assertEqual(reply.status, 200)
        with self.assertRaises(http.client.IncompleteRead):
            reply.read()
        conn.close()

    def test_reset_after_the_answer_and_before_it(self):
        self.fault(path="/after", status=200, body="ok", reset=True)
        status, body = self.call("GET", "/after")
        self.assertEqual((status, body), (200, b"ok"))
        self.fault(path="/before", drop=True, reset=True)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
            self.call("GET", "/before")

    def test_delay_only_rule_lets_the_request_through(self):
        self.fault(path="/slow", delay=0.3)
        start = time.monotonic()
        status, body = self.call("GET", "/slow")
        self.assertGreaterEqual(time.monotonic() - start, 0.3)
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body)["path"], "/slow")

    def test_bad_rules_are_refused(self):
        for rule in (b"[]", b"{\"status\": 42}", b"{\"raw\": 5}", b"{\"path_regex\": \"(\"}", b"not json"):
            with self.subTest(rule=rule):
                self.assertEqual(self.call("POST", "/__control/fault", rule)[0], 400)

    def test_journal_records_requests_but_not_control_calls(self):
        self.call("PUT", "/a", b"12345", {"x-kvy-hdfs-extend-field": "getFileInfo"})
        status, body = self.call("GET", "/__control/requests")
        journal = json.loads(body)
        self.assertEqual(status, 200)
        self.assertEqual(len(journal), 1)
        self.assertEqual(journal[0]["method"], "PUT")
        self.assertEqual(journal[0]["body_size"], 5)
        self.assertEqual(journal[0]["headers"]["x-kvy-hdfs-extend-field"], "getFileInfo")

    def test_chunked_request_body_is_read_whole(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("POST", "/chunked", body=iter([b"abc", b"defg"]), encode_chunked=True)
        reply = conn.getresponse()
        self.assertEqual(json.loads(reply.read())["body_size"], 7)
        conn.close()


if __name__ == "__main__":
    unittest.main()
