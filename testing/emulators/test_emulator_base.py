"""Self-test of the emulator base: the fault switchboard and the journal."""

import http.client
import io
import json
import time
import unittest
from email.utils import formatdate

import emulator_base
from emulator_testing import EmulatorProcess, EmulatorTestCase, InProcessEmulator, exchange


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


class ReceivedHeadersTest(unittest.TestCase):
    """The indexed headers answer every lookup as the plain parsed message does, also after
    the message was changed."""

    BLOCKS = [
        b"Host: h\r\nRange: bytes=0-9\r\n\r\n",
        # the same name three times in different cases: get answers the first, items all
        b"X-Kvy-Meta-A: 1\r\nx-kvy-meta-a: 2\r\nX-KVY-META-A: 3\r\nContent-Type: text/plain\r\n\r\n",
        b"Empty:\r\nContent-Type: multipart/mixed; boundary=x\r\nAuthorization: KVY a:b\r\n\r\n",
        b"Content-Type: nonsense\r\nValue: \xe9t\xe9 latin-1\r\n\r\n",
        b"Folded: first\r\n second line\r\nOther: o\r\n\r\n",
        b"\r\n",
    ]
    NAMES = ["host", "HOST", "Range", "x-kvy-meta-a", "X-Kvy-Meta-A", "content-type", "Empty", "authorization",
             "value", "folded", "other", "missing"]

    @staticmethod
    def parsed(raw, cls):
        return http.client.parse_headers(io.BytesIO(raw), _class=cls)

    def assertSameLookups(self, fast, plain, context):
        for name in self.NAMES:
            with self.subTest(context=context, name=name):
                self.assertEqual(fast.get(name), plain.get(name))
                self.assertEqual(fast.get(name, "default"), plain.get(name, "default"))
                self.assertEqual(fast[name], plain[name])
                self.assertEqual(name in fast, name in plain)
        with self.subTest(context=context):
            self.assertEqual(fast.items(), plain.items())
            self.assertEqual(fast.get_content_type(), plain.get_content_type())

    def test_lookups_match_the_plain_message_before_and_after_each_change(self):
        changes = [
            ("set", lambda m: m.__setitem__("Range", "bytes=5-")),
            ("delete", lambda m: m.__delitem__("x-kvy-meta-a")),
            ("replace", lambda m: m.replace_header("content-type", "application/xml")),
            ("replace another", lambda m: m.replace_header("Host", "other")),
            ("default type", lambda m: m.set_default_type("message/rfc822")),
            ("raw", lambda m: m.set_raw("Content-Type", "text/html")),
            ("delete all", lambda m: [m.__delitem__(n) for n in list(m.keys())]),
        ]
        for raw in self.BLOCKS:
            fast = self.parsed(raw, emulator_base.ReceivedHeaders)
            plain = self.parsed(raw, http.client.HTTPMessage)
            self.assertSameLookups(fast, plain, (raw, "as parsed"))
            for name, change in changes:
                for message in (fast, plain):
                    try:
                        change(message)
                    except KeyError:  # replace_header of a name the block lacks
                        pass
                self.assertSameLookups(fast, plain, (raw, name))

    def test_a_value_the_policy_does_not_answer_as_text_is_looked_up_afresh(self):
        fast = emulator_base.ReceivedHeaders()
        plain = http.client.HTTPMessage()
        for message in (fast, plain):
            message.set_raw("X-Bytes", "caf\udce9")  # an undecodable byte, kept as a surrogate
            message.set_raw("Host", "h")
        self.assertIsNot(fast.get("x-bytes"), fast.get("x-bytes"))
        self.assertEqual(str(fast.get("x-bytes")), str(plain.get("x-bytes")))
        self.assertEqual(fast.get("host"), "h")
        self.assertIn("X-BYTES", fast)


class AnswerWritingTest(unittest.TestCase):
    """An answer leaves in one call with its head; every size arrives whole."""

    class FakeSocket:
        def __init__(self, most, limit):
            self.most, self.limit, self.sent, self.calls = most, limit, bytearray(), 0

        def sendmsg(self, pieces):
            self.calls += 1
            if self.calls > self.limit:
                raise AssertionError("more sends than the bytes need")
            left = self.most
            for piece in pieces:
                take = bytes(piece[:left])
                self.sent += take
                left -= len(take)
                if not left:
                    break
            return self.most - left

    def test_sendmsg_of_head_and_body_resumes_after_each_short_send(self):
        head, body = b"HTTP/1.1 200 OK\r\n\r\n", bytes(range(256)) * 40
        for most in (1, 7, len(head), len(head) + 1, 4096, 1 << 20):
            with self.subTest(most=most):
                calls = -(-(len(head) + len(body) - 3) // most)
                sock = self.FakeSocket(most, calls)
                emulator_base.send_all(sock, head, memoryview(body)[3:])
                self.assertEqual(bytes(sock.sent), head + body[3:])
                self.assertEqual(sock.calls, calls)

    def test_answers_of_every_size_arrive_whole_with_their_length(self):
        data = bytes(range(251)) * (5 * emulator_base.SMALL_BODY // 251)

        class Sized(emulator_base.Emulator):
            def handle(self, request):
                size = int(request.path.split("/")[2])
                body = memoryview(data)[1:size + 1] if request.path.startswith("/view/") else data[:size]
                return emulator_base.Response(200, body, {"X-Size": str(size)})

        sizes = (0, 1, emulator_base.SMALL_BODY - 1, emulator_base.SMALL_BODY, emulator_base.SMALL_BODY + 1,
                 4 * emulator_base.SMALL_BODY)
        with InProcessEmulator(Sized()) as server:
            conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            try:
                for kind in ("bytes", "view"):
                    for size in sizes:
                        for method in ("GET", "HEAD"):
                            with self.subTest(kind=kind, size=size, method=method):
                                # One kept connection: a stray or missing byte shows in the next answer.
                                conn.request(method, "/%s/%d" % (kind, size))
                                reply = conn.getresponse()
                                body = reply.read()
                                self.assertEqual(reply.status, 200)
                                self.assertEqual(reply.getheader("Content-Length"), str(size))
                                self.assertEqual(reply.getheader("X-Size"), str(size))
                                expected = data[1:size + 1] if kind == "view" else data[:size]
                                self.assertEqual(body, b"" if method == "HEAD" else expected)
            finally:
                conn.close()

    def test_the_date_of_an_answer_is_the_second_it_is_sent_in(self):
        times = (1000000000.2, 1000000000.9, 1000000001.0, 1000000001.5, 999999999.0)
        now = [0.0]
        real_time = emulator_base.time.time
        with InProcessEmulator(emulator_base.Emulator()) as server:
            answered = []
            emulator_base.time.time = lambda: now[0]
            try:
                for t in times:
                    now[0] = t
                    answered.append(exchange(server.port, "GET", "/x").headers["date"])
            finally:
                emulator_base.time.time = real_time
        self.assertEqual(answered, [formatdate(int(t), usegmt=True) for t in times])


if __name__ == "__main__":
    unittest.main()
