"""Object reads, copies, restores, tags and bucket settings of the object store emulator
(object_store.py), in both dialects ("x-kvy-" and "x-amz-" headers):

  HEAD /<b>/<k>[?versionId]     Content-Length, ETag, Last-Modified, Content-Type (as the
                                PUT sent it, application/octet-stream otherwise), storage
                                class (absent for the default class), the CRC-32 meta value
                                as stored, x-kvy-hash-crc64ecma (CRC-64/XZ, decimal), version
                                id, object type, restore state; the meta headers as stored
  HEAD /<b>/<k>?objectMeta      (Kvy) the smaller header set of GetObjectMeta
  GET  /<b>/<k>[?versionId]     the body, or with "Range: bytes=a-b" / "bytes=a-" 206 and
                                Content-Range (416 InvalidRange past the end); an object of an
                                archive class answers 403 InvalidObjectState until restored
  DELETE /<b>/<k>?versionId     removes that version; "x-kvy-delete-marker" tells whether it
                                was a delete marker, "x-kvy-version-id" names it. A plain
                                DELETE adds a delete marker and names it.
  PUT  with x-kvy-copy-source / x-amz-copy-source "/<b>/<%-encoded key>[?versionId=<id>]":
                                a server-side copy. Metadata and tags come from the source
                                (an untagged source leaves the copy untagged) unless the
                                directive says Replace/REPLACE; the storage class
                                from the request, else the source. "x-kvy-forbid-overwrite:
                                true" refuses an existing target (409 FileAlreadyExists), and so
                                does S3 "If-None-Match: *" (412 PreconditionFailed); a
                                "x-...-copy-source-if-match" ETag other than the source's
                                answers 412 PreconditionFailed. S3 refuses
                                a copy onto itself that changes nothing (400 InvalidRequest).
                                A source of an archive class that is not restored cannot be
                                read, so its copy fails (403 InvalidObjectState); a self-copy
                                with a new class is how objects move between classes, and
                                HEAD names the class in the asking dialect's header.
  PUT  ?partNumber&uploadId with a copy source (and x-...-copy-source-range): UploadPartCopy;
                                the part is kept under the upload id; CopyPartResult
  POST ?restore                 RestoreRequest/Days (and JobParameters/Tier or
                                GlacierJobParameters/Tier, one of Expedited, Standard, Bulk;
                                kept in the state): an archived object starts restoring
                                (restore header 'ongoing-request="true"'); a repeat while it
                                restores answers 409 RestoreAlreadyInProgress; after
                                RESTORE_SECONDS of the store's clock it is restored, with
                                'ongoing-request="false", expiry-date="<date>"', Days later.
                                A restore of an object in no archive class: InvalidObjectState.
  PUT/GET/DELETE ?tagging       the tag set, kept verbatim (Key and Value as sent; a Tag
                                without either is MalformedXML)
  PUT/GET /<b>?bucketArchiveDirectRead   ArchiveDirectReadConfiguration/Enabled
  GET  /<b>?bucketInfo          BucketInfo/Bucket with CreationDate, Versioning, endpoints,
                                Location, StorageClass, ServerSideEncryptionRule/SSEAlgorithm

Control: POST /__control/clock {"advance": seconds} moves the store's clock forward (the
restore timer runs on it); the state lists restores, tags, part copies and bucket switches.
"""

import functools
import hashlib
import sys
import time
import xml.etree.ElementTree as ElementTree
from email.utils import formatdate
from urllib.parse import unquote

import block_fixtures
import listing
import object_writes

RESTORE_SECONDS = 3600
KVY_ARCHIVE = {"Archive", "ColdArchive", "DeepColdArchive"}
S3_ARCHIVE = {"GLACIER", "DEEP_ARCHIVE"}
RESTORE_TIERS = {"Expedited", "Standard", "Bulk"}


def crc64(data):
    """CRC-64/XZ (ECMA-182 polynomial, reflected, complemented in and out): object_writes'."""
    return object_writes.CRC64(data)


def object_crc64(obj):
    if getattr(obj, "crc64_value", None) is None:
        obj.crc64_value = crc64(obj.body)
    return obj.crc64_value


