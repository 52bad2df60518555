"""The two signature schemes of the Kvy services (the object store and the namespace
service), written from the protocol, for the emulators that verify them.

V1: "KVY <id>:<Base64 HMAC-SHA1 of the string to sign>"; the string to sign is the verb,
Content-MD5, Content-Type and Date lines, then "name:value\\n" for every header whose exact
name begins with "x-kvy-" (sorted, values as received), then the resource.

V4: "KVY4-HMAC-SHA256 Credential=<id>/<day>/<region>/<service>/tavlon_v4_request,Signature=<hex>";
the canonical request is the verb, the encoded URI, the canonical query (names encoded keeping
"/", a name without value alone), the lower-cased content-type, content-md5 and "x-kvy-" headers
(values trimmed, sorted, joined by ",", runs of blanks collapsed), three newlines and
UNSIGNED-PAYLOAD; the key chain starts from "tavlon_v4" + secret.
"""

import base64
import functools
import hashlib
import hmac
from urllib.parse import quote


def v1_headers(headers):
    """The canonical "x-kvy-" header lines of V1, each ending in a newline."""
    kvy = sorted((name, value) for name, value in headers if name.startswith("x-kvy-"))
    return "".join("%s:%s\n" % (name, value) for name, value in kvy)


def v1_signature(secret, to_sign):
    return base64.b64encode(hmac.new(secret.encode(), to_sign.encode(), hashlib.sha1).digest()).decode()


def v4_canonical_request(method, uri, query_pairs, headers):
    encoded = sorted((quote(k, safe="/-_.~"), quote(v, safe="-_.~")) for k, v in query_pairs)
    canonical_query = "&".join(k + ("=" + v if v else "") for k, v in encoded)
    groups = {}
    for name, value in headers:
        lower = name.lower()
        if lower in ("content-type", "content-md5") or lower.startswith("x-kvy-"):
            groups.setdefault(lower, []).append(value.strip())
    lines = []
    for name in sorted(groups):
        line = name + ":" + ",".join(v for v in sorted(groups[name]) if v)
        while "  " in line:
            line = line.replace("  ", " ")
        lines.append(line)
    return "\n".join([method, quote(uri, safe="/-_.~"), canonical_query, "\n".join(lines)]) + \
        "\n\n\nUNSIGNED-PAYLOAD"


def v4_string_to_sign(day, region, service, stamp, canonical):
    scope = "/".join([day, region, service, "tavlon_v4_request"])
    return "\n".join(["KVY4-HMAC-SHA256", stamp, scope, hashlib.sha256(canonical.encode()).hexdigest()])


def v4_signing_key(secret, day, region, service):
    """The key chain's last key, derived from the secret through the scope's four parts."""
    key = ("tavlon_v4" + secret).encode()
    for part in (day, region, service, "tavlon_v4_request"):
        key = hmac.new(key, part.encode(), hashlib.sha256).digest()
    return key


# The key depends on these four alone, so it is kept per four: a request under another secret
# (a rotated key), day, region or service derives its own.
cached_v4_signing_key = functools.lru_cache(maxsize=256)(v4_signing_key)


def v4_signature(secret, day, region, service, stamp, canonical):
    to_sign = v4_string_to_sign(day, region, service, stamp, canonical)
    texts = type(secret) is str and type(day) is str and type(region) is str and type(service) is str
    key = (cached_v4_signing_key if texts else v4_signing_key)(secret, day, region, service)
    return hmac.new(key, to_sign.encode(), hashlib.sha256).hexdigest()
