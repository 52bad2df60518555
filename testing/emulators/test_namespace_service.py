"""Self-test of the namespace service emulator: the parts a client test cannot reach."""

import http.client
import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


class NamespaceEmulatorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc = subprocess.Popen([sys.executable, "-u", os.path.join(HERE, "namespace_service.py")],
                                    stdout=subprocess.PIPE, text=True)
        cls.port = int(cls.proc.stdout.readline().split()[1])

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        cls.proc.wait(10)
        cls.proc.stdout.close()

    def call(self, method, path, body="", headers=None, port=None):
        conn = http.client.HTTPConnection("127.0.0.1", port or self.port, timeout=10)
        conn.request(method, path, body, headers or {})
        reply = conn.getresponse()
        data = reply.read().decode()
        conn.close()
        return reply.status, dict(reply.getheaders()), data

    def setUp(self):
        self.call("POST", "/__control/reset")

    def test_unsigned_request_is_refused_with_an_error_body(self):
        status, headers, body = self.call("POST", "/ns/?dfs", "<request><requestType>echo</requestType>"
                                          "<parameters/></request>")
        self.assertEqual(status, 403)
        self.assertEqual(headers["x-kvy-ec"], "AccessDenied")
        self.assertIn("<errCode>30018</errCode>", body)
        self.assertTrue(headers["x-kvy-request-id"])

    def test_unknown_key_is_refused(self):
        status, headers, _ = self.call("POST", "/ns/?dfs", "", {"Authorization": "KVY nobody:sig",
                                                                 "Date": "Wed, 16 Dec 2026 00:00:00 GMT"})
        self.assertEqual(status, 403)
        self.assertEqual(headers["x-kvy-ec"], "InvalidAccessKeyId")

    def test_extra_nodes_and_standby_with_leader_hint(self):
        _, _, body = self.call("POST", "/__control/nodes", json.dumps({"count": 2}))
        ports = json.loads(body)["ports"]
        self.assertEqual(len(ports), 3)
        self.assertEqual(ports[0], self.port)
        hint = "127.0.0.1:%d" % ports[2]
        self.call("POST", "/__control/roles", json.dumps({"roles": {str(ports[1]): "standby"},
                                                          "leader_hint": {str(ports[1]): hint}}))
        status, _, body = self.call("POST", "/ns/?dfs", "", port=ports[1])
        self.assertEqual(status, 502)
        self.assertEqual(body, "%3CleaderEndpoint%3E127.0.0.1%3A" + str(ports[2]) + "%3C%2FleaderEndpoint%3E")
        status, _, _ = self.call("POST", "/ns/?dfs", "", port=ports[2])
        self.assertEqual(status, 403)  # active, so it judges the (missing) signature

    def test_state_holds_the_inode_tree(self):
        self.call("POST", "/__control/inodes", json.dumps([{"path": "/d", "isDir": True}]))
        _, _, body = self.call("GET", "/__control/state")
        paths = [inode["path"] for inode in json.loads(body)["inodes"]]
        self.assertIn("/d", paths)


if __name__ == "__main__":
    unittest.main()
