"""Object store emulator: one store that speaks both object-store dialects.

Requests use path-style addressing on loopback, http://127.0.0.1:<port>/<bucket>/<key>?<query>,
and are signed in one of four schemes, told apart by the Authorization header:

  Kvy V1   "KVY <id>:<Base64 HMAC-SHA1>"
  Kvy V4   "KVY4-HMAC-SHA256 Credential=<id>/<day>/<region>/kvy/tavlon_v4_request,Signature=<hex>"
  S3 V2    "AWS <id>:<Base64 HMAC-SHA1>"
  S3 V4    "AWS4-HMAC-SHA256 Credential=<id>/<day>/<region>/s3/aws4_request, SignedHeaders=..., Signature=..."

The Kvy schemes are verified with this module's own code, written from the protocol. The S3
schemes are verified with botocore's signers, an implementation independent of the client
under test. Every scheme's date header must lie within CLOCK_SKEW_SECONDS of now; a
Content-MD5 header must match the body, and so must an S3 V4 payload hash and an
x-amz-decoded-content-length (IncompleteBody otherwise).

A failure is an XML error document
  <Error><Code>..</Code><Message>..</Message><Resource>..</Resource><RequestId>..</RequestId></Error>
with the HTTP status of its code. Kvy answers also carry "x-kvy-ec" (the code) and, for HEAD,
"x-kvy-err" (the message in Base64, since a HEAD answer has no body). Every answer carries
"x-kvy-request-id" (Kvy) or "x-amz-request-id" (S3).

Control interface (besides emulator_base's):
  POST /__control/keys    {"<id>": {"secret": s, "token": t, "token_expired": bool}}: access
                          keys; a key with a token requires it, an expired token is refused
                          with SecurityTokenExpired
  POST /__control/buckets ["name", ...]: creates buckets
  POST /__control/error   {"code": "NoSuchKey", "count": n, "method": m, "path_regex": r,
                          "dialect": "kvy"|"s3", "status": s}: the next n matching requests fail
                          with that code (a fault rule of emulator_base with the error document),
                          answered with the code's own HTTP status unless "status" names one
                          (200: a store that reports a failure in the body of a success)
  GET  /__control/state   buckets with their objects (size, md5, headers) and the keys' ids
  POST /__control/objects {"bucket": b, "objects": [{"key": k, "size": n, "storage_class": c,
                          "restore": "ongoing"|"restored", "days": d, "tags": {name: value}}]}:
                          seeds many objects at once (bodies of n zero bytes), archived ones
                          with their restore state, tagged ones with their tag set
  POST /__control/files   {"bucket": b, "files": [{"key": k, "body": text, "repeat": n,
                          "mtime": seconds since the epoch}]}: objects with a text body (repeated
                          n times, default once) and a chosen modification time (default now),
                          as listings and HEAD report it (the task-queue manifests of the
                          storage-management service are seeded this way)
  POST /__control/config {"block_tokens": {"bucket": b, "prefix": p}}: ranged GETs of block
                          objects need the namespace's block token (object_reads.configure)
  POST /__control/blocks  block objects of the file system's data bucket with their checksum
                          meta objects: normal, composed and delta blocks (block_fixtures.py)

Objects: PUT stores the body and its "x-kvy-meta-*" / "x-amz-meta-*" and storage-class
headers; GET and HEAD answer them; DELETE removes the object.

Buckets keep every version (listing.py): a PUT adds a version, a DELETE adds a delete marker.
  GET  /<bucket>?prefix&delimiter&marker&max-keys&encoding-type     ListBucketResult
  GET  /<bucket>?list-type=2&continuation-token&start-after&fetch-owner   (version 2)
  GET  /<bucket>?versions&key-marker&version-id-marker&...           ListVersionsResult
  POST /<bucket>?delete   <Delete><Quiet>..</Quiet><Object><Key>..</Key>..</Delete>
                          DeleteResult with Deleted entries (unless quiet) and an Error entry
                          (AccessDenied) for every object stored with the metadata
                          "locked: true"
A switch of listing.py makes version 1 listings of one prefix truncated without end:
  POST /__control/config {"listing_markers": {"bucket": b, "prefix": p, "markers": [..],
                          "pages": n}} (see there); /__control/reset turns it off.
Writes (whole-object PUT with overwrite protection, append, multipart uploads, batch copy,
symbolic and prefix links, the QoS delay header) are object_writes.py's; see there.
As the real stores do, version 1 answers give NextMarker only with a delimiter, and
encoding-type=url percent-encodes keys, prefixes, markers and the delimiter.
"""

