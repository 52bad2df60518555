"""Self-test of the emulator base: the fault switchboard and the journal."""

import email.policy
import http.client
import io
import json
import re
import socket
import time
import unittest
from email.utils import formatdate
from unittest import mock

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

    def test_lasting_faults_are_removed_together_and_the_journal_stays(self):
        self.fault(path="/x", status=503, count=-1)
        self.fault(path="/y", status=500, count=-1)
        self.assertEqual(self.call("GET", "/x").status, 503)
        self.assertEqual(self.call("DELETE", "/__control/fault").status, 200)
        self.assertEqual(self.call("GET", "/x").status, 200)
        self.assertEqual(self.call("GET", "/y").status, 200)
        self.assertEqual([entry["path"] for entry in self.journal()], ["/x", "/x", "/y"])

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

    def test_a_chunked_answer_carries_its_body_in_chunks_without_a_length(self):
        framed = self.call("GET", "/c")
        self.fault(path="/c", chunked=True)
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("GET", "/c")
        reply = conn.getresponse()
        self.assertEqual(reply.getheader("Transfer-Encoding"), "chunked")
        self.assertIsNone(reply.getheader("Content-Length"))
        self.assertEqual(reply.read(), framed.body)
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

    def test_each_kind_of_lookup_alone_sees_every_change(self):
        # Each kind of lookup is the first and only one after a change, so none of them can
        # lean on another to notice the change; values are compared with the names of their
        # types, as a policy may answer a subclass of str (a class made afresh per lookup).
        lookups = [
            ("get", lambda m: [(type(v).__name__, v) for v in (m.get(n) for n in self.NAMES)]),
            ("get with default", lambda m: [(type(v).__name__, v) for v in (m.get(n, "default") for n in self.NAMES)]),
            ("[]", lambda m: [(type(v).__name__, v) for v in (m[n] for n in self.NAMES)]),
            ("in", lambda m: [n in m for n in self.NAMES]),
            ("items", lambda m: [(n, type(v).__name__, v) for n, v in m.items()]),
            ("content type", lambda m: m.get_content_type()),
        ]
        changes = [
            ("set a new name", lambda m: m.__setitem__("Range", "bytes=5-")),
            ("set raw", lambda m: m.set_raw("X-Kvy-Meta-A", "4")),
            ("delete", lambda m: m.__delitem__("host")),
            # a new list of the same length
            ("delete and set again", lambda m: (m.__delitem__("host"), m.__setitem__("Host", "other"))),
            ("replace", lambda m: m.replace_header("Content-Type", "application/xml")),
            ("other policy", lambda m: setattr(m, "policy", email.policy.default)),
        ]
        for raw in self.BLOCKS:
            for name, change in changes:
                for kind, lookup in lookups:
                    fast = self.parsed(raw, emulator_base.ReceivedHeaders)
                    plain = self.parsed(raw, http.client.HTTPMessage)
                    lookup(fast)  # the index is built before the change
                    for message in (fast, plain):
                        try:
                            change(message)
                        except KeyError:  # replace_header of a name the block lacks
                            pass
                    with self.subTest(raw=raw, change=name, lookup=kind):
                        self.assertEqual(lookup(fast), lookup(plain))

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