@functools.lru_cache(maxsize=4096)
def http_date(seconds):
    """formatdate(seconds, usegmt=True), kept per value: every HEAD and GET answers its
    object's Last-Modified, and formatting the date is a good part of that answer."""
    return formatdate(seconds, usegmt=True)


def store_error(code, message):
    return listing.store_error(STORE[0], code, message)


STORE = [None]


def init_state(store):
    STORE[0] = store
    store.clock_offset = 0.0
    store.restores = {}  # (bucket, key) -> {"ready": t, "days": d}
    store.tags = {}  # (bucket, key) -> [(key, value)] as sent
    store.part_copies = {}  # upload id -> {part number: bytes}
    store.archive_direct_read = {}  # bucket -> bool
    store.block_tokens = None  # {"bucket", "prefix"} while ranged block reads need their token


def configure(store, settings):
    """Takes this module's switch out of settings; returns what is left for others.
    {"block_tokens": {"bucket": b, "prefix": "data/.tqrdata/"}} makes every ranged GET of a
    block object of that bucket ("<prefix><blockId>" or a composed block's slice
    "<prefix><blockId>/<n>") carry "x-kvy-hdfs-block-token" equal to the token the namespace
    hands out for the block (block_fixtures.block_token_password); null turns it off."""
    rest = dict(settings or {})
    if "block_tokens" in rest:
        value = rest.pop("block_tokens")
        store.block_tokens = None if value is None else {"bucket": value["bucket"], "prefix": value.get("prefix", "")}
    return rest


def check_block_token(store, request, bucket, key):
    wanted = getattr(store, "block_tokens", None)
    if not wanted or wanted["bucket"] != bucket or not key.startswith(wanted["prefix"]):
        return
    if request.header("Range") is None:
        return
    parts = key[len(wanted["prefix"]):].split("/")
    if not parts[0].isdigit() or len(parts) > 2 or (len(parts) == 2 and not parts[1].isdigit()):
        return
    if request.header("x-kvy-hdfs-block-token") != block_fixtures.block_token_password(int(parts[0])):
        raise store_error("AccessDenied", "Invalid block token")


def snapshot(store):
    now = now_of(store)
    return {
        "clock_offset": store.clock_offset,
        "restores": {"%s/%s" % k: {"days": v["days"], "restored": now >= v["ready"], "tier": v.get("tier")}
                     for k, v in store.restores.items()},
        "tags": {"%s/%s" % k: v for k, v in store.tags.items()},
        "part_copies": {upload: {str(n): len(b) for n, b in parts.items()} for upload, parts in store.part_copies.items()},
        "archive_direct_read": store.archive_direct_read,
    }


def now_of(store):
    return time.time() + store.clock_offset


def control_clock(store, spec):
    store.clock_offset += float(spec.get("advance", 0))


def parse_query(split):
    query = {}
    for item in split.query.split("&") if split.query else []:
        name, _, value = item.partition("=")
        query[unquote(name)] = unquote(value)
    return query


def storage_class_of(obj, dialect):
    return listing.storage_class(obj, dialect)


def is_archived(obj, dialect):
    return storage_class_of(obj, dialect) in (KVY_ARCHIVE | S3_ARCHIVE)


def is_restored(store, bucket, key):
    state = store.restores.get((bucket, key))
    return state is not None and now_of(store) >= state["ready"]


def find_version(store, bucket, key, version_id):
    """The stored object of one version (None for a delete marker), or NoSuchVersion."""
    for version in store.versions.get(bucket, {}).get(key, []):
        if version.version_id == version_id:
            return version
    raise store_error("NoSuchVersion", "The specified version does not exist.")


def latest_version_id(store, bucket, key):
    history = store.versions.get(bucket, {}).get(key, [])
    return history[-1].version_id if history else ""


def restore_header(store, bucket, key):
    state = store.restores.get((bucket, key))
    if state is None:
        return None
    if now_of(store) < state["ready"]:
        return 'ongoing-request="true"'
    expiry = state["ready"] + state["days"] * 86400
    return 'ongoing-request="false", expiry-date="%s"' % formatdate(expiry, usegmt=True)


