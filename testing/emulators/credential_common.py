"""Pieces shared by the credential service emulators: rotating temporary credentials."""

import itertools
import threading


class CredentialMint:
    """Hands out a new key id, secret and token on every call (serial numbered), unless a
    fixed set is configured."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.counter = itertools.count(1)
        self.lock = threading.Lock()
        self.fixed = None
        self.issued = 0

    def next(self):
        with self.lock:
            self.issued += 1
            if self.fixed is not None:
                return dict(self.fixed)
            n = next(self.counter)
            return {
                "AccessKeyId": "%s-id-%d" % (self.prefix, n),
                "AccessKeySecret": "%s-secret-%d" % (self.prefix, n),
                "SecurityToken": "%s-token-%d" % (self.prefix, n),
            }