class HeadParsingTest(unittest.TestCase):
    """Request heads are read into the same message, with the same errors, as the standard
    parser reads them, and the emulator answers every head as it does with that parser."""

    # Requests as the clients send them, which must not need the email parser.
    CLIENT_HEADS = [
        b"user-agent: GHX WiraxFS 6.14.0(coro_http;KVY-HDFS)\r\nx-kvy-range-behavior: standard\r\n"
        b"Range: bytes=130023424-134217727\r\nContent-Type: text/plain\r\nx-kvy-hdfs-block-token: cHctMTA3\r\n"
        b"X-Kvy-Date: 20261219T220820Z\r\nHost: 127.0.0.1:36739\r\nX-Kvy-Content-Sha256: UNSIGNED-PAYLOAD\r\n"
        b"Authorization: KVY4-HMAC-SHA256 Credential=test-ak/20261219/cn-test/kvy/tavlon_v4_request,"
        b"Signature=83507e76bd9c43f86930c35bf92d888936bab2de63b357457eee8f68acfc684c\r\nConnection: keep-alive\r\n\r\n",
        b"Host: 127.0.0.1:36739\r\nAuthorization: AWS4-HMAC-SHA256 Credential=test-ak/20261219/cn-test/s3/aws4_request, "
        b"SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature=00ff\r\nX-Amz-Date: 20261219T220815Z\r\n"
        b"Accept: */*\r\nx-amz-content-sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\r\n\r\n",
        b"Host: h\r\nContent-Length: 5\r\nContent-MD5: XUFAKrxLKna5cZ2REBfFkg==\r\nx-kvy-meta-owner: a b  \r\n"
        b"Date: Sat, 19 Dec 2026 22:08:15 GMT\r\nAuthorization: KVY test-ak:c2ln\r\n\r\n",
        b"\r\n",
    ]

    LONG = 65536  # the standard reader's longest line, its line end included
    ODD_HEADS = [
        ("LF line ends", b"Host: h\nX-A: 1\n\n"),
        ("mixed line ends", b"Host: h\r\nX-A: 1\n\r\n"),
        ("LF end after CRLF lines", b"Host: h\r\nX-A: 1\r\n\n"),
        ("repeated name", b"X-A: 1\r\nX-A: 2\r\nx-a: 3\r\n\r\n"),
        ("empty value", b"X-A:\r\nX-B: \r\n\r\n"),
        ("only blanks", b"X-A: \t \r\n\r\n"),
        ("no blank after colon", b"X-A:v\r\n\r\n"),
        ("tab after colon", b"X-A:\tv\r\n\r\n"),
        ("trailing blanks", b"X-A: v \t \r\nX-B: w\t\n\r\n"),
        ("tabs inside", b"X-A: a\tb\t\tc\r\n\r\n"),
        ("colon in value", b"X-A: a:b: c\r\n\r\n"),
        ("latin-1 value", b"X-A: \xe9t\xe9\r\n\r\n"),
        ("UTF-8 value", "X-A: caf\u00e9 \u2603\r\n\r\n".encode()),
        ("high bytes", b"X-A: \x80\x84\x85\x86\xa0\xff\r\n\r\n"),
        ("NEL alone", b"X-A: a\x85b\r\nX-B: c\r\n\r\n"),
        ("non-ASCII name", b"X-\xe9: v\r\nX-B: w\r\n\r\n"),
        ("folded with a blank", b"X-A: first\r\n second\r\nX-B: b\r\n\r\n"),
        ("folded with a tab", b"X-A: first\r\n\tsecond\r\n\r\n"),
        ("folded, LF", b"X-A: first\n  second\n\n"),
        ("blank line of blanks", b"X-A: a\r\n   \r\nX-B: b\r\n\r\n"),
        ("first line folded", b" X-A: a\r\nX-B: b\r\n\r\n"),
        ("missing colon", b"X-A: a\r\nno colon here\r\nX-B: b\r\n\r\n"),
        ("missing colon first", b"no colon\r\nX-B: b\r\n\r\n"),
        ("colon first", b": value\r\nX-B: b\r\n\r\n"),
        ("colon alone", b":\r\n\r\n"),
        ("blank before colon", b"X-A : a\r\nX-B: b\r\n\r\n"),
        ("tab before colon", b"X-A\t: a\r\n\r\n"),
        ("blank in name", b"X A: a\r\n\r\n"),
        ("visible non-token name", b"X(A): a\r\n{b}: c\r\nx\"y: z\r\nw@v/u: t\r\n\r\n"),
        ("bare CR in value", b"X-A: a\rb\r\nX-B: c\r\n\r\n"),
        ("bare CR before line end", b"X-A: a\r\r\n\r\n"),
        ("CR ends a line", b"X-A: a\rX-B: b\r\n\r\n"),
        ("NUL", b"X-A: a\x00b\r\n\r\n"),
        ("control bytes", b"X-A: \x01\x7f\r\nX-B: \x0b\x0c\x1c\x1d\x1e\r\n\r\n"),
        ("From line first", b"From someone Sat Dec 19\r\nX-A: a\r\n\r\n"),
        ("From line inside", b"X-A: a\r\nFrom someone\r\nX-B: b\r\n\r\n"),
        ("From header", b"From: a@b\r\n\r\n"),
        ("multipart", b"Content-Type: multipart/form-data; boundary=xyz\r\nContent-Length: 4\r\n\r\n"),
        ("multipart in capitals", b"content-type: MULTIPART/mixed\r\n\r\n"),
        ("message type", b"Content-Type: message/rfc822\r\n\r\n"),
        ("delivery status", b"Content-Type: message/delivery-status\r\n\r\n"),
        ("the words elsewhere", b"X-Note: a multipart message\r\nContent-Type: text/plain\r\n\r\n"),
        ("type without slash", b"Content-Type: multipart\r\n\r\n"),
        ("longest line", b"X-A: " + b"v" * (LONG - 7) + b"\r\n\r\n"),
        ("longest line, LF", b"X-A: " + b"v" * (LONG - 6) + b"\n\r\n"),
        ("line one too long", b"X-A: " + b"v" * (LONG - 6) + b"\r\n\r\n"),
        ("long line of another kind", b"X-A: a\r\n " + b"v" * (LONG - 2) + b"\r\n\r\n"),
        # Long lines that are not plain, each within the limit: a parse that backtracks through
        # them takes seconds per line.
        ("longest folded line", b"X-A: a\r\n " + b"v" * (LONG - 3) + b"\r\n\r\n"),
        ("longest line without colon", b"X-A: a\r\n" + b"v" * (LONG - 2) + b"\r\n\r\n"),
        ("longest name, blank before colon", b"v" * (LONG - 6) + b" : a\r\n\r\n"),
        ("blanks, then a control byte", b"X-A:" + b" " * (LONG - 7) + b"\x01\r\n\r\n"),
        ("value, then a control byte", b"X-A: " + b"v \t" * ((LONG - 8) // 3) + b"\x01\r\n\r\n"),
        ("longest line of colons", b"X-A: a\r\n" + b":" * (LONG - 2) + b"\r\n\r\n"),
        ("99 headers", b"".join(b"X-%d: %d\r\n" % (i, i) for i in range(99)) + b"\r\n"),
        ("100 headers", b"".join(b"X-%d: %d\r\n" % (i, i) for i in range(100)) + b"\r\n"),
        ("101 headers", b"".join(b"X-%d: %d\r\n" % (i, i) for i in range(101)) + b"\r\n"),
        ("100 lines, folded", b"X-0: a\r\n" + b" more\r\n" * 99 + b"\r\n"),
        ("ends without blank line", b"X-A: a\r\nX-B: b\r\n"),
        ("ends inside a line", b"X-A: a\r\nX-B: b"),
        ("nothing", b""),
    ]
    # What follows a head: its body, and what looks like more headers.
    AFTER = b"BODY\r\nX-After: 1\r\n\r\n"

    CACHES = {"_indexed", "_first", "_items", "_content_type"}

    def outcome(self, parse, raw):
        """What a parse of raw (and what follows it) gives: the error, or the message's whole
        state with what is left unread."""
        fp = io.BytesIO(raw + self.AFTER)
        try:
            message = parse(fp, emulator_base.ReceivedHeaders)
        except Exception as err:  # the error is the outcome compared
            return ("error", type(err), str(err), fp.tell())
        return ("message", self.state(message), fp.read())

    def state(self, message):
        state = {}
        for name, value in vars(message).items():
            if name in self.CACHES:
                continue
            if name == "defects":
                value = [(type(d), str(d)) for d in value]
            elif name == "_payload" and isinstance(value, list):
                value = [self.state(part) for part in value]
            state[name] = value
        state["type"] = type(message)
        state["items"] = message.items()
        state["content type"] = message.get_content_type()
        return state

    def test_every_head_reads_as_the_standard_parser_reads_it(self):
        standard = emulator_base._standard_parse_headers
        for name, raw in [("client", raw) for raw in self.CLIENT_HEADS] + self.ODD_HEADS:
            with self.subTest(name, raw=raw[:120]):
                fast, expected = self.outcome(emulator_base.read_head, raw), self.outcome(standard, raw)
                if fast != expected:
                    # Named part by part: a full diff of heads of 64 KiB takes difflib minutes.
                    self.fail(self.difference(fast, expected))

    @staticmethod
    def difference(fast, expected):
        if fast[0] != expected[0] or fast[0] == "error":
            return "read_head: %.300r, standard: %.300r" % (fast, expected)
        if fast[2] != expected[2]:
            return "left unread: %.300r, standard: %.300r" % (fast[2], expected[2])
        names = sorted(set(fast[1]) | set(expected[1]), key=str)
        return "; ".join("%s: %.300r, standard: %.300r" % (name, fast[1].get(name), expected[1].get(name))
                         for name in names if fast[1].get(name) != expected[1].get(name))

    def test_the_clients_heads_need_no_email_parser(self):
        with mock.patch.object(emulator_base, "_standard_parse_headers",
                               wraps=emulator_base._standard_parse_headers) as standard:
            for raw in self.CLIENT_HEADS:
                with self.subTest(raw=raw[:60]):
                    message = http.client.parse_headers(io.BytesIO(raw), _class=emulator_base.ReceivedHeaders)
                    self.assertEqual(len(message), raw.count(b"\r\n") - 1)
            self.assertEqual(standard.call_count, 0)
            # Any other message class is parsed by the standard parser, as before.
            http.client.parse_headers(io.BytesIO(self.CLIENT_HEADS[0]))
            self.assertEqual(standard.call_count, 1)

    # Whole requests, each on a connection of its own that the client ends after sending.
    REQUESTS = [
        ("plain", b"GET /a HTTP/1.1\r\nHost: h\r\nRange: bytes=0-9\r\n\r\n"),
        ("plain with body", b"PUT /a HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello"),
        ("LF only", b"GET /a HTTP/1.1\nHost: h\n\n"),
        ("two requests", b"GET /a HTTP/1.1\r\nX-A: 1\r\n\r\nGET /b HTTP/1.1\r\nX-A: 2\r\n\r\n"),
        ("folded", b"PUT /a HTTP/1.1\r\nX-A: 1\r\n  2\r\nContent-Length: 2\r\n\r\nok"),
        ("missing colon", b"PUT /a HTTP/1.1\r\nX-A: 1\r\nbad line\r\nContent-Length: 2\r\n\r\nok"),
        ("colon first", b"GET /a HTTP/1.1\r\n: v\r\nX-B: b\r\n\r\n"),
        ("blank before colon", b"GET /a HTTP/1.1\r\nHost : h\r\n\r\n"),
        ("bare CR", b"GET /a HTTP/1.1\r\nX-A: a\rX-B: b\r\n\r\n"),
        ("high bytes", b"GET /a HTTP/1.1\r\nX-A: \xe9\x85\xff\r\n\r\n"),
        ("multipart", b"POST /a HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 4\r\n"
                      b"\r\n--b\r"),
        ("line too long", b"GET /a HTTP/1.1\r\nX-A: " + b"v" * 70000 + b"\r\n\r\n"),
        ("100 headers", b"GET /a HTTP/1.1\r\n" + b"".join(b"X-%d: v\r\n" % i for i in range(100)) + b"\r\n"),
        ("99 headers", b"GET /a HTTP/1.1\r\n" + b"".join(b"X-%d: v\r\n" % i for i in range(99)) + b"\r\n"),
        ("expect continue", b"PUT /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nok"),
        ("connection close", b"GET /a HTTP/1.1\r\nConnection: close\r\n\r\nGET /b HTTP/1.1\r\n\r\n"),
        ("framed both ways", b"PUT /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\nok"),
        ("bad version", b"GET /a HTTP/1.x\r\nX-A: 1\r\n\r\n"),
        ("ends inside the head", b"GET /a HTTP/1.1\r\nX-A: 1\r\nX-B"),
    ]

    @staticmethod
    def answer(port, raw):
        with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
            sock.sendall(raw)
            sock.shutdown(socket.SHUT_WR)
            received = b""
            while True:
                data = sock.recv(65536)
                if not data:
                    break
                received += data
        return re.sub(rb"\r\nDate: [^\r]*", b"", received)

    def test_the_emulator_answers_every_head_as_with_the_standard_parser(self):
        with InProcessEmulator(emulator_base.Emulator()) as server:
            def served(raw):
                exchange(server.port, "POST", "/__control/reset")
                answer = self.answer(server.port, raw)
                return answer, json.loads(exchange(server.port, "GET", "/__control/requests").body)

            for name, raw in self.REQUESTS:
                with self.subTest(name):
                    fast = served(raw)
                    with mock.patch.object(http.client, "parse_headers", emulator_base._standard_parse_headers):
                        standard = served(raw)
                    self.assertEqual(fast, standard)
                    self.assertTrue(fast[0])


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

    @staticmethod
    def handler(version="HTTP/1.1", close=False):
        handler = emulator_base.EmulatorHandler.__new__(emulator_base.EmulatorHandler)
        handler.request_version, handler.requestline, handler.command = version, "GET / " + version, "GET"
        handler.close_connection = close
        handler.wfile = io.BytesIO()
        return handler

    def test_the_head_is_the_one_the_standard_calls_write(self):
        cases = [
            (200, {}),
            (206, {"Content-Range": "bytes 0-4/10", "Content-Length": "5", "x-kvy-request-id": "r"}),
            (404, {"Content-Type": "application/xml", "Content-Length": "0"}),
            (599, {"Content-Length": "0"}),  # a status without a reason phrase
            (200, {"Connection": "close"}),
            (200, {"connection": "CLOSE"}),
            (200, {"Connection": "Keep-Alive"}),
            (200, {"Connection": "upgrade"}),
            (200, {"X-A": "caf\xe9", "X-B": ""}),
            (200, {"X-A": "\u2603"}),  # not Latin-1: refused
        ]
        with mock.patch.object(emulator_base.time, "time", return_value=1000000000.5):
            for status, headers in cases:
                for close in (False, True):
                    with self.subTest(status=status, headers=headers, close=close):
                        standard, fast = self.handler(close=close), self.handler(close=close)
                        try:
                            standard.send_response(status)
                            for name, value in headers.items():
                                standard.send_header(name, value)
                            standard.end_headers()
                            expected = standard.wfile.getvalue()
                        except UnicodeEncodeError:
                            expected = UnicodeEncodeError
                        try:
                            head = fast._head(status, headers)
                        except UnicodeEncodeError:
                            head = UnicodeEncodeError
                        self.assertEqual(head, expected)
                        self.assertEqual(fast.close_connection, standard.close_connection)

    def test_a_head_left_waiting_goes_out_first_and_once(self):
        with mock.patch.object(emulator_base.time, "time", return_value=1000000000.5):
            standard, fast = self.handler(), self.handler()
            heads = []
            for _ in range(2):
                standard.send_response_only(100)
                standard.send_response(200)
                standard.end_headers()
                fast.send_response_only(100)
                heads.append(fast._head(200, {}))
            self.assertEqual(b"".join(heads), standard.wfile.getvalue())
            self.assertEqual(heads[0], heads[1])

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
