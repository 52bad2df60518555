"""Self-test of the object store emulator's writes (object_writes.py) with requests signed by
botocore, as an S3 client independent of the C++ client signs them.
"""

import hashlib
import http.client
import json
import os
import subprocess
import sys
import unittest

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

HERE = os.path.dirname(os.path.abspath(__file__))


class ObjectWritesEmulatorTest(unittest.TestCase):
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

    def setUp(self):
        self.call("POST", "/__control/reset")

    def call(self, method, path, body=b"", headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request(method, path, body, headers or {})
        reply = conn.getresponse()
        data = reply.read()
        conn.close()
        return reply.status, {k.lower(): v for k, v in reply.getheaders()}, data

    def s3(self, method, path, body=b"", headers=None):
        url = "http://127.0.0.1:%d%s" % (self.port, path)
        request = AWSRequest(method=method, url=url, data=body, headers=dict(headers or {}))
        request.headers["X-Amz-Content-SHA256"] = hashlib.sha256(body).hexdigest()
        S3SigV4Auth(Credentials("test-ak", "test-sk"), "s3", "").add_auth(request)
        return self.call(method, path, body, dict(request.headers.items()))

    def state(self):
        return json.loads(self.call("GET", "/__control/state")[2])

    def test_conditional_put_refuses_an_existing_key(self):
        self.assertEqual(self.s3("PUT", "/test-bucket/k", b"one")[0], 200)
        status, _, body = self.s3("PUT", "/test-bucket/k", b"two", {"If-None-Match": "*"})
        self.assertEqual(status, 412)
        self.assertIn(b"PreconditionFailed", body)
        self.assertEqual(self.state()["buckets"]["test-bucket"]["k"]["size"], 3)

    def test_multipart_upload_assembles_parts_in_order_and_checks_them(self):
        status, _, body = self.s3("POST", "/test-bucket/big?uploads")
        self.assertEqual(status, 200)
        upload_id = body.decode().split("<UploadId>")[1].split("</UploadId>")[0]
        etags = []
        for number, data in ((1, b"a" * 10), (2, b"b" * 5)):
            status, headers, _ = self.s3("PUT", "/test-bucket/big?partNumber=%d&uploadId=%s" % (number, upload_id),
                                         data)
            self.assertEqual(status, 200)
            etags.append(headers["etag"])
        self.assertEqual(self.state()["uploads"][upload_id]["parts"], [1, 2])
        out_of_order = ("<CompleteMultipartUpload><Part><PartNumber>2</PartNumber><ETag>%s</ETag></Part>"
                        "<Part><PartNumber>1</PartNumber><ETag>%s</ETag></Part></CompleteMultipartUpload>"
                        % (etags[1], etags[0])).encode()
        status, _, body = self.s3("POST", "/test-bucket/big?uploadId=" + upload_id, out_of_order)
        self.assertEqual(status, 400)
        self.assertIn(b"InvalidPartOrder", body)
        complete = ("<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>%s</ETag></Part>"
                    "<Part><PartNumber>2</PartNumber><ETag>%s</ETag></Part></CompleteMultipartUpload>"
                    % (etags[0], etags[1])).encode()
        status, _, body = self.s3("POST", "/test-bucket/big?uploadId=" + upload_id, complete)
        self.assertEqual(status, 200, body)
        self.assertIn(b"-2\"</ETag>", body)
        state = self.state()
        self.assertEqual(state["buckets"]["test-bucket"]["big"]["size"], 15)
        self.assertEqual(state["types"]["test-bucket"]["big"], "Multipart")
        self.assertEqual(state["uploads"], {})
        status, _, body = self.s3("DELETE", "/test-bucket/big?uploadId=" + upload_id)
        self.assertEqual(status, 404)
        self.assertIn(b"NoSuchUpload", body)


if __name__ == "__main__":
    unittest.main()
