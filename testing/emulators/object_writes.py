"""Writes of the object store emulator (object_store.py): whole-object PUT, append,
multipart uploads, batch copy, symbolic links and prefix links.

  PUT  /<b>/<k>                         stores the object (type Normal). "x-kvy-forbid-overwrite:
                                        true" refuses an existing key with 409 FileAlreadyExists,
                                        S3 "If-None-Match: *" with 412 PreconditionFailed. The
                                        Content-Type sent is kept and answered on HEAD and GET.
                                        Answers
                                        ETag, and in the Kvy dialect x-kvy-version-id and
                                        x-kvy-hash-crc64ecma (CRC-64/XZ of the body, decimal).
                                        A Content-MD5 sent (and checked) is kept and answered on
                                        HEAD and GET.
  POST /<b>/<k>?append&position=N       Kvy: appends at N, which must be the object's length
                                        (409 PositionNotEqualToLength); a key holding an object
                                        of another type is refused (409 ObjectNotAppendable).
                                        Answers x-kvy-next-append-position and the CRC-64.
  POST /<b>/<k>?uploads                 initiates: InitiateMultipartUploadResult (Bucket, Key,
                                        UploadId); metadata, storage class and the overwrite
                                        protection are kept for the complete.
  PUT  /<b>/<k>?partNumber&uploadId     one part (1..10000); answers ETag and the part's CRC-64.
  GET  /<b>/<k>?uploadId&part-number-marker&max-parts    ListPartsResult
  POST /<b>/<k>?uploadId                completes from a CompleteMultipartUpload body (parts
                                        ascending, each uploaded with that ETag: InvalidPartOrder,
                                        InvalidPart otherwise); the object's type is Multipart and
                                        its ETag "<MD5 of the parts' MD5s>-<number of parts>".
  DELETE /<b>/<k>?uploadId              aborts (404 NoSuchUpload for an unknown id)
  GET  /<b>?uploads&prefix&delimiter&key-marker&upload-id-marker&max-uploads
                                        ListMultipartUploadsResult; the encoding type comes as the
                                        query key or (Kvy) the request header "encoding-type"
  POST /<b>?copy                        Kvy batch copy of a Copy body: BatchCopyResult with
                                        Success (SourceKey, TargetKey, ETag) and Failed
                                        (SourceKey, TargetKey, ErrorStatus) entries
  PUT  /<b>/<k>?symlink                 Kvy: a link to the percent-encoded "x-kvy-symlink-target";
                                        the overwrite protection as for PUT. A prefix link is the
                                        same request on the destination key.
  GET  /<b>/<k>?symlink[&versionId]     Kvy: ETag, x-kvy-version-id, x-kvy-symlink-target,
                                        Last-Modified; 404 NoSuchKey, 400 NotSymlink

POST /__control/config {"batch_copy_fail": [{"source": k, "count": n, "report_source": s,
"report_target": t}]} makes batch copies leave source k uncopied and answer it as failed (n
times, -1 always), naming s and t in the answer when given.
POST /__control/config {"another_writer": {"bucket": b, "key": k, "body": text}} has another client
store an object with that body under k just before the next write of k (a PUT of any kind: a
whole object, a copy, a link; or an append) is served, once; the write then finds the key taken.
With "parts": n (2 or more) the other client uploaded the body in n parts of about equal size, so
the object has the multipart ETag "<MD5 of the parts' MD5s>-<n>"; with "appendable": true it
appended the body, so the object is appendable (an append at another position is refused
PositionNotEqualToLength).
POST /__control/config {"source_replaced": {"bucket": b, "key": k, "body": text}} has another
client replace object k with that body just after the next copy whose source is k is served, once
(the copy took the object as it was; its source then holds another).
POST /__control/config {"qos_delay": "120"} adds "x-kvy-qos-delay-time" with that text to every
successful answer of PUT, append and part upload ("" turns it off); {"crc64": false} leaves the
CRC-64 headers out (for throughput runs, where the digest would dominate); {"lock": [bucket, key]}
marks a stored object as locked, so that a multi-delete answers an Error entry for it.
"""