def object_headers(store, dialect, bucket, key, obj, version_id):
    prefix = "x-kvy-" if dialect == "kvy" else "x-amz-"
    headers = dict(obj.headers)
    # The class is kept under the header of the dialect that set it; each dialect answers it
    # under its own name.
    stored_class = headers.pop("x-kvy-storage-class", None) or headers.pop("x-amz-storage-class", None)
    if stored_class:
        headers[prefix + "storage-class"] = stored_class
    headers.update({"ETag": '"%s"' % obj.etag, "Last-Modified": http_date(obj.modified),
                    prefix + "version-id": version_id})
    if dialect == "kvy":
        headers["x-kvy-hash-crc64ecma"] = str(object_crc64(obj))
        headers["x-kvy-object-type"] = getattr(obj, "object_type", "Normal")
        if headers["x-kvy-object-type"] == "Appendable":
            headers["x-kvy-next-append-position"] = str(len(obj.body))
    restore = restore_header(store, bucket, key)
    if restore is not None:
        headers[prefix + "restore"] = restore
    return headers


def answer_object(store, request, dialect, headers, bucket, key, split):
    """The answer to one of this module's object requests, or None for the store's plain
    PUT, GET, HEAD and DELETE."""
    query = parse_query(split)
    objects = store.buckets[bucket]
    prefix = "x-kvy-" if dialect == "kvy" else "x-amz-"
    method = request.method
    if "restore" in query and method == "POST":
        return restore(store, request, dialect, headers, bucket, key)
    if "tagging" in query:
        return tagging(store, request, headers, bucket, key)
    copy_source = request.header(prefix + "copy-source")
    if method == "PUT" and copy_source is not None:
        if "uploadId" in query:
            return upload_part_copy(store, request, dialect, headers, copy_source, query)
        return copy_object(store, request, dialect, headers, bucket, key, copy_source)
    if method in ("GET", "HEAD"):
        if "versionId" in query:
            version = find_version(store, bucket, key, query["versionId"])
            if version.delete_marker:
                raise store_error("MethodNotAllowed", "The specified version is a delete marker.")
            obj, version_id = version.obj, version.version_id
        else:
            obj = objects.get(key)
            if obj is None:
                raise store_error("NoSuchKey", "The specified key does not exist.")
            version_id = latest_version_id(store, bucket, key)
        headers.update(object_headers(store, dialect, bucket, key, obj, version_id))
        headers.setdefault("Content-Type", "application/octet-stream")
        if method == "HEAD":
            headers["Content-Length"] = str(len(obj.body))
            if "objectMeta" in query:
                keep = {"ETag", "Last-Modified", "Content-Length", "x-kvy-version-id", "x-kvy-hash-crc64ecma",
                        "x-kvy-storage-class", "x-kvy-request-id", "x-kvy-server-time"}
                for name in [name for name in headers if name not in keep]:
                    del headers[name]
            return listing.Response(200, b"", headers)
        check_block_token(store, request, bucket, key)
        if is_archived(obj, dialect):
            header = restore_header(store, bucket, key)
            if header is None or "true" in header:
                raise store_error("InvalidObjectState", "The operation is not valid for the object's storage class.")
        return ranged_body(request, headers, obj.body)
    if method == "DELETE" and "versionId" in query:
        history = store.versions.get(bucket, {}).get(key, [])
        version = find_version(store, bucket, key, query["versionId"])
        history.remove(version)
        live = [v for v in history if not v.delete_marker]
        if history and not history[-1].delete_marker:
            objects[key] = history[-1].obj
        else:
            objects.pop(key, None)
        if not live and not history:
            store.versions.get(bucket, {}).pop(key, None)
        headers[prefix + "version-id"] = version.version_id
        if version.delete_marker:
            headers[prefix + "delete-marker"] = "true"
        return listing.Response(204, b"", headers)
    if method == "DELETE":
        objects.pop(key, None)
        listing.note_delete(store, bucket, key)
        history = store.versions.get(bucket, {}).get(key, [])
        if history and history[-1].delete_marker:
            headers[prefix + "delete-marker"] = "true"
            headers[prefix + "version-id"] = history[-1].version_id
        store.restores.pop((bucket, key), None)
        store.tags.pop((bucket, key), None)
        return listing.Response(204, b"", headers)
    return None


