"""Checks the S3 signatures of the requests an emulator journaled, with botocore's signers.

A second reading of S3 V2 and V4 signatures, independent of the emulator's own check: each
journaled request whose Authorization is S3 V2 ("AWS ak:sig") or V4 is signed again by
botocore from the headers and path as they arrived, and the signatures must match. For V4,
every header that arrived must also be one the request was signed with, besides the
transport's framing (User-Agent, Content-Length, Connection): a header a library added on
its own is named.

  python3 s3_signature_check.py JOURNAL.json ACCESS_KEY SECRET_KEY

JOURNAL.json is the body of GET /__control/requests. Prints one line per fault; exits 1
when there is one, 0 when every signature matched (and says how many it checked).
"""

import json
import sys
from urllib.parse import urlsplit

from botocore.auth import HmacV1Auth, S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

FRAMING = {"user-agent", "content-length", "connection"}


def entries_of(text):
    document = json.loads(text)
    if isinstance(document, dict):
        document = document.get("requests", document.get("journal", []))
    return document


def check_v4(entry, credentials):
    headers = entry["headers"]
    authorization = headers["Authorization"] if "Authorization" in headers else headers["authorization"]
    fields = dict(part.strip().split("=", 1) for part in authorization[len("AWS4-HMAC-SHA256 "):].split(","))
    scope = fields["Credential"].split("/")
    region, service = scope[2], scope[3]
    signed = fields["SignedHeaders"].split(";")
    faults = []
    extra = sorted(name for name in (n.lower() for n in headers) if name not in signed and name not in FRAMING and name != "authorization")
    if extra:
        faults.append("headers sent but not signed: " + ", ".join(extra))
    lower = {name.lower(): value for name, value in headers.items()}
    host = lower.get("host", "")
    request = AWSRequest(method=entry["method"], url="http://" + host + entry["path"],
                         headers={name: lower[name] for name in signed if name in lower})
    signer = S3SigV4Auth(credentials, service, region)
    request.context["timestamp"] = lower.get("x-amz-date", "")
    canonical = signer.canonical_request(request)
    expected = signer.signature(signer.string_to_sign(request, canonical), request)
    if expected != fields["Signature"]:
        faults.append("V4 signature differs from botocore's; canonical request:\n" + canonical)
    return faults


def check_v2(entry, credentials):
    headers = entry["headers"]
    lower = {name.lower(): value for name, value in headers.items()}
    host = lower.get("host", "")
    split = urlsplit("http://" + host + entry["path"])
    # A bucket named in the host is the first segment of the resource signed.
    bucket = host.split(".", 1)[0] if host.count(".") >= 1 and not host.split(".", 1)[0].isdigit() else ""
    auth_path = ("/" + bucket + split.path) if bucket else None
    signer = HmacV1Auth(credentials)
    # botocore puts the current time in place of the Date it reads; the check signs the Date
    # that was sent.
    signer._get_date = lambda: lower.get("date", "")
    from botocore.compat import HTTPHeaders

    sent = HTTPHeaders()
    for name, value in headers.items():
        sent[name] = value
    expected = signer.get_signature(entry["method"], split, sent, auth_path=auth_path)
    got = lower["authorization"].split(":", 1)[1]
    if expected != got:
        string = signer.canonical_string(entry["method"], split, sent, auth_path=auth_path)
        return ["V2 signature differs from botocore's (%s, botocore %s); headers %r; string to sign:\n%s" %
                (got, expected, headers, string)]
    return []


def main(argv):
    with open(argv[1]) as f:
        entries = entries_of(f.read())
    credentials = Credentials(argv[2], argv[3])
    checked = 0
    faults = 0
    for entry in entries:
        headers = entry.get("headers", {})
        authorization = next((v for n, v in headers.items() if n.lower() == "authorization"), "")
        if authorization.startswith("AWS4-HMAC-SHA256 "):
            found = check_v4(entry, credentials)
        elif authorization.startswith("AWS "):
            found = check_v2(entry, credentials)
        else:
            continue
        checked += 1
        for fault in found:
            faults += 1
            print("%s %s: %s" % (entry["method"], entry["path"], fault))
    print("checked %d S3 signatures, %d faults" % (checked, faults))
    return 1 if faults or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