import ctypes
import ctypes.util
import hashlib
import sys
import time
import uuid
import xml.etree.ElementTree as ElementTree
from email.utils import formatdate
from urllib.parse import quote, unquote, unquote_plus, urlsplit

WRITE_ERROR_STATUS = {
    "PreconditionFailed": 412, "PositionNotEqualToLength": 409, "ObjectNotAppendable": 409, "NoSuchUpload": 404,
    "InvalidPart": 400, "InvalidPartOrder": 400, "MalformedXML": 400, "NotSymlink": 400, "FileImmutable": 409,
}


def _crc64_function():
    """CRC-64/XZ (ECMA-182 reflected), from liblzma when present, else a table in Python."""
    name = ctypes.util.find_library("lzma") or "liblzma.so.5"
    try:
        library = ctypes.CDLL(name)
        library.lzma_crc64.restype = ctypes.c_uint64
        library.lzma_crc64.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint64]
        return lambda data, crc=0: library.lzma_crc64(data, len(data), crc)
    except (OSError, AttributeError):
        table = []
        for byte in range(256):
            value = byte
            for _ in range(8):
                value = (value >> 1) ^ (0xC96C5795D7870F42 if value & 1 else 0)
            table.append(value)

        def crc64(data, crc=0):
            crc ^= 0xFFFFFFFFFFFFFFFF
            for byte in data:
                crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8)
            return crc ^ 0xFFFFFFFFFFFFFFFF
        return crc64


CRC64 = _crc64_function()


def store_module(store):
    return sys.modules[type(store).__module__]


def fail(store, code, message):
    module = store_module(store)
    module.ERROR_STATUS.setdefault(code, WRITE_ERROR_STATUS.get(code, 400))
    return module.StoreError(code, message)


def Response(status, body, headers):
    return sys.modules["emulator_base"].Response(status, body, headers)


def text(value):
    return value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def reset(store):
    store.uploads = {}  # upload id -> Upload
    store.write_settings = {"qos_delay": "", "crc64": True}
    store.batch_copy_faults = []
    store.another_writer = None
    store.source_replaced = None


def snapshot(store):
    """The pending uploads (id -> bucket, key, part numbers) and the type of every object."""
    return {
        "uploads": {u.upload_id: {"bucket": u.bucket, "key": u.key, "parts": sorted(u.parts)}
                    for u in getattr(store, "uploads", {}).values()},
        "types": {name: {key: getattr(obj, "object_type", "Normal") for key, obj in objects.items()}
                  for name, objects in store.buckets.items()},
        "symlinks": {name: {key: obj.symlink_target for key, obj in objects.items()
                            if getattr(obj, "object_type", "") == "Symlink"}
                     for name, objects in store.buckets.items()},
    }


def configure(store, settings):
    """Takes this module's switches out of settings; returns what is left for others."""
    rest = dict(settings or {})
    with store.lock:
        for name in ("qos_delay", "crc64"):
            if name in rest:
                store.write_settings[name] = rest.pop(name)
        if "batch_copy_fail" in rest:
            # [{"source": k, "count": n, "report_source": s, "report_target": t}]: a batch copy
            # leaves source k uncopied (n times, -1 always) and answers it as a Failed entry,
            # naming s and t instead of the real pair when given.
            store.batch_copy_faults = [dict(rule) for rule in rest.pop("batch_copy_fail")]
        if "another_writer" in rest:
            # {"bucket": b, "key": k, "body": text}: another client's write of k lands just
            # before the next write of k is served (see take_another_writer).
            store.another_writer = dict(rest.pop("another_writer"))
        if "source_replaced" in rest:
            # {"bucket": b, "key": k, "body": text}: another client's write of k lands just after
            # the next copy of k is served (see take_source_replacement).
            store.source_replaced = dict(rest.pop("source_replaced"))
        if "lock" in rest:
            # Marks a stored object as one a multi-delete must refuse (listing.py's rule).
            bucket, key = rest.pop("lock")
            obj = store.buckets[bucket][key]
            obj.headers["x-kvy-meta-locked"] = "true"
            obj.headers["x-amz-meta-locked"] = "true"
    return rest


