"""Self-test of the credential service emulators, the security-token service over TLS."""

import base64
import json
import os
import shutil
import ssl
import subprocess
import tempfile
import unittest

import instance_metadata
import meta_server
import sts_service
from emulator_testing import InProcessEmulator, exchange


def get(port, path, context=None):
    reply = exchange(port, "GET", path, context=context)
    return reply.status, reply.body.decode()


class PlainEmulatorsTest(unittest.TestCase):
    def test_meta_server_paths_and_missing_values(self):
        with InProcessEmulator(meta_server.MetaServer()) as emulator:
            self.assertEqual(get(emulator.port, "/cluster-network-type"), (200, "vpc"))
            emulator.service.configure({"values": {"/role-security-token": None}})
            self.assertEqual(get(emulator.port, "/role-security-token")[0], 404)

    def test_instance_metadata_role_then_rotating_credentials(self):
        with InProcessEmulator(instance_metadata.InstanceMetadata()) as emulator:
            port = emulator.port
            self.assertEqual(get(port, instance_metadata.ROLE_PATH), (200, "test-role"))
            first = json.loads(get(port, instance_metadata.ROLE_PATH + "test-role")[1])
            second = json.loads(get(port, instance_metadata.ROLE_PATH + "test-role")[1])
            self.assertNotEqual(first["AccessKeyId"], second["AccessKeyId"])
            self.assertEqual(get(port, instance_metadata.ROLE_PATH + "other")[0], 404)


@unittest.skipUnless(shutil.which("openssl"), "needs the openssl command to make a test certificate")
class StsServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        key, cert = os.path.join(cls.dir, "key.pem"), os.path.join(cls.dir, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        cls.client_context = ssl.create_default_context(cafile=cert)
        cls.emulator = InProcessEmulator(sts_service.StsService(), context)
        cls.port = cls.emulator.port

    @classmethod
    def tearDownClass(cls):
        cls.emulator.stop()
        shutil.rmtree(cls.dir)

    def signed(self, secret="sts-test-secret", **extra):
        params = {"Action": "AssumeRole", "Format": "xml", "Version": "2015-04-01", "SignatureMethod": "HMAC-SHA1",
                  "SignatureVersion": "1.0", "SignatureNonce": base64.b16encode(os.urandom(16)).decode().lower(),
                  "Timestamp": "2026-01-01T00:00:00Z", "AccessKeyId": "sts-test-id", "RoleArn": "role:a/b",
                  "RoleSessionName": "s", "Policy": ""}
        params.update(extra)
        params["Signature"] = sts_service.expected_signature(params, secret)
        return "/?" + "&".join(sts_service.sts_encode(k) + ("=" + sts_service.sts_encode(v) if v else "")
                               for k, v in sorted(params.items()))

    def test_answers_signed_request_once(self):
        path = self.signed()
        status, body = get(self.port, path, self.client_context)
        self.assertEqual(status, 200, body)
        self.assertIn("<AssumeRoleResponse>", body)
        self.assertIn("<SecurityToken>", body)
        status, body = get(self.port, path, self.client_context)
        self.assertEqual(status, 400)
        self.assertIn("SignatureNonceUsed", body)

    def test_refuses_bad_signature_unknown_key_and_plain_http(self):
        status, body = get(self.port, self.signed(secret="wrong"), self.client_context)
        self.assertEqual((status, "SignatureDoesNotMatch" in body), (400, True))
        status, body = get(self.port, self.signed(AccessKeyId="nobody"), self.client_context)
        self.assertEqual((status, "InvalidAccessKeyId" in body), (404, True))
        self.assertEqual(get(self.port, self.signed())[0], 400)  # plain HTTP to the service
        self.assertEqual(get(self.port, "/__control/state")[0], 200)  # the control port stays plain


if __name__ == "__main__":
    unittest.main()
