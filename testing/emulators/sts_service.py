"""Emulator of the security-token service: query-signed GET requests over HTTPS.

  GET /?Action=AssumeRole&...                     temporary credentials of a role
  GET /?Action=AssumeRoleWithServiceIdentity&...  the same, with AssumeRoleFor

Every request must carry Format, Version, SignatureMethod (HMAC-SHA1), SignatureVersion,
SignatureNonce, Timestamp, AccessKeyId and Signature. The signature is checked as
Base64(HMAC-SHA1(secret + "&", "GET&%2F&" + enc(canonical query))), where the canonical
query lists the parameters but Signature sorted by name, each "enc(name)=enc(value)" or
"enc(name)" for an empty value, joined by "&"; enc keeps A-Z a-z 0-9 - . _ ~ and writes
every other byte as %XX. A nonce is accepted once.

Errors (XML <Error> with RequestId, Code, Message):
  404 InvalidAccessKeyId.NotFound   unknown access key id
  400 SignatureDoesNotMatch         wrong signature
  400 SignatureNonceUsed            replayed nonce
  400 MissingParameter              a required parameter is absent
  400 InvalidAction                 another action

Keys: --key ID:SECRET (repeatable; default "sts-test-id:sts-test-secret").
Configuration (/__control/config): {"omit": [Credentials member names],
"expiration": text, "fixed": {credentials} or null}.
State: the accepted requests' parameters (Signature and nonce left out).
"""

import base64
import hashlib
import hmac
import json
import sys
import urllib.parse
import uuid

import emulator_base
from credential_common import CredentialMint

REQUIRED = ("Action", "Format", "Version", "SignatureMethod", "SignatureVersion", "SignatureNonce", "Timestamp",
            "AccessKeyId", "Signature")


def sts_encode(text):
    return urllib.parse.quote(text, safe="-._~")


def parse_query(query):
    params = {}
    for piece in query.split("&"):
        if not piece:
            continue
        name, _, value = piece.partition("=")
        params[urllib.parse.unquote(name)] = urllib.parse.unquote(value)
    return params


def expected_signature(params, secret):
    pieces = []
    for name in sorted(k for k in params if k != "Signature"):
        value = params[name]
        pieces.append(sts_encode(name) + ("=" + sts_encode(value) if value else ""))
    to_sign = "GET&%2F&" + sts_encode("&".join(pieces))
    digest = hmac.new((secret + "&").encode(), to_sign.encode(), hashlib.sha1).digest()
    return base64.b64encode(digest).decode()


def error_body(code, message):
    return ("<?xml version='1.0' encoding='UTF-8'?><Error><RequestId>%s</RequestId><Code>%s</Code>"
            "<Message>%s</Message></Error>") % (uuid.uuid4(), code, message)


class StsService(emulator_base.Emulator):
    name = "security-token service"

    @staticmethod
    def add_arguments(parser):
        parser.add_argument("--key", action="append", default=[], help="ID:SECRET of an accepted access key")

    @classmethod
    def from_args(cls, args):
        service = cls()
        for pair in args.key:
            key_id, _, secret = pair.partition(":")
            service.keys[key_id] = secret
        return service

    def __init__(self):
        super().__init__()
        self.keys = {"sts-test-id": "sts-test-secret"}
        self.nonces = set()
        self.accepted = []
        self.omit = []
        self.expiration = "2030-01-01T00:00:00Z"
        self.mint = CredentialMint("sts")

    def configure(self, settings):
        if "omit" in settings:
            self.omit = list(settings["omit"])
        if "expiration" in settings:
            self.expiration = str(settings["expiration"])
        if "fixed" in settings:
            self.mint.fixed = settings["fixed"]

    def reset_state(self):
        self.accepted = []
        self.omit = []
        self.mint.fixed = None

    def fail(self, status, code, message):
        return emulator_base.Response(status, error_body(code, message), {"Content-Type": "text/xml"})

    def handle(self, request):
        path, _, query = request.path.partition("?")
        if request.method != "GET" or path != "/":
            return self.fail(404, "NotFound", "only GET / is served")
        params = parse_query(query)
        for name in REQUIRED:
            if name not in params:
                return self.fail(400, "MissingParameter", "missing " + name)
        with self.lock:
            secret = self.keys.get(params["AccessKeyId"])
        if secret is None:
            return self.fail(404, "InvalidAccessKeyId.NotFound", "Specified access key is not found.")
        if not hmac.compare_digest(expected_signature(params, secret), params["Signature"]):
            return self.fail(400, "SignatureDoesNotMatch", "Specified signature is not matched with our calculation.")
        with self.lock:
            if params["SignatureNonce"] in self.nonces:
                return self.fail(400, "SignatureNonceUsed", "Specified signature nonce was used already.")
            self.nonces.add(params["SignatureNonce"])
        action = params["Action"]
        if action not in ("AssumeRole", "AssumeRoleWithServiceIdentity"):
            return self.fail(400, "InvalidAction", "unknown action " + action)
        for name in ("RoleArn", "RoleSessionName"):
            if not params.get(name):
                return self.fail(400, "MissingParameter", "missing " + name)
        if action == "AssumeRoleWithServiceIdentity" and not params.get("AssumeRoleFor"):
            return self.fail(400, "MissingParameter", "missing AssumeRoleFor")
        with self.lock:
            self.accepted.append({k: v for k, v in params.items() if k not in ("Signature", "SignatureNonce")})
            omit, expiration = list(self.omit), self.expiration
        creds = self.mint.next()
        members = "".join("<%s>%s</%s>" % (k, v, k) for k, v in creds.items() if k not in omit)
        if "Expiration" not in omit:
            members += "<Expiration>%s</Expiration>" % expiration
        role = params["RoleArn"]
        body = ("<?xml version='1.0' encoding='UTF-8'?><{a}Response><RequestId>{rid}</RequestId>"
                "<AssumedRoleUser><Arn>{role}/{session}</Arn><AssumedRoleId>3001:{session}</AssumedRoleId>"
                "</AssumedRoleUser><Credentials>{members}</Credentials></{a}Response>").format(
                    a=action, rid=uuid.uuid4(), role=role, session=params["RoleSessionName"], members=members)
        return emulator_base.Response(200, body, {"Content-Type": "text/xml"})

    def snapshot_state(self):
        return {"accepted": self.accepted}


if __name__ == "__main__":
    sys.exit(emulator_base.main(StsService))