class Upload:
    def __init__(self, bucket, key, kept, forbid):
        self.upload_id = uuid.uuid4().hex
        self.bucket = bucket
        self.key = key
        self.kept = kept  # metadata and storage-class headers of the object to be
        self.forbid = forbid
        self.initiated = time.time()
        self.parts = {}  # part number -> (body, etag)


def kept_headers(request, prefix):
    return {name.lower(): value for name, value in request.headers.items()
            if name.lower().startswith(prefix + "meta-") or name.lower() == prefix + "storage-class"}


def forbids_overwrite(request, dialect):
    if dialect == "kvy":
        return request.header("x-kvy-forbid-overwrite", "") == "true"
    return request.header("If-None-Match", "") == "*"


def check_overwrite(store, dialect, objects, key, forbid):
    if forbid and key in objects:
        if dialect == "kvy":
            raise fail(store, "FileAlreadyExists", "The object exists and overwriting it is forbidden.")
        raise fail(store, "PreconditionFailed", "At least one of the pre-conditions you specified did not hold")


def stored(store, bucket, key, body, kept, object_type, parts=None):
    module = store_module(store)
    obj = module.StoredObject(body, kept, parts)
    obj.object_type = object_type
    store.buckets[bucket][key] = obj
    sys.modules["listing"].note_put(store, bucket, key, obj)
    return obj


def version_of(store, bucket, key):
    history = store.versions.get(bucket, {}).get(key, [])
    return history[-1].version_id if history else ""


def write_headers(store, dialect, headers, crc_of=None, crc=None):
    """The QoS header and, in the Kvy dialect, the CRC-64 of the given bytes (or the CRC-64
    already taken of them)."""
    settings = store.write_settings
    if settings["qos_delay"]:
        headers["x-kvy-qos-delay-time"] = str(settings["qos_delay"])
    if dialect == "kvy" and crc_of is not None and settings["crc64"]:
        headers["x-kvy-hash-crc64ecma"] = str(crc if crc is not None else CRC64(crc_of))


def digest_part(request, split, query):
    """Takes the MD5 and CRC-64 of a part upload's body into request.part_digests before the
    store's lock is held (both release the interpreter lock on large buffers)."""
    if request.method != "PUT" or not request.body:
        return
    names = {name for name, _ in query}
    if "uploadId" in names and "partNumber" in names:
        request.part_digests = (hashlib.md5(request.body).hexdigest(), CRC64(request.body))


