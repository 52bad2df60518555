"""Self-test of the object store emulator: the parts a client test cannot reach.

S3 requests here are signed by botocore itself, so the emulator's verification is checked
against the signer it uses for checking.
"""

import base64
import hashlib
import hmac
import http.client
import json
import random
import socket
import threading
import time
import unittest
import uuid
from email.utils import formatdate

from botocore.auth import HmacV1Auth, S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

import emulator_base
import kvy_signatures
import object_reads
import object_store
from emulator_testing import EmulatorTestCase
from object_writes import CRC64



class ObjectStoreEmulatorTest(EmulatorTestCase):
    script = "object_store.py"

    def signed(self, method, path, body=b"", headers=None, scheme="v4", secret="test-sk", key_id="test-ak"):
        """Signs with botocore as an S3 client would and sends."""
        url = "http://127.0.0.1:%d%s" % (self.port, path)
        request = AWSRequest(method=method, url=url, data=body, headers=dict(headers or {}))
        credentials = Credentials(key_id, secret)
        if scheme == "v4":
            request.headers["X-Amz-Content-SHA256"] = hashlib.sha256(body).hexdigest()
            S3SigV4Auth(credentials, "s3", "").add_auth(request)
        else:
            HmacV1Auth(credentials).add_auth(request)
        return self.call(method, path, body, dict(request.headers.items()))

    def code_of(self, body):
        text = body.decode()
        return text[text.index("<Code>") + 6:text.index("</Code>")]

    def test_botocore_signed_objects_round_trip_in_both_schemes(self):
        for scheme in ("v2", "v4"):
            with self.subTest(scheme=scheme):
                status, _, _ = self.signed("PUT", "/test-bucket/dir/a%20b", b"payload", scheme=scheme)
                self.assertEqual(status, 200)
                status, headers, body = self.signed("GET", "/test-bucket/dir/a%20b", scheme=scheme)
                self.assertEqual((status, body), (200, b"payload"))
                self.assertTrue(headers["x-amz-request-id"])
        _, _, state = self.call("GET", "/__control/state")
        self.assertEqual(json.loads(state)["buckets"]["test-bucket"]["dir/a b"]["size"], 7)

    def writes_state(self):
        return json.loads(self.call("GET", "/__control/state")[2])

    def test_seeded_objects_hold_the_given_bytes_or_zeros(self):
        body = bytes(range(256)) * 3
        spec = {"bucket": "seeded", "objects": [{"key": "k/with-body", "body_b64": base64.b64encode(body).decode()},
                                                {"key": "k/zeros", "size": 5}]}
        self.assertEqual(self.call("POST", "/__control/objects", json.dumps(spec).encode())[0], 200)
        for key, expected in (("k/with-body", body), ("k/zeros", b"\0" * 5)):
            status, headers, data = self.signed("GET", "/seeded/" + key)
            self.assertEqual(status, 200, key)
            self.assertEqual(data, expected, key)
            self.assertEqual(headers["etag"].strip('"'), hashlib.md5(expected).hexdigest(), key)

    def test_ranged_block_reads_need_the_namespaces_block_token_when_switched_on(self):
        spec = {"bucket": "blocks", "objects": [{"key": k, "size": 10} for k in
                                                ("data/.tqrdata/7", "data/.tqrdata/8/0", "data/.tqrdata/7_1001.meta",
                                                 "data/other/7")]}
        self.assertEqual(self.call("POST", "/__control/objects", json.dumps(spec).encode())[0], 200)
        switch = {"block_tokens": {"bucket": "blocks", "prefix": "data/.tqrdata/"}}
        self.assertEqual(self.call("POST", "/__control/config", json.dumps(switch).encode())[0], 200)
        token7 = base64.b64encode(b"pw-7").decode()
        token8 = base64.b64encode(b"pw-8").decode()
        cases = [  # key, headers, expected status
            ("data/.tqrdata/7", {"Range": "bytes=0-3"}, 403),
            ("data/.tqrdata/7", {"Range": "bytes=0-3", "x-kvy-hdfs-block-token": token8}, 403),
            ("data/.tqrdata/7", {"Range": "bytes=0-3", "x-kvy-hdfs-block-token": token7}, 206),
            ("data/.tqrdata/8/0", {"Range": "bytes=0-3"}, 403),
            ("data/.tqrdata/8/0", {"Range": "bytes=0-3", "x-kvy-hdfs-block-token": token8}, 206),
            ("data/.tqrdata/7", {}, 200),  # a whole-object read is not a block read
            ("data/.tqrdata/7_1001.meta", {"Range": "bytes=0-3"}, 206),
            ("data/other/7", {"Range": "bytes=0-3"}, 206),
        ]
        for key, headers, expected in cases:
            with self.subTest(key=key, headers=headers):
                self.assertEqual(self.signed("GET", "/blocks/" + key, headers=headers)[0], expected)
        self.assertEqual(self.call("POST", "/__control/config", b'{"block_tokens": null}')[0], 200)
        self.assertEqual(self.signed("GET", "/blocks/data/.tqrdata/7", headers={"Range": "bytes=0-3"})[0], 206)

    def test_conditional_put_refuses_an_existing_key(self):
        self.assertEqual(self.signed("PUT", "/test-bucket/k", b"one")[0], 200)
        status, _, body = self.signed("PUT", "/test-bucket/k", b"two", {"If-None-Match": "*"})
        self.assertEqual(status, 412)
        self.assertIn(b"PreconditionFailed", body)
        self.assertEqual(self.writes_state()["buckets"]["test-bucket"]["k"]["size"], 3)

    def test_another_writer_takes_the_key_just_before_its_next_write(self):
        self.assertEqual(self.signed("PUT", "/test-bucket/src", b"source")[0], 200)
        cases = [
            # (the write, its headers, status, the key's body afterwards)
            ("copy refusing a present key", {"x-amz-copy-source": "/test-bucket/src", "If-None-Match": "*"}, 412,
             b"theirs"),
            ("copy", {"x-amz-copy-source": "/test-bucket/src"}, 200, b"source"),
            ("plain put refusing a present key", {"If-None-Match": "*"}, 412, b"theirs"),
            ("plain put", {}, 200, b"mine"),
        ]
        for what, headers, status, left in cases:
            with self.subTest(what):
                self.assertEqual(self.call("POST", "/__control/reset").status, 200)
                self.assertEqual(self.signed("PUT", "/test-bucket/src", b"source")[0], 200)
                self.control("config", {"another_writer": {"bucket": "test-bucket", "key": "dst", "body": "theirs"}})
                # Reads, tag sets and other keys leave the switch waiting.
                self.assertEqual(self.signed("GET", "/test-bucket/dst")[0], 404)
                self.assertEqual(self.signed("PUT", "/test-bucket/other", b"x")[0], 200)
                body = b"" if "x-amz-copy-source" in headers else b"mine"
                got, _, answer = self.signed("PUT", "/test-bucket/dst", body, headers)
                self.assertEqual(got, status, answer)
                self.assertEqual(self.signed("GET", "/test-bucket/dst")[2], left)
                # Once only: the next write finds no other writer.
                self.assertEqual(self.signed("DELETE", "/test-bucket/dst")[0], 204)
                self.assertEqual(self.signed("PUT", "/test-bucket/dst", b"again", {"If-None-Match": "*"})[0], 200)
        # An append is a write of its key too: it finds the other writer's plain object there.
        self.assertEqual(self.call("POST", "/__control/reset").status, 200)
        self.control("config", {"another_writer": {"bucket": "test-bucket", "key": "log", "body": "theirs"}})
        status, _, answer = self.kvy_signed("POST", "/test-bucket/log?append&position=0", b"mine")
        self.assertEqual(status, 409, answer)
        self.assertIn(b"ObjectNotAppendable", answer)
        self.assertEqual(self.signed("GET", "/test-bucket/log")[2], b"theirs")

    def test_a_put_keeps_its_content_type(self):
        self.assertEqual(self.signed("PUT", "/test-bucket/typed", b"{}", {"Content-Type": "application/json"})[0], 200)
        status, headers, _ = self.signed("GET", "/test-bucket/typed")
        self.assertEqual((status, headers["content-type"]), (200, "application/json"))
        self.assertEqual(self.signed("HEAD", "/test-bucket/typed")[1]["content-type"], "application/json")
        self.assertEqual(self.writes_state()["buckets"]["test-bucket"]["typed"]["headers"]["Content-Type"],
                         "application/json")
        spec = {"bucket": "test-bucket", "objects": [{"key": "untyped", "size": 1}]}
        self.assertEqual(self.call("POST", "/__control/objects", json.dumps(spec).encode())[0], 200)
        self.assertEqual(self.signed("GET", "/test-bucket/untyped")[1]["content-type"], "application/octet-stream")

    def test_multipart_upload_assembles_parts_in_order_and_checks_them(self):
        status, _, body = self.signed("POST", "/test-bucket/big?uploads")
        self.assertEqual(status, 200)
        upload_id = body.decode().split("<UploadId>")[1].split("</UploadId>")[0]
        etags = []
        for number, data in ((1, b"a" * 10), (2, b"b" * 5)):
            path = "/test-bucket/big?partNumber=%d&uploadId=%s" % (number, upload_id)
            status, headers, _ = self.signed("PUT", path, data)
            self.assertEqual(status, 200)
            etags.append(headers["etag"])
        self.assertEqual(self.writes_state()["uploads"][upload_id]["parts"], [1, 2])
        out_of_order = ("<CompleteMultipartUpload><Part><PartNumber>2</PartNumber><ETag>%s</ETag></Part>"
                        "<Part><PartNumber>1</PartNumber><ETag>%s</ETag></Part></CompleteMultipartUpload>"
                        % (etags[1], etags[0])).encode()
        status, _, body = self.signed("POST", "/test-bucket/big?uploadId=" + upload_id, out_of_order)
        self.assertEqual(status, 400)
        self.assertIn(b"InvalidPartOrder", body)
        complete = ("<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>%s</ETag></Part>"
                    "<Part><PartNumber>2</PartNumber><ETag>%s</ETag></Part></CompleteMultipartUpload>"
                    % (etags[0], etags[1])).encode()
        status, _, body = self.signed("POST", "/test-bucket/big?uploadId=" + upload_id, complete)
        self.assertEqual(status, 200, body)
        self.assertIn(b"-2\"</ETag>", body)
        state = self.writes_state()
        self.assertEqual(state["buckets"]["test-bucket"]["big"]["size"], 15)
        self.assertEqual(state["types"]["test-bucket"]["big"], "Multipart")
        self.assertEqual(state["uploads"], {})
        status, _, body = self.signed("DELETE", "/test-bucket/big?uploadId=" + upload_id)
        self.assertEqual(status, 404)
        self.assertIn(b"NoSuchUpload", body)

    def test_a_dropped_answer_leaves_the_request_applied(self):
        self.fault(method="PUT", drop_answer=True)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
            self.signed("PUT", "/test-bucket/served", b"abc")
        self.assertEqual(self.writes_state()["buckets"]["test-bucket"]["served"]["size"], 3)
        self.assertEqual(self.signed("PUT", "/test-bucket/served", b"abcd")[0], 200)  # once only

    def test_a_rule_served_first_answers_in_place_of_the_request_it_applied(self):
        self.fault(method="PUT", serve_first=True, status=503)
        self.assertEqual(self.signed("PUT", "/test-bucket/erred", b"abc")[0], 503)
        self.assertEqual(self.writes_state()["buckets"]["test-bucket"]["erred"]["size"], 3)
        # A delay after serving: the object is there while its answer is still to come.
        self.fault(method="PUT", serve_first=True, delay=1.0)
        answers = []
        late = threading.Thread(target=lambda: answers.append(self.signed("PUT", "/test-bucket/late", b"abcd")[0]))
        late.start()
        deadline = time.monotonic() + 0.8
        while "late" not in self.writes_state()["buckets"]["test-bucket"] and time.monotonic() < deadline:
            time.sleep(0.02)
        stored = self.writes_state()["buckets"]["test-bucket"].get("late", {}).get("size")
        answered_meanwhile = bool(answers)
        late.join(10)
        self.assertEqual((stored, answered_meanwhile), (4, False))
        self.assertEqual(answers, [200])

    def test_multipart_object_keeps_the_multipart_etag(self):
        _, _, body = self.signed("POST", "/test-bucket/mp?uploads")
        upload_id = body.decode().split("<UploadId>")[1].split("</UploadId>")[0]
        parts = (b"x" * 7, b"y" * 3)
        for number, data in enumerate(parts, 1):
            self.signed("PUT", "/test-bucket/mp?partNumber=%d&uploadId=%s" % (number, upload_id), data)
        complete = "<CompleteMultipartUpload>%s</CompleteMultipartUpload>" % "".join(
            "<Part><PartNumber>%d</PartNumber><ETag>%s</ETag></Part>" % (n, hashlib.md5(d).hexdigest())
            for n, d in enumerate(parts, 1))
        status, _, _ = self.signed("POST", "/test-bucket/mp?uploadId=" + upload_id, complete.encode())
        self.assertEqual(status, 200)
        expected = hashlib.md5(b"".join(hashlib.md5(d).digest() for d in parts)).hexdigest() + "-2"
        status, headers, _ = self.signed("HEAD", "/test-bucket/mp")
        self.assertEqual((status, headers["etag"]), (200, '"%s"' % expected))
        stored = self.writes_state()["buckets"]["test-bucket"]["mp"]
        self.assertEqual(stored["md5"], hashlib.md5(b"".join(parts)).hexdigest())

    def test_a_head_answered_without_the_fields_a_rule_omits(self):
        self.assertEqual(self.signed("PUT", "/test-bucket/k", b"hello")[0], 200)
        cases = [
            # (the fields left out, in any case, and the fields the answer still carries)
            (["Content-Length"], {"etag": '"%s"' % hashlib.md5(b"hello").hexdigest()}),
            (["etag"], {"content-length": "5"}),
        ]
        for omitted, kept in cases:
            with self.subTest(omitted=omitted):
                self.fault(method="HEAD", path="/test-bucket/k", omit_headers=omitted, count=1)
                status, headers, _ = self.signed("HEAD", "/test-bucket/k")
                self.assertEqual(status, 200)
                for name in omitted:
                    self.assertNotIn(name.lower(), headers)
                for name, value in kept.items():
                    self.assertEqual(headers.get(name), value)
                # The rule is used up: the next HEAD carries every field.
                status, headers, _ = self.signed("HEAD", "/test-bucket/k")
                self.assertEqual((headers.get("content-length"), "etag" in headers), ("5", True))

    def test_an_answer_with_the_fields_a_rule_adds_or_the_etag_form_it_asks(self):
        self.assertEqual(self.signed("PUT", "/test-bucket/k", b"hello")[0], 200)
        md5 = hashlib.md5(b"hello").hexdigest()
        cases = [
            # (the rule's extra criteria, the ETag fields and the CRC-64 fields the HEAD answers)
            ({"add_headers": [["x-kvy-hash-crc64ecma", "1"]]}, ['"%s"' % md5], 2),
            ({"etag_form": "unquoted"}, [md5], 1),
            ({"etag_form": "upper"}, ['"%s"' % md5.upper()], 1),
        ]
        for extra, etags, crcs in cases:
            with self.subTest(extra=extra):
                self.fault(method="HEAD", path="/test-bucket/k", count=1, **extra)
                headers = self.kvy_headers("HEAD", "/test-bucket/k")
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
                try:
                    conn.request("HEAD", "/test-bucket/k", headers=headers)
                    reply = conn.getresponse()
                    reply.read()
                    fields = reply.getheaders()
                finally:
                    conn.close()
                self.assertEqual(reply.status, 200)
                self.assertEqual([v for n, v in fields if n.lower() == "etag"], etags)
                self.assertEqual(len([v for n, v in fields if n.lower() == "x-kvy-hash-crc64ecma"]), crcs)
                # The rule is used up: the next HEAD answers the quoted lower-case ETag once.
                status, headers, _ = self.signed("HEAD", "/test-bucket/k")
                self.assertEqual(headers.get("etag"), '"%s"' % md5)
        with self.assertRaises(ValueError):
            emulator_base.FaultRule(1, {"etag_form": "lower"})

    def test_another_writer_replaces_a_copys_source_once_the_copy_is_served(self):
        self.assertEqual(self.signed("PUT", "/test-bucket/src", b"original")[0], 200)
        self.control("config", {"source_replaced": {"bucket": "test-bucket", "key": "src", "body": "replaced"}})
        status, _, answer = self.signed("PUT", "/test-bucket/dst", b"", {"x-amz-copy-source": "/test-bucket/src"})
        self.assertEqual(status, 200, answer)
        self.assertEqual(self.signed("GET", "/test-bucket/dst")[2], b"original")
        self.assertEqual(self.signed("GET", "/test-bucket/src")[2], b"replaced")
        # Used up: the next copy takes the source as it is.
        self.assertEqual(self.signed("PUT", "/test-bucket/again", b"", {"x-amz-copy-source": "/test-bucket/src"})[0],
                         200)
        self.assertEqual(self.signed("GET", "/test-bucket/src")[2], b"replaced")

    def test_another_writer_stores_in_parts_or_appendable_when_asked(self):
        body = "0123456789AB"
        halves = (body[:6].encode(), body[6:].encode())
        in_parts = hashlib.md5(b"".join(hashlib.md5(half).digest() for half in halves)).hexdigest() + "-2"
        cases = [
            # (the switch's extra fields, the ETag a HEAD answers, the answer of an append at 0)
            ({}, '"%s"' % hashlib.md5(body.encode()).hexdigest(), b"ObjectNotAppendable"),
            ({"parts": 2}, '"%s"' % in_parts, b"ObjectNotAppendable"),
            ({"appendable": True}, '"%s"' % hashlib.md5(body.encode()).hexdigest(), b"PositionNotEqualToLength"),
        ]
        for extra, etag, refusal in cases:
            with self.subTest(extra=extra):
                self.assertEqual(self.call("POST", "/__control/reset").status, 200)
                race = {"bucket": "test-bucket", "key": "log", "body": body}
                race.update(extra)
                self.control("config", {"another_writer": race})
                status, _, answer = self.kvy_signed("POST", "/test-bucket/log?append&position=0", b"AB")
                self.assertEqual(status, 409, answer)
                self.assertIn(refusal, answer)
                status, headers, _ = self.kvy_signed("HEAD", "/test-bucket/log")
                self.assertEqual((status, headers["etag"], headers["content-length"]), (200, etag, "12"))
                self.assertEqual(headers["x-kvy-hash-crc64ecma"], str(CRC64(body.encode())))
                self.assertEqual(self.signed("GET", "/test-bucket/log")[2], body.encode())

    @staticmethod
    def kvy_headers(method, path):
        """The headers of a Kvy V1 signing (the sub-resources of the query are signed in their order)."""
        date = formatdate(usegmt=True)
        resource, _, query = path.partition("?")
        to_sign = "%s\n\n\n%s\n%s" % (method, date, resource)
        if query:
            to_sign += "?" + query
        signature = kvy_signatures.v1_signature("test-sk", to_sign)
        return {"Date": date, "Authorization": "KVY test-ak:" + signature}

    def kvy_signed(self, method, path, body=b""):
        return self.call(method, path, body, self.kvy_headers(method, path))

    def test_kvy_parts_sent_side_by_side_answer_their_own_digests(self):
        # Parts of different sizes and contents, all in flight at once: each answer carries the
        # MD5 and the CRC-64 of its own body, and the object is assembled from the right bodies.
        status, _, body = self.kvy_signed("POST", "/test-bucket/side?uploads")
        self.assertEqual(status, 200, body)
        upload_id = body.decode().split("<UploadId>")[1].split("</UploadId>")[0]
        parts = [bytes([n]) * (100000 + 7919 * n) for n in range(1, 9)]
        answers = {}

        def send(number):
            answers[number] = self.kvy_signed(
                "PUT", "/test-bucket/side?partNumber=%d&uploadId=%s" % (number, upload_id), parts[number - 1])

        threads = [threading.Thread(target=send, args=(n,)) for n in range(1, len(parts) + 1)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for number, data in enumerate(parts, 1):
            status, headers, body = answers[number]
            self.assertEqual(status, 200, body)
            self.assertEqual(headers["etag"], '"%s"' % hashlib.md5(data).hexdigest(), number)
            self.assertEqual(headers["x-kvy-hash-crc64ecma"], str(CRC64(data)), number)
        complete = "<CompleteMultipartUpload>%s</CompleteMultipartUpload>" % "".join(
            "<Part><PartNumber>%d</PartNumber><ETag>%s</ETag></Part>" % (n, hashlib.md5(d).hexdigest())
            for n, d in enumerate(parts, 1))
        status, headers, body = self.kvy_signed("POST", "/test-bucket/side?uploadId=" + upload_id, complete.encode())
        self.assertEqual(status, 200, body)
        self.assertEqual(headers["x-kvy-hash-crc64ecma"], str(CRC64(b"".join(parts))))
        self.assertEqual(self.kvy_signed("GET", "/test-bucket/side")[2], b"".join(parts))

    def test_a_refused_signature_is_answered_with_what_the_store_computed(self):
        self.call("POST", "/__control/keys", json.dumps({"tok": {"secret": "s", "token": "the-token"}}).encode())
        for scheme in ("v2", "v4"):
            with self.subTest(scheme=scheme):
                url = "http://127.0.0.1:%d/test-bucket/k" % self.port
                request = AWSRequest(method="GET", url=url, headers={"X-Amz-Security-Token": "the-token"})
                if scheme == "v4":
                    request.headers["X-Amz-Content-SHA256"] = hashlib.sha256(b"").hexdigest()
                    S3SigV4Auth(Credentials("tok", "wrong", "the-token"), "s3", "").add_auth(request)
                else:
                    HmacV1Auth(Credentials("tok", "wrong", "the-token")).add_auth(request)
                status, _, body = self.call("GET", "/test-bucket/k", b"", dict(request.headers.items()))
                text = body.decode()
                self.assertEqual((status, self.code_of(body)), (403, "SignatureDoesNotMatch"))
                for element in ("StringToSign", "StringToSignBytes", "SignatureProvided") + (
                        ("CanonicalRequest", "CanonicalRequestBytes") if scheme == "v4" else ()):
                    self.assertIn("<%s>" % element, text)
                self.assertIn("the-token", text)
                signature = request.headers["Authorization"].rpartition("Signature=" if scheme == "v4" else ":")[2]
                self.assertIn("<SignatureProvided>%s</SignatureProvided>" % signature, text)

    def test_signature_failures_are_refused_with_their_codes(self):
        cases = [
            ("wrong secret", dict(secret="other"), "SignatureDoesNotMatch"),
            ("unknown key", dict(key_id="nobody"), "InvalidAccessKeyId"),
        ]
        for scheme in ("v2", "v4"):
            for name, args, code in cases:
                with self.subTest(scheme=scheme, case=name):
                    status, _, body = self.signed("GET", "/test-bucket/k", scheme=scheme, **args)
                    self.assertEqual(status, 403)
                    self.assertEqual(self.code_of(body), code)
        status, headers, body = self.call("GET", "/test-bucket/k")
        self.assertEqual((status, self.code_of(body), headers["x-kvy-ec"]), (403, "AccessDenied", "AccessDenied"))

    def kvy_v4(self, method, path, secret="test-sk", scope=("cn-test", "kvy"), signed_for=None, stamp=None):
        """A Kvy V4 request whose Credential names `scope` (region, service), signed with the
        key chain of `signed_for` (secret, region, service), derived here by hand, dated
        `stamp` (default now)."""
        stamp = stamp or time.strftime("%Y%m%dT%H%M%SZ", time.gmtime())
        day = stamp[:8]
        key_secret, region, service = signed_for or (secret,) + tuple(scope)
        headers = {"X-Kvy-Date": stamp, "Host": "127.0.0.1:%d" % self.port}
        canonical = kvy_signatures.v4_canonical_request(method, path, [], headers.items())
        to_sign = "\n".join(["KVY4-HMAC-SHA256", stamp, "/".join([day, region, service, "tavlon_v4_request"]),
                             hashlib.sha256(canonical.encode()).hexdigest()])
        key = ("tavlon_v4" + key_secret).encode()
        for part in (day, region, service, "tavlon_v4_request"):
            key = hmac.new(key, part.encode(), hashlib.sha256).digest()
        signature = hmac.new(key, to_sign.encode(), hashlib.sha256).hexdigest()
        headers["Authorization"] = "KVY4-HMAC-SHA256 Credential=test-ak/%s/%s/%s/tavlon_v4_request,Signature=%s" % (
            day, scope[0], scope[1], signature)
        return self.call(method, path, b"", headers)

    def test_a_v4_request_is_checked_against_the_key_of_its_own_secret_and_scope(self):
        self.assertEqual(self.call("POST", "/__control/objects", json.dumps(
            {"bucket": "test-bucket", "objects": [{"key": "v4", "size": 3}]}).encode())[0], 200)
        # Each case first sends a request its key is right for, so that key is at hand, then
        # one that differs from it in a single part: what was derived for the first must not
        # answer for the second.
        first = ("test-sk", "cn-test", "kvy")
        cases = [
            ("another secret", dict(secret="other"), 403),
            ("signed for another region", dict(signed_for=first, scope=("cn-other", "kvy")), 403),
            ("signed for another service", dict(signed_for=first, scope=("cn-test", "kvz")), 403),
            ("another region, signed for it", dict(scope=("cn-other", "kvy")), 200),
            ("another service, signed for it", dict(scope=("cn-test", "kvz")), 200),
        ]
        for name, args, expected in cases:
            with self.subTest(case=name):
                self.assertEqual(self.kvy_v4("GET", "/test-bucket/v4")[0], 200)
                status, _, body = self.kvy_v4("GET", "/test-bucket/v4", **args)
                self.assertEqual(status, expected, body)
                if expected == 403:
                    self.assertEqual(self.code_of(body), "SignatureDoesNotMatch")

    def test_a_v4_date_is_checked_against_now_every_time_it_comes(self):
        hour_ago = time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(time.time() - 3600))
        for stamp, code in (("20261319T256161Z", "AccessDenied"), (hour_ago, "RequestTimeTooSkewed")):
            for attempt in (1, 2):
                with self.subTest(stamp=stamp, attempt=attempt):
                    status, _, body = self.kvy_v4("GET", "/test-bucket/k", stamp=stamp)
                    self.assertEqual((status, self.code_of(body)), (403, code))

    def test_a_rotated_secret_is_honoured_at_once(self):
        self.assertEqual(self.call("POST", "/__control/objects", json.dumps(
            {"bucket": "test-bucket", "objects": [{"key": "v4", "size": 3}]}).encode())[0], 200)
        for secret, stale in (("rotated", "test-sk"), ("test-sk", "rotated")):
            with self.subTest(secret=secret):
                self.assertEqual(self.kvy_v4("GET", "/test-bucket/v4", secret=stale)[0], 200)
                self.assertEqual(self.call("POST", "/__control/keys", json.dumps(
                    {"test-ak": {"secret": secret}}).encode())[0], 200)
                status, _, body = self.kvy_v4("GET", "/test-bucket/v4", secret=stale)
                self.assertEqual((status, self.code_of(body)), (403, "SignatureDoesNotMatch"))
                self.assertEqual(self.kvy_v4("GET", "/test-bucket/v4", secret=secret)[0], 200)

    def test_a_date_outside_the_skew_window_is_refused(self):
        url = "http://127.0.0.1:%d/test-bucket/k" % self.port
        request = AWSRequest(method="GET", url=url, headers={})
        auth = HmacV1Auth(Credentials("test-ak", "test-sk"))
        auth._get_date = lambda: formatdate(0, usegmt=True)  # 1970
        auth.add_auth(request)
        status, _, body = self.call("GET", "/test-bucket/k", b"", dict(request.headers.items()))
        self.assertEqual((status, self.code_of(body)), (403, "RequestTimeTooSkewed"))

    def test_content_md5_and_payload_hash_must_match_the_body(self):
        wrong = base64.b64encode(hashlib.md5(b"other").digest()).decode()
        status, _, body = self.signed("PUT", "/test-bucket/k", b"data", {"Content-MD5": wrong}, scheme="v2")
        self.assertEqual((status, self.code_of(body)), (400, "BadDigest"))
        right = base64.b64encode(hashlib.md5(b"data").digest()).decode()
        status, _, _ = self.signed("PUT", "/test-bucket/k", b"data", {"Content-MD5": right}, scheme="v2")
        self.assertEqual(status, 200)
        # The checked MD5 is kept and answered on HEAD.
        status, headers, _ = self.signed("HEAD", "/test-bucket/k", b"", {}, scheme="v2")
        self.assertEqual((status, headers.get("content-md5")), (200, right))

    def test_a_decoded_length_must_match_the_body(self):
        for claimed, expected in (("3", 400), ("4", 200)):
            status, _, body = self.signed("PUT", "/test-bucket/k", b"data", {"x-amz-decoded-content-length": claimed})
            self.assertEqual(status, expected, body)
            if expected == 400:
                self.assertEqual(self.code_of(body), "IncompleteBody")

    def test_expired_token_and_injected_errors(self):
        self.call("POST", "/__control/keys", json.dumps({"old": {"secret": "s", "token": "t", "token_expired": True}}))
        url = "http://127.0.0.1:%d/test-bucket/k" % self.port
        request = AWSRequest(method="GET", url=url, headers={"X-Amz-Security-Token": "t"})
        HmacV1Auth(Credentials("old", "s")).add_auth(request)
        status, _, body = self.call("GET", "/test-bucket/k", b"", dict(request.headers.items()))
        self.assertEqual((status, self.code_of(body)), (403, "SecurityTokenExpired"))

        self.call("POST", "/__control/error", json.dumps({"code": "InvalidObjectState", "count": 1, "method": "GET"}))
        status, headers, body = self.call("GET", "/test-bucket/k")
        self.assertEqual((status, self.code_of(body), headers["x-kvy-ec"]), (403, "InvalidObjectState",
                                                                            "InvalidObjectState"))
        self.assertEqual(base64.b64decode(headers["x-kvy-err"]).decode(), "injected InvalidObjectState")
        status, _, body = self.call("GET", "/test-bucket/k")
        self.assertEqual(self.code_of(body), "AccessDenied")  # the rule applied once

    def test_head_failure_has_no_body_but_the_code_in_headers(self):
        status, headers, body = self.call("HEAD", "/test-bucket/missing", b"", {"Authorization": "KVY x:y"})
        self.assertEqual((status, body), (403, b""))
        self.assertEqual(headers["x-kvy-ec"], "InvalidAccessKeyId")
        self.assertIn(b"does not exist", base64.b64decode(headers["x-kvy-err"]))

    def test_block_fixtures_make_the_keys_of_each_layout_with_classes_and_restore_states(self):
        spec = {"bucket": "blocks", "dataDir": "data", "blocks": [
            {"id": 1, "gs": 1001, "size": 1300, "storage_class": "Archive"},
            {"location": "loc/x", "id": 2, "gs": 7, "slices": [{"size": 10, "storage_class": "ColdArchive",
                                                                 "restore": "ongoing"}, {"size": 5}]},
            {"id": 3, "gs": 9, "size": 1, "slices": 2, "storage_class": "IA"},
        ], "deltas": [{"fileId": 16386, "generation": 4, "index": 1, "gs": 12, "size": 3,
                       "storage_class": "Archive", "restore": "restored"}]}
        status, _, body = self.call("POST", "/__control/blocks", json.dumps(spec).encode())
        self.assertEqual(status, 200, body)
        self.assertEqual(json.loads(body)["keys"], [
            "data/.tqrdata/1", "data/.tqrdata/1_1001.meta",
            "data/loc/x/2/0", "data/loc/x/2/0_7.meta", "data/loc/x/2/1", "data/loc/x/2/1_7.meta",
            "data/.tqrdata/3/0", "data/.tqrdata/3/0_9.meta", "data/.tqrdata/3/1", "data/.tqrdata/3/1_9.meta",
            "data/.tqrdata/16386.delta/4/1", "data/.tqrdata/16386.delta/4/1_12.meta"])
        state = json.loads(self.call("GET", "/__control/state")[2])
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

    def test_block_fixtures_without_bucket_are_refused(self):
        status, _, _ = self.call("POST", "/__control/blocks", b'{"blocks": []}')
        self.assertEqual(status, 400)

    def test_seeded_files_keep_their_body_and_modification_time_across_listing_pages(self):
        queue = "data/.tqrdata/.sysinfo/task-queue/HSM/"
        files = [{"key": queue + "t%04d_unarchiveCopy_errorManifest" % i, "body": "a|k%d|c|d\n" % i,
                  "mtime": 1700000000 + i} for i in range(1001)]
        files.append({"key": queue + "big", "body": "xy", "repeat": 3})
        self.assertEqual(self.call("POST", "/__control/files", json.dumps({"bucket": "tq", "files": files}))[0], 200)
        status, headers, body = self.signed("GET", "/tq/" + queue + "t0007_unarchiveCopy_errorManifest", scheme="v2")
        self.assertEqual((status, body), (200, b"a|k7|c|d\n"))
        self.assertEqual(headers["last-modified"], formatdate(1700000007, usegmt=True))
        self.assertEqual(self.signed("GET", "/tq/" + queue + "big", scheme="v2")[2], b"xyxyxy")
        # The CRC-64 and the modification time are the seeded body's, also when the key is
        # seeded again with other bytes or at another time (and back at an earlier one).
        for text, repeat, mtime in (("xy", 3, 1700000100), ("xyz", 2, 1700000200), ("xyz", 2, 1700000100)):
            again = {"bucket": "tq", "files": [{"key": queue + "big", "body": text, "repeat": repeat, "mtime": mtime}]}
            self.assertEqual(self.call("POST", "/__control/files", json.dumps(again))[0], 200)
            status, headers, _ = self.kvy_signed("HEAD", "/tq/" + queue + "big")
            self.assertEqual((status, headers["x-kvy-hash-crc64ecma"]), (200, str(CRC64((text * repeat).encode()))))
            self.assertEqual(headers["last-modified"], formatdate(mtime, usegmt=True))
            self.assertEqual(self.signed("GET", "/tq/" + queue + "big", scheme="v2")[1]["last-modified"],
                             formatdate(mtime, usegmt=True))
        status, _, first = self.signed("GET", "/tq?prefix=" + queue, scheme="v2")
        self.assertEqual(status, 200)
        self.assertEqual(first.count(b"<Key>"), 1000)
        self.assertIn(b"<IsTruncated>true</IsTruncated>", first)
        self.assertIn(b"<LastModified>2023-11-14T22:13:20.000Z</LastModified>", first)
        last = first.decode().split("<Key>")[-1].split("</Key>")[0]
        status, _, rest = self.signed("GET", "/tq?prefix=%s&marker=%s" % (queue, last), scheme="v2")
        self.assertEqual(rest.count(b"<Key>"), 2)
        self.assertIn(b"<IsTruncated>false</IsTruncated>", rest)
        bad = {"bucket": "tq", "files": [{"key": "k", "mtime": "yesterday"}]}
        self.assertEqual(self.call("POST", "/__control/files", json.dumps(bad))[0], 400)

    def test_a_copy_takes_the_tags_of_its_source_unless_told_to_replace_them(self):
        spec = {"bucket": "test-bucket", "objects": [{"key": "tagged", "size": 3, "tags": {"owner": "ops"}},
                                                     {"key": "plain", "size": 3},
                                                     {"key": "target", "size": 3, "tags": {"old": "1"}}]}
        self.assertEqual(self.call("POST", "/__control/objects", json.dumps(spec).encode())[0], 200)

        def tags():
            held = self.writes_state()["reads"]["tags"]
            return {name.split("/", 1)[1]: dict(pairs) for name, pairs in held.items()}

        self.assertEqual(tags(), {"tagged": {"owner": "ops"}, "target": {"old": "1"}})
        cases = [
            # (copy source, target, extra headers, the target's tags afterwards)
            ("tagged", "tagged", {"x-amz-storage-class": "STANDARD_IA"}, {"owner": "ops"}),
            ("plain", "target", {}, None),
            ("tagged", "target", {}, {"owner": "ops"}),
            ("tagged", "target", {"x-amz-tagging-directive": "REPLACE"}, None),
        ]
        for source, target, extra, want in cases:
            with self.subTest(source=source, target=target, extra=extra):
                headers = dict(extra, **{"x-amz-copy-source": "/test-bucket/" + source})
                status, _, body = self.signed("PUT", "/test-bucket/" + target, headers=headers)
                self.assertEqual(status, 200, body)
                self.assertEqual(tags().get(target), want)
                self.assertEqual(tags()["tagged"], {"owner": "ops"}, "the source keeps its own")

    def test_a_tag_set_keeps_empty_values_and_refuses_a_tag_without_its_value(self):
        self.assertEqual(self.signed("PUT", "/test-bucket/t", b"x")[0], 200)
        tagging = "/test-bucket/t?tagging"
        good = b"<Tagging><TagSet><Tag><Key>flag</Key><Value/></Tag><Tag><Key>k</Key><Value>v</Value></Tag></TagSet></Tagging>"
        status, _, body = self.kvy_signed("PUT", tagging, good)
        self.assertEqual(status, 200, body)
        status, _, body = self.kvy_signed("GET", tagging)
        self.assertEqual(status, 200, body)
        self.assertIn(b"<Tag><Key>flag</Key><Value></Value></Tag><Tag><Key>k</Key><Value>v</Value></Tag>", body)
        for broken in (b"<Tagging><TagSet><Tag><Key>flag</Key></Tag></TagSet></Tagging>",
                       b"<Tagging><TagSet><Tag><Value>v</Value></Tag></TagSet></Tagging>"):
            with self.subTest(broken):
                status, _, body = self.kvy_signed("PUT", tagging, broken)
                self.assertEqual(status, 400, body)
                self.assertIn(b"MalformedXML", body)
                self.assertIn(b"<Key>flag</Key><Value></Value>", self.kvy_signed("GET", tagging)[2], "unchanged")

    def test_a_copy_conditional_on_an_etag_and_a_restore_with_a_tier(self):
        spec = {"bucket": "test-bucket", "objects": [{"key": "src", "size": 3},
                                                     {"key": "cold", "size": 1, "storage_class": "GLACIER"}]}
        self.assertEqual(self.call("POST", "/__control/objects", json.dumps(spec).encode())[0], 200)
        etag = self.writes_state()["buckets"]["test-bucket"]["src"]["md5"]
        for condition, want in (('"%s"' % etag, 200), (etag, 200), ('"0123"', 412)):
            with self.subTest(condition=condition):
                headers = {"x-amz-copy-source": "/test-bucket/src", "x-amz-copy-source-if-match": condition,
                           "x-amz-metadata-directive": "REPLACE"}
                status, _, body = self.signed("PUT", "/test-bucket/src", headers=headers)
                self.assertEqual(status, want, body)
                if want != 200:
                    self.assertEqual(self.code_of(body), "PreconditionFailed")
        for body, want in ((b"<RestoreRequest><Days>2</Days><GlacierJobParameters><Tier>Fast</Tier>"
                            b"</GlacierJobParameters></RestoreRequest>", 400),
                           (b"<RestoreRequest><Days>x</Days></RestoreRequest>", 400),
                           (b"<RestoreRequest><Days>2</Days><GlacierJobParameters><Tier>Bulk</Tier>"
                            b"</GlacierJobParameters></RestoreRequest>", 202)):
            with self.subTest(body=body):
                status, _, answer = self.signed("POST", "/test-bucket/cold?restore", body)
                self.assertEqual(status, want, answer)
        restore = self.writes_state()["reads"]["restores"]["test-bucket/cold"]
        self.assertEqual((restore["days"], restore["tier"]), (2, "Bulk"))


    def test_a_self_copy_moves_the_class_but_not_out_of_an_unrestored_archive(self):
        spec = {"bucket": "test-bucket", "objects": [{"key": "cold", "size": 3, "storage_class": "GLACIER"},
                                                     {"key": "thawed", "size": 3, "storage_class": "GLACIER",
                                                      "restore": "restored"},
                                                     {"key": "warm", "size": 3}]}
        self.assertEqual(self.call("POST", "/__control/objects", json.dumps(spec).encode())[0], 200)
        cases = [
            # (key, target class, status, class a HEAD names afterwards)
            ("cold", "DEEP_ARCHIVE", 403, "GLACIER"),
            ("thawed", "DEEP_ARCHIVE", 200, "DEEP_ARCHIVE"),
            ("warm", "STANDARD_IA", 200, "STANDARD_IA"),
        ]
        for key, target, want, after in cases:
            with self.subTest(key=key):
                headers = {"x-amz-copy-source": "/test-bucket/" + key, "x-amz-storage-class": target}
                status, _, body = self.signed("PUT", "/test-bucket/" + key, headers=headers)
                self.assertEqual(status, want, body)
                if want != 200:
                    self.assertEqual(self.code_of(body), "InvalidObjectState")
                status, head, _ = self.signed("HEAD", "/test-bucket/" + key)
                self.assertEqual(status, 200)
                self.assertEqual(head.get("x-amz-storage-class"), after)
                self.assertNotIn("x-kvy-storage-class", head)

    def test_ranges_answer_their_bytes_or_the_whole_object_or_416(self):
        body = bytes(range(256)) * 4
        spec = {"bucket": "test-bucket", "objects": [{"key": "r", "body_b64": base64.b64encode(body).decode()},
                                                     {"key": "empty", "size": 0}]}
        self.assertEqual(self.call("POST", "/__control/objects", json.dumps(spec).encode())[0], 200)
        cases = [
            # (key, Range, status, body, Content-Range)
            ("r", "bytes=0-0", 206, body[:1], "bytes 0-0/1024"),
            ("r", "bytes=0-99", 206, body[:100], "bytes 0-99/1024"),
            ("r", "bytes=1023-1023", 206, body[1023:], "bytes 1023-1023/1024"),
            ("r", "bytes=1000-5000", 206, body[1000:], "bytes 1000-1023/1024"),
            ("r", "bytes=500-", 206, body[500:], "bytes 500-1023/1024"),
            ("r", "bytes=0-", 206, body, "bytes 0-1023/1024"),
            ("r", "bytes=1024-", 416, None, None),
            ("r", "bytes=1024-2000", 416, None, None),
            ("r", "bytes=5-4", 416, None, None),
            ("empty", "bytes=0-", 416, None, None),
            # The suffix form is not taken: like a range it cannot parse, it gets the whole object.
            ("r", "bytes=-10", 200, body, None),
            ("r", None, 200, body, None),
        ]
        for key, wanted, status, expected, content_range in cases:
            with self.subTest(key=key, range=wanted):
                got_status, headers, data = self.signed("GET", "/test-bucket/" + key,
                                                        headers={"Range": wanted} if wanted else None)
                self.assertEqual(got_status, status, data)
                if status == 416:
                    self.assertEqual(self.code_of(data), "InvalidRange")
                    continue
                self.assertEqual(data, expected)
                self.assertEqual(headers["content-length"], str(len(expected)))
                self.assertEqual(headers.get("content-range"), content_range)

    def test_a_range_being_sent_keeps_its_bytes_when_the_object_is_overwritten_appended_to_or_deleted(self):
        # The answer is far larger than the socket buffers of a receiver that reads only its
        # first bytes, so the store is still sending it when the object changes.
        size = 16 << 20
        old = random.Random(7).randbytes(size)
        first, last = 1000, size - 1000
        later = {"overwrite": (206, old[::-1][first:last + 1]), "append": (206, old[first:last + 1]),
                 "delete": (404, None)}
        for change, (status_after, body_after) in later.items():
            with self.subTest(change=change):
                path = "/test-bucket/changing-" + change
                made = self.kvy_signed("POST", path + "?append&position=0", old)
                self.assertEqual(made.status, 200, made.body)
                receiver = socket.socket()
                receiver.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
                receiver.settimeout(30)
                receiver.connect(("127.0.0.1", self.port))
                headers = self.kvy_headers("GET", path) | {"Range": "bytes=%d-%d" % (first, last)}
                receiver.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % (
                    path, "".join("%s: %s\r\n" % item for item in headers.items()))).encode())
                received = b""
                while b"\r\n\r\n" not in received:
                    received += receiver.recv(65536)
                self.assertTrue(received.startswith(b"HTTP/1.1 206"), received[:2000])
                while len(received) < 70000:
                    received += receiver.recv(65536)
                if change == "overwrite":
                    done = self.kvy_signed("PUT", path, old[::-1])
                elif change == "append":
                    done = self.kvy_signed("POST", path + "?append&position=%d" % size, b"tail" * 1000)
                else:
                    done = self.kvy_signed("DELETE", path)
                self.assertIn(done.status, (200, 204), done.body)
                head, _, data = received.partition(b"\r\n\r\n")
                length = int(head.lower().split(b"content-length: ")[1].split(b"\r\n")[0])
                while len(data) < length:
                    piece = receiver.recv(1 << 20)
                    self.assertTrue(piece, "the answer ended after %d of %d bytes" % (len(data), length))
                    data += piece
                receiver.close()
                self.assertEqual(len(data), last - first + 1)
                self.assertTrue(data == old[first:last + 1], "the bytes sent changed")
                status, _, now = self.kvy_signed_range(path, first, last)
                self.assertEqual(status, status_after)
                if body_after is not None:
                    self.assertTrue(now == body_after)

    def kvy_signed_range(self, path, first, last):
        headers = self.kvy_headers("GET", path) | {"Range": "bytes=%d-%d" % (first, last)}
        return self.call("GET", path, b"", headers)

    def test_a_body_that_could_change_in_place_is_answered_from_a_copy(self):
        request = emulator_base.Request("GET", "/b/k", {"Range": "bytes=2-5"}, b"")
        body = bytearray(b"0123456789")
        answer = object_reads.ranged_body(request, {}, body)
        body[2:6] = b"XXXX"
        self.assertEqual((answer.status, bytes(answer.body)), (206, b"2345"))


