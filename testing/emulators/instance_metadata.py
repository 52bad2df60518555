"""Emulator of the instance metadata service (role credentials of the compute instance).

  GET /latest/meta-data/zul/security-credentials/        the attached role's name
  GET /latest/meta-data/zul/security-credentials/<role>  JSON with AccessKeyId,
      AccessKeySecret, SecurityToken, Expiration (new keys on every call)

Configuration (/__control/config): {"role": name or null (no role: 404),
"role_suffix": text appended to the role answer (e.g. "\\n"), "omit": [member names],
"fixed": {credentials} or null}.
"""

import json
import sys

import emulator_base
from credential_common import CredentialMint

ROLE_PATH = "/latest/meta-data/zul/security-credentials/"


class InstanceMetadata(emulator_base.Emulator):
    name = "instance metadata"

    def __init__(self):
        super().__init__()
        self.role = "test-role"
        self.role_suffix = ""
        self.omit = []
        self.mint = CredentialMint("imds")

    def reset_state(self):
        # A test's configuration never reaches the next test.
        self.role = "test-role"
        self.role_suffix = ""
        self.omit = []
        self.mint.fixed = None

    def configure(self, settings):
        if "role" in settings:
            self.role = settings["role"]
        if "role_suffix" in settings:
            self.role_suffix = str(settings["role_suffix"])
        if "omit" in settings:
            self.omit = list(settings["omit"])
        if "fixed" in settings:
            self.mint.fixed = settings["fixed"]

    def handle(self, request):
        if request.method != "GET" or not request.path.startswith(ROLE_PATH):
            return emulator_base.Response(404, "not found")
        asked = request.path[len(ROLE_PATH):]
        with self.lock:
            role, suffix, omit = self.role, self.role_suffix, list(self.omit)
        if role is None:
            return emulator_base.Response(404, "no role attached")
        if asked == "":
            return emulator_base.Response(200, role + suffix, {"Content-Type": "text/plain"})
        if asked != role:
            return emulator_base.Response(404, "no such role")
        body = self.mint.next()
        body["Expiration"] = "2030-01-01T00:00:00Z"
        body["Code"] = "Success"
        for name in omit:
            body.pop(name, None)
        return emulator_base.Response(200, json.dumps(body), {"Content-Type": "application/json"})

    def snapshot_state(self):
        return {"role": self.role, "issued": self.mint.issued}


if __name__ == "__main__":
    sys.exit(emulator_base.main(InstanceMetadata))