def take_another_writer(store, request, bucket, key, query):
    """Stores the other client's object of the "another_writer" switch when this request is
    the write of its key it waits for (a PUT, not of a part or a tag set, or an append); the
    switch is then used up."""
    race = store.another_writer
    if race is None:
        return
    put = request.method == "PUT" and "uploadId" not in query and "tagging" not in query
    append = request.method == "POST" and "append" in query
    if not put and not append:
        return
    if (race["bucket"], race["key"]) != (bucket, key):
        return
    store.another_writer = None
    body = race.get("body", "").encode("utf-8")
    count = int(race.get("parts", 0))
    if count >= 2:
        size = -(-len(body) // count)
        bodies = [body[i * size:(i + 1) * size] for i in range(count)]
        obj = stored(store, bucket, key, None, {}, "Multipart", bodies)
        digest = hashlib.md5(b"".join(hashlib.md5(part).digest() for part in bodies)).hexdigest()
        obj.etag = "%s-%d" % (digest, count)
    else:
        stored(store, bucket, key, body, {}, "Appendable" if race.get("appendable") else "Normal")
    store.tags.pop((bucket, key), None)


def take_source_replacement(store, request, answered):
    """Stores the other client's object of the "source_replaced" switch when `answered` is the
    served answer of a copy of its key; the switch is then used up."""
    race = getattr(store, "source_replaced", None)
    if race is None or answered is None or answered.status != 200:
        return
    source = request.header("x-kvy-copy-source") or request.header("x-amz-copy-source")
    if source is None:
        return
    bucket, _, key = unquote(source.split("?")[0]).lstrip("/").partition("/")
    if (race["bucket"], race["key"]) != (bucket, key):
        return
    store.source_replaced = None
    stored(store, bucket, key, race.get("body", "").encode("utf-8"), {}, "Normal")
    store.tags.pop((bucket, key), None)


def answer(store, request, dialect, headers, bucket, key):
    """The answer of a write this module serves, or None for any other request."""
    if not hasattr(store, "uploads"):
        reset(store)
    split = urlsplit(request.path)
    query = {}
    for item in split.query.split("&") if split.query else []:
        name, _, value = item.partition("=")
        query[unquote_plus(name)] = unquote_plus(value)
    method = request.method
    take_another_writer(store, request, bucket, key, query)
    copying = request.header("x-kvy-copy-source") is not None or request.header("x-amz-copy-source") is not None
    if not key:
        if method == "GET" and "uploads" in query:
            return list_uploads(store, request, dialect, headers, bucket, query)
        if method == "POST" and "copy" in query and dialect == "kvy":
            return batch_copy(store, request, headers, bucket)
        return None
    if method == "PUT" and not query and not copying:
        return put_object(store, request, dialect, headers, bucket, key)
    if method == "POST" and "append" in query and dialect == "kvy":
        return append_object(store, request, headers, bucket, key, query)
    if method == "POST" and "uploads" in query:
        return initiate(store, request, dialect, headers, bucket, key)
    if "uploadId" in query:
        if method == "PUT" and "partNumber" in query and not copying:
            return upload_part(store, request, dialect, headers, bucket, key, query)
        if method == "GET":
            return list_parts(store, headers, bucket, key, query)
        if method == "POST":
            return complete(store, request, dialect, headers, bucket, key, query)
        if method == "DELETE":
            upload_of(store, bucket, key, query)
            del store.uploads[query["uploadId"]]
            return Response(204, b"", headers)
    if "symlink" in query and dialect == "kvy":
        if method == "PUT":
            return put_symlink(store, request, headers, bucket, key)
        if method == "GET":
            return get_symlink(store, headers, bucket, key)
    return None


# --- whole objects and appends ---------------------------------------------------------------

def put_object(store, request, dialect, headers, bucket, key):
    prefix = "x-kvy-" if dialect == "kvy" else "x-amz-"
    objects = store.buckets[bucket]
    check_overwrite(store, dialect, objects, key, forbids_overwrite(request, dialect))
    kept = kept_headers(request, prefix)
    # The store keeps the MD5 a PUT was checked against and answers it on HEAD.
    if request.header("Content-MD5") is not None:
        kept["Content-MD5"] = request.header("Content-MD5")
    # And the Content-Type it came with, answered on HEAD and GET.
    if request.header("Content-Type") is not None:
        kept["Content-Type"] = request.header("Content-Type")
    obj = stored(store, bucket, key, request.body, kept, "Normal")
    headers["ETag"] = '"%s"' % obj.etag
    if dialect == "kvy":
        headers["x-kvy-version-id"] = version_of(store, bucket, key)
    write_headers(store, dialect, headers, request.body)
    return Response(200, b"", headers)


def append_object(store, request, headers, bucket, key, query):
    objects = store.buckets[bucket]
    existing = objects.get(key)
    try:
        position = int(query.get("position", ""))
    except ValueError:
        raise fail(store, "InvalidArgument", "position is no number")
    if existing is not None and getattr(existing, "object_type", "Normal") != "Appendable":
        raise fail(store, "ObjectNotAppendable", "The object is not appendable.")
    length = len(existing.body) if existing is not None else 0
    if position != length:
        raise fail(store, "PositionNotEqualToLength", "Position is not equal to file length.")
    kept = existing.headers if existing is not None else kept_headers(request, "x-kvy-")
    obj = stored(store, bucket, key, (existing.body if existing is not None else b"") + request.body, kept,
                 "Appendable")
    headers["ETag"] = '"%s"' % obj.etag
    headers["x-kvy-next-append-position"] = str(len(obj.body))
    headers["x-kvy-version-id"] = version_of(store, bucket, key)
    write_headers(store, "kvy", headers, obj.body)
    return Response(200, b"", headers)


# --- multipart uploads -------------------------------------------------------------------------

def upload_of(store, bucket, key, query):
    upload = store.uploads.get(query.get("uploadId", ""))
    if upload is None or upload.bucket != bucket or upload.key != key:
        raise fail(store, "NoSuchUpload", "The specified upload does not exist.")
    return upload


def initiate(store, request, dialect, headers, bucket, key):
    prefix = "x-kvy-" if dialect == "kvy" else "x-amz-"
    upload = Upload(bucket, key, kept_headers(request, prefix),
                    dialect == "kvy" and request.header("x-kvy-forbid-overwrite", "") == "true")
    store.uploads[upload.upload_id] = upload
    body = ('<?xml version="1.0" encoding="UTF-8"?>\n<InitiateMultipartUploadResult><Bucket>%s</Bucket>'
            "<Key>%s</Key><UploadId>%s</UploadId></InitiateMultipartUploadResult>"
            % (text(bucket), text(key), upload.upload_id))
    headers["Content-Type"] = "application/xml"
    return Response(200, body.encode("utf-8"), headers)


def upload_part(store, request, dialect, headers, bucket, key, query):
    upload = upload_of(store, bucket, key, query)
    try:
        number = int(query["partNumber"])
    except ValueError:
        number = 0
    if not 1 <= number <= 10000:
        raise fail(store, "InvalidArgument", "Part number must be an integer between 1 and 10000, inclusive")
    etag, crc = getattr(request, "part_digests", None) or (hashlib.md5(request.body).hexdigest(), None)
    upload.parts[number] = (request.body, etag)
    headers["ETag"] = '"%s"' % etag
    write_headers(store, dialect, headers, request.body, crc)
    return Response(200, b"", headers)


def list_parts(store, headers, bucket, key, query):
    upload = upload_of(store, bucket, key, query)
    marker = int(query.get("part-number-marker") or 0)
    limit = int(query.get("max-parts") or 1000)
    numbers = [n for n in sorted(upload.parts) if n > marker]
    page, truncated = numbers[:limit], len(numbers) > limit
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<ListPartsResult><Bucket>%s</Bucket><Key>%s</Key>'
             "<UploadId>%s</UploadId><PartNumberMarker>%d</PartNumberMarker><MaxParts>%d</MaxParts>"
             "<IsTruncated>%s</IsTruncated>" % (text(bucket), text(key), upload.upload_id, marker, limit,
                                               "true" if truncated else "false")]
    if page:
        parts.append("<NextPartNumberMarker>%d</NextPartNumberMarker>" % page[-1])
    for number in page:
        body, etag = upload.parts[number]
        parts.append('<Part><PartNumber>%d</PartNumber><ETag>"%s"</ETag><Size>%d</Size></Part>'
                     % (number, etag, len(body)))
    parts.append("</ListPartsResult>")
    headers["Content-Type"] = "application/xml"
    return Response(200, "".join(parts).encode("utf-8"), headers)