import base64
import functools
import hashlib
import hmac
import json
import random
import sys
import time
import uuid
from email.utils import parsedate_to_datetime
from urllib.parse import unquote, unquote_plus, urlsplit

import block_fixtures
import emulator_base
import kvy_signatures
import listing
import object_reads
import object_writes
from emulator_base import Emulator, Response

CLOCK_SKEW_SECONDS = 15 * 60

# HTTP status of each error code the store answers.
ERROR_STATUS = {
    "AccessDenied": 403, "BadDigest": 400, "FileAlreadyExists": 409, "InternalError": 500,
    "InvalidAccessKeyId": 403, "InvalidArgument": 400, "InvalidDigest": 400, "InvalidObjectState": 403,
    "IncompleteBody": 400, "InvalidRange": 416, "InvalidRequest": 400, "MalformedXML": 400, "NoSuchVersion": 404, "PreconditionFailed": 412, "MethodNotAllowed": 405, "NoSuchBucket": 404, "NoSuchKey": 404,
    "OperationNotSupported": 400, "RequestTimeTooSkewed": 403, "RestoreAlreadyInProgress": 409,
    "SecurityTokenExpired": 403, "ServiceUnavailable": 503, "SignatureDoesNotMatch": 403, "SlowDown": 503,
    "UserDisable": 403, "XAmzContentSHA256Mismatch": 400,
}

# Query parameters of the Kvy dialect that name a sub-resource (signed by V1).
KVY_SUB_RESOURCES = {
    "acl", "location", "website", "logging", "uploadId", "uploads", "partNumber", "response-content-type",
    "response-content-language", "response-expires", "response-cache-control", "response-content-disposition",
    "response-content-encoding", "lifecycle", "delete", "versions", "versionId", "bucketInfo", "stat", "referer",
    "cors", "restore", "symlink", "qos", "append", "position", "copy", "live", "status", "comp", "vod",
    "startTime", "endTime", "x-kvy-process", "security-token", "objectMeta", "tagging", "continuation-token",
    "bucketArchiveDirectRead",
}

EMPTY_SHA256 = hashlib.sha256(b"").hexdigest()


@functools.lru_cache(maxsize=64)
def basic_date_seconds(text):
    """The seconds of a "YYYYMMDDTHHMMSSZ" stamp. Kept per text: the requests of one second all
    carry the same stamp, and parsing it is a good part of checking a signature. A text that
    does not parse raises each time (a failure is not kept)."""
    return time.mktime(time.strptime(text, "%Y%m%dT%H%M%SZ")) - time.timezone


# The bits uuid4() sets in a random 128-bit number: version 4 and the RFC 4122 variant.
_UUID4_CLEAR = ~((0xF000 << 64) | (0xC000 << 48))
_UUID4_SET = (4 << 76) | (0x8000 << 48)


def new_request_id():
    """A request id as uuid.uuid4().hex writes one (32 hex digits of a version 4 UUID), drawn
    from the process's random generator: uuid4() asks the kernel for its bytes, a system call
    per request that also hands the interpreter lock to another thread."""
    return "%032x" % ((random.getrandbits(128) & _UUID4_CLEAR) | _UUID4_SET)


class StoreError(Exception):
    def __init__(self, code, message, echo=()):
        super().__init__(message)
        self.code = code
        self.echo = echo  # (element, text) pairs the error document adds after its Message


