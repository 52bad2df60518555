"""Emulator of the cluster meta server: plain-text answers on fixed local ports.

  GET /role-access-key-id       the role's access key id
  GET /role-access-key-secret   its secret
  GET /role-security-token      its token
  GET /cluster-region           the region id
  GET /cluster-network-type     "classical" or "vpc"

Each answer is the bare value (no line break). The real server answers "unknown" for a
value it does not have: configure a value as "unknown" to get that. Configuration
(/__control/config): {"values": {path: text}}; a path set to null answers 404.
"""

import sys

import emulator_base


class MetaServer(emulator_base.Emulator):
    name = "cluster meta server"

    def __init__(self):
        super().__init__()
        self.values = self.default_values()

    @staticmethod
    def default_values():
        return {
            "/role-access-key-id": "meta-id-1",
            "/role-access-key-secret": "meta-secret-1",
            "/role-security-token": "meta-token-1",
            "/cluster-region": "CN-TEST-1",
            "/cluster-network-type": "vpc",
        }

    def reset_state(self):
        # A test's configuration never reaches the next test.
        self.values = self.default_values()

    def configure(self, settings):
        for path, value in (settings.get("values") or {}).items():
            self.values[path] = value

    def handle(self, request):
        if request.method != "GET":
            return emulator_base.Response(405, "method not allowed")
        with self.lock:
            value = self.values.get(request.path)
        if value is None:
            return emulator_base.Response(404, "not found")
        return emulator_base.Response(200, value, {"Content-Type": "text/plain"})

    def snapshot_state(self):
        return {"values": self.values}


if __name__ == "__main__":
    sys.exit(emulator_base.main(MetaServer))