def complete(store, request, dialect, headers, bucket, key, query):
    upload = upload_of(store, bucket, key, query)
    try:
        root = ElementTree.fromstring(request.body or b"")
    except ElementTree.ParseError:
        raise fail(store, "MalformedXML", "the complete body is no XML document")
    if root.tag != "CompleteMultipartUpload":
        raise fail(store, "MalformedXML", "the complete body has no CompleteMultipartUpload root")
    chosen = []
    for part in root.findall("Part"):
        try:
            number = int(part.findtext("PartNumber") or "")
        except ValueError:
            raise fail(store, "MalformedXML", "a part without a number")
        etag = (part.findtext("ETag") or "").strip('"')
        if chosen and number <= chosen[-1]:
            raise fail(store, "InvalidPartOrder", "The list of parts was not in ascending order.")
        if number not in upload.parts or upload.parts[number][1] != etag:
            raise fail(store, "InvalidPart", "One or more of the specified parts could not be found.")
        chosen.append(number)
    if not chosen:
        raise fail(store, "MalformedXML", "no part to complete")
    forbid = upload.forbid or forbids_overwrite(request, dialect)
    check_overwrite(store, dialect, store.buckets[bucket], key, forbid)
    # The parts are joined when the object is first read, and its CRC-64 runs over them in
    # turn: copying a large object here would hold every other request behind the lock.
    bodies = [upload.parts[n][0] for n in chosen]
    del store.uploads[upload.upload_id]
    obj = stored(store, bucket, key, None, upload.kept, "Multipart", bodies)
    # As real stores do, the object keeps the multipart ETag: the MD5 of the parts' MD5s and
    # the number of parts. HEAD, GET and listings answer it.
    digest = hashlib.md5(b"".join(bytes.fromhex(upload.parts[n][1]) for n in chosen)).hexdigest()
    obj.etag = "%s-%d" % (digest, len(chosen))
    etag = '"%s"' % obj.etag
    if dialect == "kvy":
        headers["x-kvy-version-id"] = version_of(store, bucket, key)
    crc = None
    if dialect == "kvy" and store.write_settings["crc64"]:
        crc = 0
        for part in bodies:
            crc = CRC64(part, crc)
    write_headers(store, dialect, headers, bodies, crc)
    headers.pop("x-kvy-qos-delay-time", None)
    result = ('<?xml version="1.0" encoding="UTF-8"?>\n<CompleteMultipartUploadResult><Location>/%s/%s</Location>'
              "<Bucket>%s</Bucket><Key>%s</Key><ETag>%s</ETag></CompleteMultipartUploadResult>"
              % (text(bucket), text(quote(key)), text(bucket), text(key), text(etag)))
    headers["Content-Type"] = "application/xml"
    return Response(200, result.encode("utf-8"), headers)