def hex_bytes(text):
    return " ".join("%02x" % b for b in text.encode())


def signature_mismatch(string_to_sign, canonical_request, provided):
    """SignatureDoesNotMatch telling what the store computed, as real stores answer it: the
    string to sign and the canonical request (with the signed headers, the security token
    among them), each also as hexadecimal bytes, and the signature the client sent."""
    echo = [("StringToSign", string_to_sign), ("StringToSignBytes", hex_bytes(string_to_sign))]
    if canonical_request is not None:
        echo += [("CanonicalRequest", canonical_request), ("CanonicalRequestBytes", hex_bytes(canonical_request))]
    echo.append(("SignatureProvided", provided))
    return StoreError("SignatureDoesNotMatch", "The request signature we calculated does not match.", echo)


def seed_body(item):
    """The bytes of a seeded object (POST /__control/objects): its "body_b64" decoded when
    given, else "size" zero bytes."""
    if "body_b64" in item:
        return base64.b64decode(item["body_b64"])
    return b"\0" * int(item.get("size", 0))


def error_document(code, message, resource, request_id, echo=()):
    extra = "".join("<%s>%s</%s>" % (name, xml_text(text), name) for name, text in echo)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>%s</Code><Message>%s</Message>%s'
            "<Resource>%s</Resource><RequestId>%s</RequestId></Error>"
            % (code, xml_text(message), extra, xml_text(resource), request_id))


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class StoredObject:
    def __init__(self, body, headers, parts=None):
        self._body = body
        self._parts = parts  # a completed upload's part bodies, joined when the body is first read
        self.headers = headers  # the metadata and storage-class headers kept with the object
        self._etag = None
        self.modified = time.time()

    @property
    def body(self):
        if self._body is None:
            self._body = b"".join(self._parts or ())
            self._parts = None
        return self._body

    @body.setter
    def body(self, value):
        self._body = value
        self._parts = None

    @property
    def etag(self):
        # The MD5 of the body, taken when first asked for: a completed upload sets its
        # multipart ETag at once, and the MD5 of a large body is the costliest step of storing it.
        if self._etag is None:
            self._etag = hashlib.md5(self.body).hexdigest()
        return self._etag

    @etag.setter
    def etag(self, value):
        self._etag = value


