"""Emulator of a URL credential source: any GET answers credentials JSON.

  GET <any path>   {"AccessKeyId", "AccessKeySecret", "SecurityToken"} (new keys each call)

Configuration (/__control/config): {"omit": [member names], "raw": text answered instead
of JSON (or null), "fixed": {credentials} or null}.
"""

import json
import sys

import emulator_base
from credential_common import CredentialMint


class UrlCredentials(emulator_base.Emulator):
    name = "URL credential source"

    def __init__(self):
        super().__init__()
        self.omit = []
        self.raw = None
        self.mint = CredentialMint("url")

    def reset_state(self):
        # A test's configuration never reaches the next test.
        self.omit = []
        self.raw = None
        self.mint.fixed = None

    def configure(self, settings):
        if "omit" in settings:
            self.omit = list(settings["omit"])
        if "raw" in settings:
            self.raw = settings["raw"]
        if "fixed" in settings:
            self.mint.fixed = settings["fixed"]

    def handle(self, request):
        if request.method != "GET":
            return emulator_base.Response(405, "method not allowed")
        with self.lock:
            omit, raw = list(self.omit), self.raw
        if raw is not None:
            return emulator_base.Response(200, raw, {"Content-Type": "text/plain"})
        body = self.mint.next()
        for name in omit:
            body.pop(name, None)
        return emulator_base.Response(200, json.dumps(body), {"Content-Type": "application/json"})

    def snapshot_state(self):
        return {"issued": self.mint.issued}


if __name__ == "__main__":
    sys.exit(emulator_base.main(UrlCredentials))