def ranged_body(request, headers, body):
    wanted = request.header("Range")
    if wanted is None:
        return listing.Response(200, body, headers)
    spec = wanted[len("bytes="):] if wanted.startswith("bytes=") else ""
    first, _, last = spec.partition("-")
    try:
        start = int(first)
        end = int(last) if last else len(body) - 1
    except ValueError:
        return listing.Response(200, body, headers)
    if start >= len(body) or end < start:
        headers["Content-Range"] = "bytes */%d" % len(body)
        raise store_error("InvalidRange", "The requested range is not satisfiable")
    end = min(end, len(body) - 1)
    headers["Content-Range"] = "bytes %d-%d/%d" % (start, end, len(body))
    # A stored body is bytes that nothing changes in place: an overwrite or an append stores
    # new bytes and a delete drops the object, so a view of the range is the range as it was
    # asked for, for as long as it is sent (outside the store's lock), without a copy of the
    # range per GET. A body that could change in place is copied.
    if isinstance(body, bytes):
        return listing.Response(206, memoryview(body)[start:end + 1], headers)
    return listing.Response(206, bytes(body[start:end + 1]), headers)


def parse_copy_source(store, text):
    source, _, version = text.partition("?")
    parts = source.lstrip("/").split("/", 1)
    if len(parts) != 2 or not parts[1]:
        raise store_error("InvalidArgument", "the copy source names no object")
    bucket, key = parts[0], unquote(parts[1])
    if bucket not in store.buckets:
        raise store_error("NoSuchBucket", "The specified bucket does not exist")
    if version:
        name, _, value = version.partition("=")
        if name != "versionId":
            raise store_error("InvalidArgument", "unknown copy source parameter " + name)
        found = find_version(store, bucket, key, unquote(value))
        if found.delete_marker:
            raise store_error("InvalidRequest", "The copy source is a delete marker.")
        return bucket, key, found.obj
    obj = store.buckets[bucket].get(key)
    if obj is None:
        raise store_error("NoSuchKey", "The specified key does not exist.")
    return bucket, key, obj


def copy_object(store, request, dialect, headers, bucket, key, copy_source):
    prefix = "x-kvy-" if dialect == "kvy" else "x-amz-"
    src_bucket, src_key, source = parse_copy_source(store, copy_source)
    objects = store.buckets[bucket]
    if dialect == "kvy" and request.header("x-kvy-forbid-overwrite") == "true" and key in objects:
        raise store_error("FileAlreadyExists", "The object already exists.")
    if dialect == "s3" and request.header("If-None-Match") == "*" and key in objects:
        raise store_error("PreconditionFailed", "At least one of the pre-conditions you specified did not hold")
    if_match = request.header(prefix + "copy-source-if-match")
    if if_match is not None and if_match.strip('"') != source.etag:
        raise store_error("PreconditionFailed", "At least one of the pre-conditions you specified did not hold")
    # An S3 archive class keeps its data offline until restored; the Kvy store moves an
    # archived object to a colder class without reading it, so only S3 refuses that copy.
    if dialect == "s3" and is_archived(source, dialect) and not is_restored(store, src_bucket, src_key):
        raise store_error("InvalidObjectState", "The operation is not valid for the object's storage class.")
    directive = (request.header(prefix + "metadata-directive") or "").lower()
    new_class = request.header(prefix + "storage-class")
    if dialect == "s3" and (src_bucket, src_key) == (bucket, key) and directive != "replace" and not new_class:
        raise store_error("InvalidRequest", "This copy request is illegal because it is trying to copy an object to "
                                            "itself without changing the object's metadata or storage class.")
    if directive == "replace":
        kept = {name.lower(): value for name, value in request.headers.items() if name.lower().startswith(prefix + "meta-")}
    else:
        kept = {name: value for name, value in source.headers.items() if name.startswith(prefix + "meta-")}
    kept.pop("x-kvy-storage-class", None)
    kept.pop("x-amz-storage-class", None)
    cls = new_class or source.headers.get("x-kvy-storage-class") or source.headers.get("x-amz-storage-class")
    if cls:
        kept[prefix + "storage-class"] = cls
    copied = type(source)(source.body, kept)
    # The copy's tags are the source's (none when it has none); Replace gives it no tags, as
    # no tagging header comes with the copy. A tag set the target held before never stays.
    tag_directive = (request.header(prefix + "tagging-directive") or "").lower()
    source_tags = None if tag_directive == "replace" else store.tags.get((src_bucket, src_key))
    if source_tags:
        store.tags[(bucket, key)] = list(source_tags)
    else:
        store.tags.pop((bucket, key), None)
    objects[key] = copied
    listing.note_put(store, bucket, key, copied)
    if cls in (KVY_ARCHIVE | S3_ARCHIVE) or (src_bucket, src_key) != (bucket, key):
        store.restores.pop((bucket, key), None)
    headers.update({"ETag": '"%s"' % copied.etag, "Last-Modified": formatdate(copied.modified, usegmt=True),
                    prefix + "version-id": latest_version_id(store, bucket, key), "Content-Type": "application/xml"})
    if dialect == "kvy":
        headers["x-kvy-hash-crc64ecma"] = str(object_crc64(copied))
        if "x-kvy-meta-hash-crc32ecma" in kept:
            headers["x-kvy-meta-hash-crc32ecma"] = kept["x-kvy-meta-hash-crc32ecma"]
    body = ('<?xml version="1.0" encoding="UTF-8"?>\n<CopyObjectResult><LastModified>%s</LastModified>'
            '<ETag>&quot;%s&quot;</ETag></CopyObjectResult>' % (listing.iso_time(copied.modified), copied.etag))
    return listing.Response(200, body, headers)