def list_uploads(store, request, dialect, headers, bucket, query):
    prefix = query.get("prefix", "")
    delimiter = query.get("delimiter", "")
    key_marker = query.get("key-marker", "")
    id_marker = query.get("upload-id-marker", "")
    limit = int(query.get("max-uploads") or 1000)
    encoded = query.get("encoding-type") == "url" or (dialect == "kvy" and request.header("encoding-type") == "url")
    enc = (lambda value: quote(value, safe="/")) if encoded else (lambda value: value)
    uploads = sorted((u for u in store.uploads.values() if u.bucket == bucket and u.key.startswith(prefix)),
                     key=lambda u: (u.key, u.initiated, u.upload_id))
    entries, seen_prefixes = [], set()
    for upload in uploads:
        if key_marker and (upload.key < key_marker or (upload.key == key_marker and (
                not id_marker or (upload.initiated, upload.upload_id) <= id_order(store, id_marker)))):
            continue
        if delimiter:
            cut = upload.key.find(delimiter, len(prefix))
            if cut >= 0:
                common = upload.key[:cut + len(delimiter)]
                if common not in seen_prefixes and not (key_marker and common <= key_marker):
                    seen_prefixes.add(common)
                    entries.append((common, None))
                continue
        entries.append((upload.key, upload))
    page, truncated = entries[:limit], len(entries) > limit
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<ListMultipartUploadsResult><Bucket>%s</Bucket>'
             "<KeyMarker>%s</KeyMarker><UploadIdMarker>%s</UploadIdMarker>"
             % (text(bucket), text(enc(key_marker)), text(id_marker))]
    if page:
        last_key, last_upload = page[-1]
        parts.append("<NextKeyMarker>%s</NextKeyMarker><NextUploadIdMarker>%s</NextUploadIdMarker>"
                     % (text(enc(last_key)), last_upload.upload_id if last_upload is not None else ""))
    parts.append("<Delimiter>%s</Delimiter><Prefix>%s</Prefix><MaxUploads>%d</MaxUploads>"
                 "<IsTruncated>%s</IsTruncated>" % (text(enc(delimiter)), text(enc(prefix)), limit,
                                                   "true" if truncated else "false"))
    if encoded:
        parts.append("<EncodingType>url</EncodingType>")
    for name, upload in page:
        if upload is None:
            parts.append("<CommonPrefixes><Prefix>%s</Prefix></CommonPrefixes>" % text(enc(name)))
            continue
        storage_class = upload.kept.get(("x-kvy-" if dialect == "kvy" else "x-amz-") + "storage-class") or (
            "Standard" if dialect == "kvy" else "STANDARD")
        parts.append("<Upload><Key>%s</Key><UploadId>%s</UploadId><Initiated>%s</Initiated>"
                     "<StorageClass>%s</StorageClass></Upload>"
                     % (text(enc(name)), upload.upload_id,
                        time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(upload.initiated)), text(storage_class)))
    parts.append("</ListMultipartUploadsResult>")
    headers["Content-Type"] = "application/xml"
    return Response(200, "".join(parts).encode("utf-8"), headers)


