"""What the emulators' own self-tests share: starting an emulator, in this process or as a
process of its own, and talking to it over HTTP.

  class MyTest(emulator_testing.EmulatorTestCase):
      script = "object_store.py"           # run as a process, as the C++ tests run it
      # or: service = staticmethod(lambda: namespace_service.NamespaceService())  # in-process

Every test starts with the emulator reset (no fault rules, an empty journal, fresh state).
"""

import http.client
import json
import os
import subprocess
import sys
import threading
import unittest
from collections import namedtuple

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import emulator_base  # noqa: E402

# One answer: the status, the headers (names lower-cased) and the body as bytes.
Reply = namedtuple("Reply", "status headers body")


def exchange(port, method, path, body=b"", headers=None, context=None, timeout=10):
    """One request on a connection of its own; `context` makes it HTTPS."""
    if isinstance(body, str):
        body = body.encode()
    if context is None:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    else:
        conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=timeout, context=context)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        reply = conn.getresponse()
        data = reply.read()
        return Reply(reply.status, {k.lower(): v for k, v in reply.getheaders()}, data)
    finally:
        conn.close()


class InProcessEmulator:
    """An emulator service served on a thread of this process; `service` stays reachable, so
    a test can look at or change its state directly."""

    def __init__(self, service, tls_context=None):
        self.service = service
        self.server = emulator_base.EmulatorServer(("127.0.0.1", 0), service, tls_context)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class EmulatorProcess:
    """An emulator script run as its own process, the way the C++ test fixtures start it."""

    def __init__(self, script, args=()):
        self.proc = subprocess.Popen([sys.executable, "-u", os.path.join(HERE, script), *args],
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        words = line.split()
        if len(words) != 2 or words[0] != "LISTENING":
            self.stop()
            raise RuntimeError("%s did not report its port: %r" % (script, line))
        self.port = int(words[1])

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class EmulatorTestCase(unittest.TestCase):
    """A test class with one emulator for all its tests: `script` names one to run as a
    process, or `service` makes one to serve in this process. `body_as_text` hands bodies
    back as text instead of bytes."""

    script = None
    script_args = ()
    service = None
    body_as_text = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.script is not None:
            cls.emulator = EmulatorProcess(cls.script, cls.script_args)
        else:
            cls.emulator = InProcessEmulator(cls.service())
        cls.port = cls.emulator.port

    @classmethod
    def tearDownClass(cls):
        cls.emulator.stop()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.assertEqual(self.call("POST", "/__control/reset").status, 200)

    def call(self, method, path, body=b"", headers=None, port=None):
        """One request to the emulator (or to another port of it)."""
        reply = exchange(port or self.port, method, path, body, headers)
        return reply._replace(body=reply.body.decode()) if self.body_as_text else reply

    def control(self, what, spec):
        """POST /__control/<what> with a JSON body; the answer's body, parsed if it is JSON."""
        reply = exchange(self.port, "POST", "/__control/" + what, json.dumps(spec))
        self.assertEqual(reply.status, 200, reply.body)
        try:
            return json.loads(reply.body)
        except ValueError:
            return reply.body

    def fault(self, **rule):
        """Adds a fault rule; returns its id."""
        return self.control("fault", rule)["id"]

    def journal(self):
        return json.loads(exchange(self.port, "GET", "/__control/requests").body)

    def state(self):
        return json.loads(exchange(self.port, "GET", "/__control/state").body)