def upload_part_copy(store, request, dialect, headers, copy_source, query):
    prefix = "x-kvy-" if dialect == "kvy" else "x-amz-"
    _, _, source = parse_copy_source(store, copy_source)
    data = source.body
    wanted = request.header(prefix + "copy-source-range")
    if wanted is not None:
        first, _, last = wanted[len("bytes="):].partition("-")
        start, end = int(first), int(last)
        if start > end or end >= len(data):
            raise store_error("InvalidRange", "The requested range is not satisfiable")
        data = data[start:end + 1]
    match = request.header(prefix + "copy-source-if-match")
    if match is not None and match.strip('"') != source.etag:
        raise store_error("PreconditionFailed", "At least one of the pre-conditions you specified did not hold")
    none_match = request.header(prefix + "copy-source-if-none-match")
    if none_match is not None and none_match.strip('"') == source.etag:
        raise store_error("PreconditionFailed", "At least one of the pre-conditions you specified did not hold")
    number = int(query.get("partNumber", "0"))
    store.part_copies.setdefault(query["uploadId"], {})[number] = data
    etag = hashlib.md5(data).hexdigest()
    upload = store.uploads.get(query["uploadId"])
    if upload is not None:
        # A copied part belongs to the multipart upload like an uploaded one.
        upload.parts[number] = (data, etag)
    headers["Content-Type"] = "application/xml"
    body = ('<?xml version="1.0" encoding="UTF-8"?>\n<CopyPartResult><LastModified>%s</LastModified>'
            '<ETag>&quot;%s&quot;</ETag></CopyPartResult>' % (listing.iso_time(now_of(store)), etag))
    return listing.Response(200, body, headers)


def restore(store, request, dialect, headers, bucket, key):
    obj = store.buckets[bucket].get(key)
    if obj is None:
        raise store_error("NoSuchKey", "The specified key does not exist.")
    if not is_archived(obj, dialect):
        raise store_error("InvalidObjectState", "The object is in no archive storage class.")
    try:
        root = ElementTree.fromstring(request.body) if request.body else None
    except ElementTree.ParseError:
        raise store_error("MalformedXML", "The XML you provided was not well-formed")
    days_text = root.findtext("Days") if root is not None else None
    try:
        days = int(days_text) if days_text else 1
    except ValueError:
        raise store_error("InvalidArgument", "Days must be a number")
    if days < 1:
        raise store_error("InvalidArgument", "Days must be positive")
    tier = None
    if root is not None:
        tier = root.findtext("JobParameters/Tier") or root.findtext("GlacierJobParameters/Tier")
    if tier is not None and tier not in RESTORE_TIERS:
        raise store_error("MalformedXML", "Unknown restore tier " + tier)
    state = store.restores.get((bucket, key))
    now = now_of(store)
    if state is not None and now < state["ready"]:
        raise store_error("RestoreAlreadyInProgress", "Object restore is already in progress")
    if state is not None:
        # A restored object: the copy stays readable for the new number of days.
        state["days"] = days
        return listing.Response(200, b"", headers)
    store.restores[(bucket, key)] = {"ready": now + RESTORE_SECONDS, "days": days, "tier": tier}
    return listing.Response(202, b"", headers)