class RequestIdTest(unittest.TestCase):
    def test_request_ids_are_version_4_uuids_each_its_own(self):
        ids = [object_store.new_request_id() for _ in range(5000)]
        self.assertEqual(len(set(ids)), len(ids))
        for request_id in ids:
            parsed = uuid.UUID(hex=request_id)
            self.assertEqual((parsed.hex, parsed.version, parsed.variant), (request_id, 4, uuid.RFC_4122))
        # Every bit that uuid4() leaves to chance takes both values.
        for bit in range(128):
            if bit not in range(76, 80) and bit not in (62, 63):
                with self.subTest(bit=bit):
                    self.assertEqual({int(i, 16) >> bit & 1 for i in ids[:200]}, {0, 1})


class KvySigningKeyTest(unittest.TestCase):
    def test_each_secret_day_region_and_service_signs_with_its_own_key(self):
        def by_hand(secret, day, region, service, to_sign):
            key = ("tavlon_v4" + secret).encode()
            for part in (day, region, service, "tavlon_v4_request"):
                key = hmac.new(key, part.encode(), hashlib.sha256).digest()
            return hmac.new(key, to_sign.encode(), hashlib.sha256).hexdigest()

        base = ("sk", "20261219", "cn-test", "kvy")
        # Each case after the base one, whose key is then at hand: one part changed, then
        # two swapped, so a key kept under fewer or other parts answers wrongly.
        cases = [base, ("sk2",) + base[1:], base[:1] + ("20261220",) + base[2:], base[:2] + ("cn-other", "kvy"),
                 base[:3] + ("kvz",), ("sk", "20261219", "kvy", "cn-test"), base]
        stamp = "20261219T101112Z"
        for quad in cases:
            with self.subTest(quad=quad):
                kvy_signatures.v4_signature(*base, stamp, "canonical")
                to_sign = kvy_signatures.v4_string_to_sign(*quad[1:], stamp, "canonical")
                self.assertEqual(kvy_signatures.v4_signature(*quad, stamp, "canonical"), by_hand(*quad, to_sign))


if __name__ == "__main__":
    unittest.main()