def id_order(store, upload_id):
    upload = store.uploads.get(upload_id)
    return (upload.initiated, upload.upload_id) if upload is not None else (0, upload_id)


# --- batch copy --------------------------------------------------------------------------------

def batch_copy(store, request, headers, bucket):
    try:
        root = ElementTree.fromstring(request.body or b"")
    except ElementTree.ParseError:
        raise fail(store, "MalformedXML", "the copy body is no XML document")
    if root.tag != "Copy":
        raise fail(store, "MalformedXML", "the copy body has no Copy root")
    objects = store.buckets[bucket]
    success, failed = [], []
    for entry in root.findall("Object"):
        source = entry.findtext("SourceKey") or ""
        target = entry.findtext("TargetKey") or ""
        obj = objects.get(source)
        fault = next((rule for rule in getattr(store, "batch_copy_faults", [])
                      if rule.get("source") == source and rule.get("count", 1) != 0), None)
        if fault is not None:
            fault["count"] = fault.get("count", 1) - (1 if fault.get("count", 1) > 0 else 0)
            failed.append("<Object><SourceKey>%s</SourceKey><TargetKey>%s</TargetKey><ErrorStatus>InternalError"
                          "</ErrorStatus></Object>" % (text(fault.get("report_source", source)),
                                                       text(fault.get("report_target", target))))
            continue
        if obj is None or not target:
            failed.append("<Object><SourceKey>%s</SourceKey><TargetKey>%s</TargetKey><ErrorStatus>%s</ErrorStatus>"
                          "</Object>" % (text(source), text(target), "NoSuchKey" if obj is None else "InvalidTarget"))
            continue
        copy = stored(store, bucket, target, obj.body, dict(obj.headers), getattr(obj, "object_type", "Normal"))
        success.append('<Object><SourceKey>%s</SourceKey><TargetKey>%s</TargetKey><ETag>"%s"</ETag></Object>'
                       % (text(source), text(target), copy.etag))
    body = ('<?xml version="1.0" encoding="UTF-8"?>\n<BatchCopyResult><Success>%s</Success><Failed>%s</Failed>'
            "</BatchCopyResult>" % ("".join(success), "".join(failed)))
    headers["Content-Type"] = "application/xml"
    return Response(200, body.encode("utf-8"), headers)


# --- symbolic links ----------------------------------------------------------------------------

def put_symlink(store, request, headers, bucket, key):
    raw = request.header("x-kvy-symlink-target")
    if raw is None:
        raise fail(store, "InvalidArgument", "x-kvy-symlink-target is missing")
    objects = store.buckets[bucket]
    check_overwrite(store, "kvy", objects, key, request.header("x-kvy-forbid-overwrite", "") == "true")
    obj = stored(store, bucket, key, b"", kept_headers(request, "x-kvy-"), "Symlink")
    obj.symlink_target = unquote(raw)
    headers["ETag"] = '"%s"' % obj.etag
    headers["x-kvy-version-id"] = version_of(store, bucket, key)
    return Response(200, b"", headers)


def get_symlink(store, headers, bucket, key):
    obj = store.buckets[bucket].get(key)
    if obj is None:
        raise fail(store, "NoSuchKey", "The specified key does not exist.")
    if getattr(obj, "object_type", "Normal") != "Symlink":
        raise fail(store, "NotSymlink", "The specified object is not a symlink.")
    headers.update({"ETag": '"%s"' % obj.etag, "x-kvy-version-id": version_of(store, bucket, key),
                    "x-kvy-symlink-target": quote(obj.symlink_target, safe=""),
                    "Last-Modified": formatdate(obj.modified, usegmt=True)})
    return Response(200, b"", headers)