def tagging(store, request, headers, bucket, key):
    if key not in store.buckets[bucket]:
        raise store_error("NoSuchKey", "The specified key does not exist.")
    if request.method == "PUT":
        try:
            root = ElementTree.fromstring(request.body)
        except ElementTree.ParseError:
            raise store_error("MalformedXML", "The XML you provided was not well-formed")
        # A Tag needs its Key and its Value element; an empty value is a Value without text.
        tags = list(root.iter("Tag"))
        if any(tag.find("Key") is None or tag.find("Value") is None for tag in tags):
            raise store_error("MalformedXML", "The XML you provided was not well-formed")
        pairs = [(tag.findtext("Key") or "", tag.findtext("Value") or "") for tag in tags]
        store.tags[(bucket, key)] = pairs
        return listing.Response(200, b"", headers)
    if request.method == "DELETE":
        store.tags.pop((bucket, key), None)
        return listing.Response(204, b"", headers)
    if request.method == "GET":
        tags = "".join("<Tag><Key>%s</Key><Value>%s</Value></Tag>" % (listing.text(k), listing.text(v))
                       for k, v in store.tags.get((bucket, key), []))
        headers["Content-Type"] = "application/xml"
        return listing.Response(200, '<?xml version="1.0" encoding="UTF-8"?>\n<Tagging><TagSet>%s</TagSet></Tagging>'
                                % tags, headers)
    raise store_error("MethodNotAllowed", "tagging method not served: " + request.method)


def answer_bucket(store, request, dialect, headers, bucket, split):
    """Bucket settings of this module, or None for the listings and the multi-delete."""
    query = parse_query(split)
    if "bucketArchiveDirectRead" in query:
        if request.method == "PUT":
            try:
                enabled = ElementTree.fromstring(request.body).findtext("Enabled")
            except ElementTree.ParseError:
                raise store_error("MalformedXML", "The XML you provided was not well-formed")
            if enabled not in ("true", "false"):
                raise store_error("InvalidArgument", "Enabled must be true or false")
            store.archive_direct_read[bucket] = enabled == "true"
            return listing.Response(200, b"", headers)
        if request.method == "GET":
            headers["Content-Type"] = "application/xml"
            return listing.Response(200, "<ArchiveDirectReadConfiguration><Enabled>%s</Enabled>"
                                         "</ArchiveDirectReadConfiguration>"
                                    % ("true" if store.archive_direct_read.get(bucket) else "false"), headers)
    if "bucketInfo" in query and request.method == "GET":
        headers["Content-Type"] = "application/xml"
        return listing.Response(200, (
            '<?xml version="1.0" encoding="UTF-8"?>\n<BucketInfo><Bucket>'
            "<CreationDate>2026-01-02T03:04:05.678Z</CreationDate><ExtranetEndpoint>kvy-test.example.com"
            "</ExtranetEndpoint><IntranetEndpoint>kvy-test-internal.example.com</IntranetEndpoint>"
            "<Location>kvy-test</Location><Marshvault>Disabled</Marshvault><Name>%s</Name>"
            "<StorageClass>Standard</StorageClass><Versioning>Enabled</Versioning>"
            "<ServerSideEncryptionRule><SSEAlgorithm>KMS</SSEAlgorithm></ServerSideEncryptionRule>"
            "</Bucket></BucketInfo>" % listing.text(bucket)), headers)
    return None


if __name__ == "__main__":
    sys.exit("a module of object_store.py")