class ObjectStore(Emulator):
    name = "object_store"

    def __init__(self):
        super().__init__()
        self.keys = {}
        self.buckets = {}
        self.reset_state()

    def reset_state(self):
        self.keys = {"test-ak": {"secret": "test-sk", "token": "", "token_expired": False}}
        self.buckets = {"test-bucket": listing.SortedKeys()}
        self.versions = {}  # bucket -> key -> [listing.Version], oldest first
        self.listing_markers = None  # listing.py's switches
        self.relist_prefixes = False
        object_reads.init_state(self)
        object_writes.reset(self)

    def configure(self, settings):
        super().configure(
            object_reads.configure(self, listing.configure(self, object_writes.configure(self, settings))))

    def snapshot_state(self):
        return object_writes.snapshot(self) | {
            "keys": sorted(self.keys),
            "buckets": {
                name: {key: {"size": len(obj.body), "md5": hashlib.md5(obj.body).hexdigest(), "headers": obj.headers}
                       for key, obj in objects.items()}
                for name, objects in self.buckets.items()
            },
            "reads": object_reads.snapshot(self),
        }

    def restore_info(self, bucket, key):
        """The restore state of an object as listings show it, or None."""
        return object_reads.restore_header(self, bucket, key)

    def seed_objects(self, spec):
        bucket = spec["bucket"]
        objects = self.buckets.setdefault(bucket, listing.SortedKeys())
        for item in spec["objects"]:
            headers = {}
            if item.get("storage_class"):
                headers["x-kvy-storage-class"] = item["storage_class"]
            obj = StoredObject(seed_body(item), headers)
            objects[item["key"]] = obj
            listing.note_put(self, bucket, item["key"], obj)
            self.tags.pop((bucket, item["key"]), None)
            if item.get("tags"):
                self.tags[(bucket, item["key"])] = [(str(k), str(v)) for k, v in item["tags"].items()]
            restore = item.get("restore")
            if restore:
                now = object_reads.now_of(self)
                ready = now + 3600 if restore == "ongoing" else now - 1
                self.restores[(bucket, item["key"])] = {"ready": ready, "days": int(item.get("days", 1))}

    def seed_files(self, spec):
        bucket = spec["bucket"]
        objects = self.buckets.setdefault(bucket, listing.SortedKeys())
        for item in spec["files"]:
            body = item.get("body", "").encode("utf-8") * int(item.get("repeat", 1))
            obj = StoredObject(body, {})
            # The CRC-64 a Kvy HEAD or GET answers, taken now, as the service has it from the
            # write: taken at the first read, it would stall that read (about 20 ms per 128 MiB,
            # under the store's lock).
            obj.crc64_value = object_reads.crc64(body)
            if item.get("mtime") is not None:
                obj.modified = float(item["mtime"])
            objects[item["key"]] = obj
            listing.note_put(self, bucket, item["key"], obj)

    def control(self, request):
        what = request.path[len(emulator_base.CONTROL_PREFIX):]
        if request.method == "POST" and what == "files":
            try:
                with self.lock:
                    self.seed_files(json.loads(request.body or b"{}"))
            except (ValueError, TypeError, KeyError, AttributeError) as err:
                return Response(400, json.dumps({"error": str(err)}))
            return Response(200, "{}")
        if request.method == "POST" and what == "clock":
            try:
                with self.lock:
                    object_reads.control_clock(self, json.loads(request.body or b"{}"))
            except (ValueError, TypeError, AttributeError) as err:
                return Response(400, json.dumps({"error": str(err)}))
            return Response(200, "{}")
        if request.method == "POST" and what == "blocks":
            try:
                with self.lock:
                    made = block_fixtures.seed_blocks(self, json.loads(request.body or b"{}"))
            except (ValueError, TypeError, KeyError, AttributeError) as err:
                return Response(400, json.dumps({"error": str(err)}))
            return Response(200, json.dumps({"keys": made}))
        if request.method == "POST" and what == "objects":
            try:
                with self.lock:
                    self.seed_objects(json.loads(request.body or b"{}"))
            except (ValueError, TypeError, KeyError, AttributeError) as err:
                return Response(400, json.dumps({"error": str(err)}))
            return Response(200, "{}")
        if request.method == "POST" and what in ("keys", "buckets", "error"):
            try:
                spec = json.loads(request.body or b"{}")
                with self.lock:
                    if what == "keys":
                        for key_id, key in spec.items():
                            self.keys[key_id] = {"secret": key["secret"], "token": key.get("token", ""),
                                                 "token_expired": bool(key.get("token_expired", False))}
                    elif what == "buckets":
                        for name in spec:
                            self.buckets.setdefault(name, listing.SortedKeys())
                    else:
                        return Response(200, json.dumps({"id": self.add_fault(self.error_rule(spec))}))
            except (ValueError, TypeError, KeyError, AttributeError) as err:
                return Response(400, json.dumps({"error": str(err)}))
            return Response(200, "{}")
        return super().control(request)

    def error_rule(self, spec):
        """A fault rule of emulator_base that answers with the store's error document."""
        code = spec["code"]
        status = int(spec.get("status", ERROR_STATUS.get(code, 400)))
        request_id = "injected-" + uuid.uuid4().hex
        message = spec.get("message", "injected " + code)
        headers = {"Content-Type": "application/xml"}
        if spec.get("dialect", "kvy") == "kvy":
            headers.update({"x-kvy-request-id": request_id, "x-kvy-ec": code,
                            "x-kvy-err": base64.b64encode(message.encode()).decode()})
        else:
            headers["x-amz-request-id"] = request_id
        rule = {"status": status, "body": error_document(code, message, "", request_id), "reply_headers": headers,
                "count": spec.get("count", 1)}
        for name in ("method", "path", "path_regex", "headers"):
            if name in spec:
                rule[name] = spec[name]
        return rule

    # --- requests ------------------------------------------------------------------------
    def handle(self, request):
        request_id = new_request_id()
        auth = request.header("Authorization", "")
        dialect = "s3" if auth.startswith("AWS") else "kvy"
        split = urlsplit(request.path)
        parts = split.path.split("/", 2)
        bucket = unquote(parts[1]) if len(parts) > 1 else ""
        key = unquote(parts[2]) if len(parts) > 2 else ""
        query = [(unquote_plus(k), unquote_plus(v)) for k, _, v in
                 (item.partition("=") for item in split.query.split("&") if item)] if split.query else []
        try:
            with self.lock:
                self.authenticate(request, dialect, auth, bucket, key, split, query)
            self.check_body(request, auth)
            # A part's digests need no state: taken here, the parts in flight hash side by side.
            object_writes.digest_part(request, split, query)
            with self.lock:
                answered = self.answer(request, dialect, request_id, bucket, key)
                object_writes.take_source_replacement(self, request, answered)
                return answered
        except StoreError as err:
            return self.error(request, dialect, request_id, err.code, str(err), split.path, err.echo)

    def error(self, request, dialect, request_id, code, message, resource, echo=()):
        headers = {"Content-Type": "application/xml"}
        if dialect == "kvy":
            headers.update({"x-kvy-request-id": request_id, "x-kvy-ec": code})
            if request.method == "HEAD":
                headers["x-kvy-err"] = base64.b64encode(message.encode()).decode()
        else:
            headers["x-amz-request-id"] = request_id
        return Response(ERROR_STATUS.get(code, 400), error_document(code, message, resource, request_id, echo),
                        headers)

    def answer(self, request, dialect, request_id, bucket, key):
        prefix = "x-kvy-" if dialect == "kvy" else "x-amz-"
        headers = {prefix + "request-id": request_id}
        if dialect == "kvy":
            headers["x-kvy-server-time"] = "1"
        if bucket not in self.buckets:
            raise StoreError("NoSuchBucket", "The specified bucket does not exist")
        objects = self.buckets[bucket]
        written = object_writes.answer(self, request, dialect, headers, bucket, key)
        if written is not None:
            return written
        if not key:
            answered = object_reads.answer_bucket(self, request, dialect, headers, bucket, urlsplit(request.path))
            if answered is not None:
                return answered
            return listing.answer_bucket(self, request, dialect, headers, bucket)
        answered = object_reads.answer_object(self, request, dialect, headers, bucket, key, urlsplit(request.path))
        if answered is not None:
            return answered
        if request.method == "PUT":
            kept = {name.lower(): value for name, value in request.headers.items()
                    if name.lower().startswith(prefix + "meta-") or name.lower() == prefix + "storage-class"}
            objects[key] = StoredObject(request.body, kept)
            listing.note_put(self, bucket, key, objects[key])
            headers["ETag"] = '"%s"' % objects[key].etag
            return Response(200, b"", headers)
        if request.method in ("GET", "HEAD"):
            obj = objects.get(key)
            if obj is None:
                raise StoreError("NoSuchKey", "The specified key does not exist.")
            headers.update(obj.headers)
            headers.update({"ETag": '"%s"' % obj.etag, "Last-Modified": object_reads.http_date(obj.modified),
                            "Content-Type": "application/octet-stream"})
            if request.method == "HEAD":
                headers["Content-Length"] = str(len(obj.body))
                return Response(200, b"", headers)
            return Response(200, obj.body, headers)
        if request.method == "DELETE":
            objects.pop(key, None)
            listing.note_delete(self, bucket, key)
            return Response(204, b"", headers)
        raise StoreError("MethodNotAllowed", "method not served: " + request.method)

    # --- bodies ---------------------------------------------------------------------------
    def check_body(self, request, auth):
        sent_md5 = request.header("Content-MD5")
        if sent_md5 is not None:
            actual = base64.b64encode(hashlib.md5(request.body).digest()).decode()
            if sent_md5 != actual:
                raise StoreError("BadDigest", "The Content-MD5 you specified did not match what we received.")
        if auth.startswith("AWS4-HMAC-SHA256"):
            claimed = request.header("X-Amz-Content-Sha256", "")
            if claimed != "UNSIGNED-PAYLOAD" and claimed != hashlib.sha256(request.body).hexdigest():
                raise StoreError("XAmzContentSHA256Mismatch", "The provided payload hash does not match the body.")
        decoded = request.header("x-amz-decoded-content-length")
        if decoded is not None and decoded != str(len(request.body)):
            raise StoreError("IncompleteBody", "You did not provide the number of bytes specified by the "
                             "x-amz-decoded-content-length header.")

    # --- signatures -------------------------------------------------------------------------
    def authenticate(self, request, dialect, auth, bucket, key, split, query):
        if auth.startswith("KVY4-HMAC-SHA256 "):
            key_id = self.verify_kvy_v4(request, auth, bucket, key, query)
        elif auth.startswith("KVY "):
            key_id = self.verify_kvy_v1(request, auth, bucket, key, split)
        elif auth.startswith("AWS4-HMAC-SHA256 "):
            key_id = self.verify_s3_v4(request, auth, split)
        elif auth.startswith("AWS "):
            key_id = self.verify_s3_v2(request, auth, split)
        else:
            raise StoreError("AccessDenied", "request is not signed")
        token = self.keys[key_id]["token"]
        sent = request.header("x-kvy-security-token" if dialect == "kvy" else "X-Amz-Security-Token")
        if token and sent != token:
            raise StoreError("AccessDenied", "security token missing or wrong")
        if token and self.keys[key_id]["token_expired"]:
            raise StoreError("SecurityTokenExpired", "The provided token has expired.")

    def secret_of(self, key_id):
        if key_id not in self.keys:
            raise StoreError("InvalidAccessKeyId", "The access key id you provided does not exist.")
        return self.keys[key_id]["secret"]

    @staticmethod
    def check_time(seconds):
        if abs(time.time() - seconds) > CLOCK_SKEW_SECONDS:
            raise StoreError("RequestTimeTooSkewed", "The difference between the request time and now is too large.")

    @staticmethod
    def http_date(text):
        try:
            return parsedate_to_datetime(text).timestamp()
        except (TypeError, ValueError):
            raise StoreError("AccessDenied", "bad Date header")

    @staticmethod
    def basic_date(text):
        try:
            return basic_date_seconds(text)
        except (TypeError, ValueError):
            raise StoreError("AccessDenied", "bad date header")

    def verify_kvy_v1(self, request, auth, bucket, key, split):
        key_id, _, signature = auth[len("KVY "):].rpartition(":")
        secret = self.secret_of(key_id)
        date = request.header("Date", "")
        self.check_time(self.http_date(date))
        to_sign = "\n".join([request.method, request.header("Content-MD5", ""),
                             request.header("Content-Type", ""), date]) + "\n"
        to_sign += kvy_signatures.v1_headers(request.headers.items())
        to_sign += "/" + bucket + "/" + key
        # The sub-resources, as the client wrote them at the front of the query.
        sub = [item for item in split.query.split("&") if item and unquote_plus(item.partition("=")[0])
               in KVY_SUB_RESOURCES] if split.query else []
        if sub:
            to_sign += "?" + "&".join(sub)
        if not hmac.compare_digest(kvy_signatures.v1_signature(secret, to_sign), signature):
            raise signature_mismatch(to_sign, None, signature)
        return key_id

    def verify_kvy_v4(self, request, auth, bucket, key, query):
        fields = dict(part.split("=", 1) for part in auth[len("KVY4-HMAC-SHA256 "):].split(",") if "=" in part)
        credential = fields.get("Credential", "").split("/")
        if len(credential) != 5 or credential[4] != "tavlon_v4_request":
            raise StoreError("AccessDenied", "bad credential scope")
        key_id, day, region, service, _ = credential
        secret = self.secret_of(key_id)
        stamp = request.header("X-Kvy-Date", "")
        self.check_time(self.basic_date(stamp))
        if stamp[:8] != day:
            raise StoreError("AccessDenied", "the scope's day is not the day of X-Kvy-Date")
        uri = "/" + bucket + "/" + key if bucket else "/" + key
        canonical = kvy_signatures.v4_canonical_request(request.method, uri, query, request.headers.items())
        expected = kvy_signatures.v4_signature(secret, day, region, service, stamp, canonical)
        if not hmac.compare_digest(expected, fields.get("Signature", "")):
            to_sign = kvy_signatures.v4_string_to_sign(day, region, service, stamp, canonical)
            raise signature_mismatch(to_sign, canonical, fields.get("Signature", ""))
        return key_id

    def verify_s3_v2(self, request, auth, split):
        from botocore.auth import HmacV1Auth
        from botocore.awsrequest import HTTPHeaders
        from botocore.credentials import Credentials

        key_id, _, signature = auth[len("AWS "):].rpartition(":")
        secret = self.secret_of(key_id)
        amz_date = request.header("x-amz-date")
        date = request.header("Date", "")
        self.check_time(self.http_date(amz_date if amz_date is not None else date))

        class ReceivedDate(HmacV1Auth):
            def _get_date(self):
                # The Date that came with the request, not now; none when x-amz-date dates it.
                return "" if amz_date is not None else date

        headers = HTTPHeaders()
        for name, value in request.headers.items():
            if name.lower() != "authorization":
                headers[name] = value
        auth_v2 = ReceivedDate(Credentials(key_id, secret))
        expected = auth_v2.get_signature(request.method, split, headers)
        if not hmac.compare_digest(expected, signature):
            raise signature_mismatch(auth_v2.canonical_string(request.method, split, headers), None, signature)
        return key_id

    def verify_s3_v4(self, request, auth, split):
        from botocore.auth import S3SigV4Auth
        from botocore.awsrequest import AWSRequest
        from botocore.credentials import Credentials

        fields = {}
        for part in auth[len("AWS4-HMAC-SHA256 "):].split(","):
            name, _, value = part.strip().partition("=")
            fields[name] = value
        credential = fields.get("Credential", "").split("/")
        if len(credential) != 5 or credential[4] != "aws4_request":
            raise StoreError("AccessDenied", "bad credential scope")
        key_id, day, region, service, _ = credential
        secret = self.secret_of(key_id)
        stamp = request.header("X-Amz-Date", "")
        self.check_time(self.basic_date(stamp))
        if stamp[:8] != day:
            raise StoreError("AccessDenied", "the scope's day is not the day of X-Amz-Date")
        signed = set(fields.get("SignedHeaders", "").split(";"))
        headers = {name: value for name, value in request.headers.items() if name.lower() in signed}
        url = "http://%s%s" % (request.header("Host", ""), request.path)
        aws_request = AWSRequest(method=request.method, url=url, headers=headers, data=request.body)
        aws_request.context["timestamp"] = stamp
        signer = S3SigV4Auth(Credentials(key_id, secret), service, region)
        canonical = signer.canonical_request(aws_request)
        to_sign = signer.string_to_sign(aws_request, canonical)
        expected = signer.signature(to_sign, aws_request)
        if signer.signed_headers(signer.headers_to_sign(aws_request)) != fields.get("SignedHeaders"):
            raise StoreError("SignatureDoesNotMatch", "the signed headers are not the headers received")
        if not hmac.compare_digest(expected, fields.get("Signature", "")):
            raise signature_mismatch(to_sign, canonical, fields.get("Signature", ""))
        return key_id


if __name__ == "__main__":
    sys.exit(emulator_base.main(ObjectStore))
