"""Self-test of the emulator base: the fault switchboard and the journal."""

import http.client
import json
import time
import unittest

import emulator_base
from emulator_testing import EmulatorProcess, EmulatorTestCase, exchange


class SwitchboardTest(EmulatorTestCase):
    service = emulator_base.Emulator

    def test_status_fault_applies_to_the_next_n_matching_requests(self):
        self.fault(path="/x", status=503, body="busy", count=2)
        self.assertEqual(self.call("GET", "/other").status, 200)
        busy = self.call("GET", "/x")
        self.assertEqual((busy.status, busy.body), (503, b"busy"))
        self.assertEqual(self.call("GET", "/x").status, 503)
        self.assertEqual(self.call("GET", "/x").status, 200)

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
                self.assertEqual(self.call(method, path, headers=headers).status, expected)

    def test_drop_closes_the_connection_without_an_answer(self):
        self.fault(path="/drop", drop=True)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
            self.call("GET", "/drop")
        self.assertEqual(self.call("GET", "/drop").status, 200)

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
        status, _, body = self.call("GET", "/after")
        self.assertEqual((status, body), (200, b"ok"))
        self.fault(path="/before", drop=True, reset=True)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
            self.call("GET", "/before")

    def test_delay_only_rule_lets_the_request_through(self):
        self.fault(path="/slow", delay=0.3)
        start = time.monotonic()
        status, _, body = self.call("GET", "/slow")
        self.assertGreaterEqual(time.monotonic() - start, 0.3)
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body)["path"], "/slow")

    def test_bad_rules_are_refused(self):
        for rule in (b"[]", b"{\"status\": 42}", b"{\"raw\": 5}", b"{\"path_regex\": \"(\"}", b"not json"):
            with self.subTest(rule=rule):
                self.assertEqual(self.call("POST", "/__control/fault", rule).status, 400)

    def test_journal_records_requests_but_not_control_calls(self):
        self.call("PUT", "/a", b"12345", {"x-kvy-hdfs-extend-field": "getFileInfo"})
        journal = self.journal()
        self.assertEqual(len(journal), 1)
        self.assertEqual(journal[0]["method"], "PUT")
        self.assertEqual(journal[0]["body_size"], 5)
        self.assertEqual(journal[0]["headers"]["x-kvy-hdfs-extend-field"], "getFileInfo")

    def test_journal_numbers_requests_and_keeps_counting_past_its_limit(self):
        limit = emulator_base.JOURNAL_LIMIT
        emulator_base.JOURNAL_LIMIT = 3
        try:
            for i in range(5):
                self.call("GET", "/n%d" % i)
        finally:
            emulator_base.JOURNAL_LIMIT = limit
        journal = self.journal()
        self.assertEqual([(e["seq"], e["path"]) for e in journal], [(2, "/n2"), (3, "/n3"), (4, "/n4")])
        self.call("POST", "/__control/reset")
        self.call("GET", "/again")
        self.assertEqual([e["seq"] for e in self.journal()], [0])

    def test_chunked_request_body_is_read_whole(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("POST", "/chunked", body=iter([b"abc", b"defg"]), encode_chunked=True)
        reply = conn.getresponse()
        self.assertEqual(json.loads(reply.read())["body_size"], 7)
        conn.close()


    def test_a_request_framed_both_ways_is_refused_unread(self):
        for length in ("7", "3"):
            conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
            conn.putrequest("PUT", "/both")
            conn.putheader("Content-Length", length)
            conn.putheader("Transfer-Encoding", "chunked")
            conn.endheaders(b"3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n")
            reply = conn.getresponse()
            self.assertEqual(reply.status, 400, length)
            reply.read()
            conn.close()
        self.assertEqual([e for e in self.journal() if e["path"] == "/both"], [])


class HarnessTest(unittest.TestCase):
    def test_a_script_that_reports_no_port_is_refused_and_stopped(self):
        with self.assertRaisesRegex(RuntimeError, "no_such_emulator.py did not report its port"):
            EmulatorProcess("no_such_emulator.py")

    def test_a_second_emulator_on_a_taken_port_is_refused(self):
        with EmulatorProcess("emulator_base.py") as first:
            self.assertEqual(exchange(first.port, "GET", "/x").status, 200)
            with self.assertRaisesRegex(RuntimeError, "BIND FAILED"):
                EmulatorProcess("emulator_base.py", ["--port", str(first.port)])

if __name__ == "__main__":
    unittest.main()
