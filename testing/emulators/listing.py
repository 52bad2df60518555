"""Bucket listings and multi-object delete of the object store emulator (object_store.py).

Every bucket keeps the versions of its keys: a PUT adds a version, a DELETE adds a delete
marker. The answers follow the S3 and Kvy listing formats:

  ListBucketResult (version 1): Name, Prefix, Marker, MaxKeys, Delimiter, IsTruncated,
      NextMarker (only with a delimiter, as the real stores do), Contents (Key, LastModified,
      ETag, Size, StorageClass, Type, Owner), CommonPrefixes, EncodingType
  ListBucketResult (version 2, list-type=2): the same with KeyCount, ContinuationToken,
      NextContinuationToken and StartAfter; Owner only with fetch-owner=true
  ListVersionsResult: KeyMarker, VersionIdMarker, NextKeyMarker, NextVersionIdMarker,
      Version and DeleteMarker entries in key order, newest first within a key
  DeleteResult: Deleted (Key, DeleteMarker, DeleteMarkerVersionId) unless quiet, and Error
      (Key, Code, Message) for objects stored with the metadata "locked: true"

encoding-type=url percent-encodes keys, prefixes, markers and the delimiter (spaces as '+').

A listing that never ends, for the clients' page walks (POST /__control/config):
  {"listing_markers": {"bucket": b, "prefix": p, "markers": ["a", "b"], "pages": n}}: the next
      n version 1 listings of bucket b with prefix p say they are truncated and name the given
      next markers in turn ("" for none), whatever they list; then listings are plain again.
  {"relist_prefixes": true}: a listing with a delimiter whose marker lies inside a common
      prefix ("d/x") rolls the keys after the marker up into that prefix and lists "d/" again,
      as some stores do; false (and /__control/reset) skips prefixes at or before the marker.
"""

import bisect
import itertools
import sys
import time
import uuid
import xml.etree.ElementTree as ElementTree
from urllib.parse import quote_plus, unquote_plus, urlsplit

OWNER_ID = "75aa57f09aa0c8caeab4f8c24e99d10f8e7faeebf76c078efc7c6caea54ba06a"
OWNER_NAME = "wirax-test"


class Version:
    def __init__(self, obj, delete_marker):
        self.version_id = uuid.uuid4().hex
        self.obj = obj  # the StoredObject; None for a delete marker
        self.delete_marker = delete_marker
        self.modified = obj.modified if obj is not None else time.time()


class SortedKeys(dict):
    """A bucket's key -> value map that also keeps its keys in order, so that a listing page
    costs a binary search and the page instead of sorting every key. The order is made on the
    first listing and then kept by every change of the key set."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self._order = None

    def sorted_keys(self):
        if self._order is None:
            self._order = sorted(dict.keys(self))
        return self._order

    def _added(self, key):
        order = self._order
        if order is None:
            return
        if not order or key > order[-1]:
            order.append(key)  # seeding in key order stays linear
        else:
            bisect.insort(order, key)

    def _removed(self, key):
        order = self._order
        if order is not None:
            del order[bisect.bisect_left(order, key)]

    def __setitem__(self, key, value):
        new = key not in self
        super().__setitem__(key, value)
        if new:
            self._added(key)

    def __delitem__(self, key):
        super().__delitem__(key)
        self._removed(key)

    def pop(self, key, *default):
        if key in self:
            value = super().pop(key)
            self._removed(key)
            return value
        return super().pop(key, *default)

    def popitem(self):
        key, value = super().popitem()
        self._removed(key)
        return key, value

    def setdefault(self, key, default=None):
        if key not in self:
            self[key] = default
        return self[key]

    def update(self, *args, **kwargs):
        for key, value in dict(*args, **kwargs).items():
            self[key] = value

    def __ior__(self, other):
        self.update(other)
        return self

    def clear(self):
        super().clear()
        self._order = None


def sorted_keys(mapping):
    return mapping.sorted_keys() if isinstance(mapping, SortedKeys) else sorted(mapping)


def note_put(store, bucket, key, obj):
    store.versions.setdefault(bucket, SortedKeys()).setdefault(key, []).append(Version(obj, False))


def note_delete(store, bucket, key):
    history = store.versions.setdefault(bucket, SortedKeys()).setdefault(key, [])
    if history and not history[-1].delete_marker:
        history.append(Version(None, True))


def store_error(store, code, message):
    return sys.modules[type(store).__module__].StoreError(code, message)


def configure(store, settings):
    """Takes this module's switch out of settings; returns what is left for others."""
    rest = dict(settings or {})
    if "listing_markers" in rest:
        value = rest.pop("listing_markers")
        store.listing_markers = {"bucket": value["bucket"], "prefix": value.get("prefix", ""),
                                 "markers": [str(m) for m in value["markers"]], "pages": int(value["pages"]),
                                 "answered": 0}
    if "relist_prefixes" in rest:
        store.relist_prefixes = bool(rest.pop("relist_prefixes"))
    return rest


def looping_marker(store, bucket, prefix):
    """The next marker the listing_markers switch gives this listing, or None."""
    looping = getattr(store, "listing_markers", None)
    if not looping or looping["bucket"] != bucket or looping["prefix"] != prefix:
        return None
    if looping["answered"] >= looping["pages"]:
        return None
    marker = looping["markers"][looping["answered"] % len(looping["markers"])]
    looping["answered"] += 1
    return marker


def answer_bucket(store, request, dialect, headers, bucket):
    split = urlsplit(request.path)
    query = {}
    for item in split.query.split("&") if split.query else []:
        name, _, value = item.partition("=")
        query[unquote_plus(name)] = unquote_plus(value)
    if "encoding-type" not in query and request.header("encoding-type") is not None:
        query["encoding-type"] = request.header("encoding-type")  # the Kvy dialect sends it as a header
    if request.method == "POST" and "delete" in query:
        return multi_delete(store, request, dialect, headers, bucket)
    if request.method != "GET":
        raise store_error(store, "MethodNotAllowed", "bucket method not served: " + request.method)
    if "versions" in query:
        body = list_versions(store, dialect, bucket, query)
    else:
        body = list_objects(store, dialect, bucket, query)
    headers["Content-Type"] = "application/xml"
    return Response(200, body.encode("utf-8"), headers)


def Response(status, body, headers):
    return sys.modules["emulator_base"].Response(status, body, headers)


def text(value):
    return value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def iso_time(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(seconds)) + ".%03dZ" % int((seconds % 1) * 1000)


def max_keys(store, query):
    try:
        value = int(query.get("max-keys", "1000"))
    except ValueError:
        raise store_error(store, "InvalidArgument", "max-keys is no number")
    if value < 0:
        raise store_error(store, "InvalidArgument", "max-keys is negative")
    return min(value, 1000)


def encoder(query):
    url = query.get("encoding-type") == "url"
    return (lambda value: quote_plus(value, safe="/")) if url else (lambda value: value)


def storage_class(obj, dialect):
    for name in ("x-kvy-storage-class", "x-amz-storage-class"):
        if name in obj.headers:
            return obj.headers[name]
    return "Standard" if dialect == "kvy" else "STANDARD"


def owner_xml():
    return "<Owner><ID>%s</ID><DisplayName>%s</DisplayName></Owner>" % (OWNER_ID, OWNER_NAME)


def group_end(keys, start, common):
    """The index after the keys from `start` on that begin with `common` (keys in order)."""
    return bisect.bisect_right(keys, common, start, len(keys), key=lambda k: k[:len(common)])


def walk(keys, prefix, delimiter, after, limit, relist=False):
    """The entries after `after` in key order (`keys` sorted): ("key", k) or ("prefix", p), at
    most `limit`, and whether more follow. `relist`: a prefix before `after` is listed again
    when keys after `after` lie under it."""
    out = []
    i = max(bisect.bisect_left(keys, prefix), bisect.bisect_right(keys, after))
    while i < len(keys):
        key = keys[i]
        if not key.startswith(prefix):
            break
        if delimiter:
            cut = key.find(delimiter, len(prefix))
            if cut >= 0:
                common = key[:cut + len(delimiter)]
                if not (common <= after and not (relist and after != common and after.startswith(common))):
                    if len(out) == limit:
                        return out, True
                    out.append(("prefix", common))
                # Every key under the prefix rolls up into it: one look decides them all.
                i = group_end(keys, i + 1, common)
                continue
        if len(out) == limit:
            return out, True
        out.append(("key", key))
        i += 1
    return out, False


def list_objects(store, dialect, bucket, query):
    objects = store.buckets[bucket]
    enc = encoder(query)
    prefix = query.get("prefix", "")
    delimiter = query.get("delimiter", "")
    limit = max_keys(store, query)
    v2 = query.get("list-type") == "2"
    if v2:
        after = query.get("continuation-token") or query.get("start-after", "")
    else:
        after = query.get("marker", "")
    entries, truncated = walk(sorted_keys(objects), prefix, delimiter, after, limit,
                              getattr(store, "relist_prefixes", False))
    forced = None if v2 else looping_marker(store, bucket, prefix)
    parts = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
             "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">",
             "<Name>%s</Name><Prefix>%s</Prefix>" % (text(bucket), text(enc(prefix)))]
    if v2:
        parts.append("<KeyCount>%d</KeyCount>" % len(entries))
        if "continuation-token" in query:
            parts.append("<ContinuationToken>%s</ContinuationToken>" % text(query["continuation-token"]))
        if "start-after" in query:
            parts.append("<StartAfter>%s</StartAfter>" % text(enc(query["start-after"])))
    else:
        parts.append("<Marker>%s</Marker>" % text(enc(after)))
    parts.append("<MaxKeys>%d</MaxKeys>" % limit)
    if delimiter:
        parts.append("<Delimiter>%s</Delimiter>" % text(enc(delimiter)))
    parts.append("<IsTruncated>%s</IsTruncated>" % ("true" if truncated or forced is not None else "false"))
    if forced:
        parts.append("<NextMarker>%s</NextMarker>" % text(enc(forced)))
    elif truncated and entries and forced is None:
        last = entries[-1][1]
        if v2:
            parts.append("<NextContinuationToken>%s</NextContinuationToken>" % text(last))
        elif delimiter:
            parts.append("<NextMarker>%s</NextMarker>" % text(enc(last)))
    with_owner = not v2 or query.get("fetch-owner") == "true"
    for kind, name in entries:
        if kind != "key":
            continue
        obj = objects[name]
        parts.append("<Contents><Key>%s</Key><LastModified>%s</LastModified><ETag>&quot;%s&quot;</ETag>"
                     "<Size>%d</Size><StorageClass>%s</StorageClass>"
                     % (text(enc(name)), iso_time(obj.modified), obj.etag, len(obj.body),
                        text(storage_class(obj, dialect))))
        if dialect == "kvy":
            parts.append("<Type>Normal</Type>")
        if with_owner:
            parts.append(owner_xml())
        restore = store.restore_info(bucket, name) if hasattr(store, "restore_info") else None
        if restore is not None:
            parts.append("<RestoreInfo>%s</RestoreInfo>" % text(restore))
        parts.append("</Contents>")
    for kind, name in entries:
        if kind == "prefix":
            parts.append("<CommonPrefixes><Prefix>%s</Prefix></CommonPrefixes>" % text(enc(name)))
    if query.get("encoding-type") == "url":
        parts.append("<EncodingType>url</EncodingType>")
    parts.append("</ListBucketResult>")
    return "".join(parts)


def version_rows(history, prefix, delimiter, key_marker):
    """(key, version, latest) in answer order from the key marker on, newest version first
    within a key, and (common prefix, None, False) where a prefix first shows."""
    keys = sorted_keys(history)
    i = max(bisect.bisect_left(keys, prefix), bisect.bisect_left(keys, key_marker))
    while i < len(keys):
        key = keys[i]
        if not key.startswith(prefix):
            return
        if delimiter:
            cut = key.find(delimiter, len(prefix))
            if cut >= 0:
                common = key[:cut + len(delimiter)]
                yield common, None, False
                i = group_end(keys, i + 1, common)
                continue
        for index, version in enumerate(reversed(history[key])):
            yield key, version, index == 0
        i += 1


def list_versions(store, dialect, bucket, query):
    history = store.versions.get(bucket, {})
    enc = encoder(query)
    prefix = query.get("prefix", "")
    delimiter = query.get("delimiter", "")
    limit = max_keys(store, query)
    key_marker = query.get("key-marker", "")
    version_marker = query.get("version-id-marker", "")
    rows = version_rows(history, prefix, delimiter, key_marker)
    if key_marker:
        # The rows at or before the key marker all come first (a common prefix holding the
        # marker, then the marker's own versions); the page starts after them, or after the
        # version the earlier page ended with.
        lead, after = [], []
        for row in rows:
            if row[0] > key_marker:
                after.append(row)
                break
            lead.append(row)
        if version_marker:
            for index, (key, version, _) in enumerate(lead):
                if key == key_marker and version is not None and version.version_id == version_marker:
                    after = lead[index + 1:] + after
                    break
        rows = itertools.chain(after, rows)
    page = list(itertools.islice(rows, limit + 1))
    truncated = len(page) > limit
    page = page[:limit]
    parts = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
             "<ListVersionsResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">",
             "<Name>%s</Name><Prefix>%s</Prefix><KeyMarker>%s</KeyMarker><VersionIdMarker>%s</VersionIdMarker>"
             % (text(bucket), text(enc(prefix)), text(enc(key_marker)), text(version_marker)),
             "<MaxKeys>%d</MaxKeys>" % limit]
    if delimiter:
        parts.append("<Delimiter>%s</Delimiter>" % text(enc(delimiter)))
    parts.append("<IsTruncated>%s</IsTruncated>" % ("true" if truncated else "false"))
    if truncated and page:
        key, version, _ = page[-1]
        parts.append("<NextKeyMarker>%s</NextKeyMarker>" % text(enc(key)))
        parts.append("<NextVersionIdMarker>%s</NextVersionIdMarker>" % (version.version_id if version else ""))
    for key, version, latest in page:
        if version is None:
            continue
        if version.delete_marker:
            parts.append("<DeleteMarker><Key>%s</Key><VersionId>%s</VersionId><IsLatest>%s</IsLatest>"
                         "<LastModified>%s</LastModified>%s</DeleteMarker>"
                         % (text(enc(key)), version.version_id, "true" if latest else "false",
                            iso_time(version.modified), owner_xml()))
        else:
            obj = version.obj
            parts.append("<Version><Key>%s</Key><VersionId>%s</VersionId><IsLatest>%s</IsLatest>"
                         "<LastModified>%s</LastModified><ETag>&quot;%s&quot;</ETag><Size>%d</Size>"
                         "<StorageClass>%s</StorageClass>%s</Version>"
                         % (text(enc(key)), version.version_id, "true" if latest else "false",
                            iso_time(version.modified), obj.etag, len(obj.body),
                            text(storage_class(obj, dialect)), owner_xml()))
    for key, version, _ in page:
        if version is None:
            parts.append("<CommonPrefixes><Prefix>%s</Prefix></CommonPrefixes>" % text(enc(key)))
    if query.get("encoding-type") == "url":
        parts.append("<EncodingType>url</EncodingType>")
    parts.append("</ListVersionsResult>")
    return "".join(parts)


def drop_version(store, bucket, key, version):
    """Removes one version of a key; the object under the key becomes the newest version left,
    or none when that is a delete marker or nothing is left."""
    history = store.versions.get(bucket, {}).get(key, [])
    history.remove(version)
    objects = store.buckets[bucket]
    if history and not history[-1].delete_marker:
        objects[key] = history[-1].obj
    else:
        objects.pop(key, None)
    if not history:
        store.versions.get(bucket, {}).pop(key, None)


def multi_delete(store, request, dialect, headers, bucket):
    try:
        root = ElementTree.fromstring(request.body or b"")
    except ElementTree.ParseError:
        raise store_error(store, "MalformedXML", "the delete body is no XML document")
    if root.tag != "Delete":
        raise store_error(store, "MalformedXML", "the delete body has no Delete root")
    quiet = (root.findtext("Quiet") or "").strip().lower() == "true"
    objects = store.buckets[bucket]
    meta = "x-kvy-meta-locked" if dialect == "kvy" else "x-amz-meta-locked"
    parts = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeleteResult>"]
    for entry in root.findall("Object"):
        key = entry.findtext("Key") or ""
        version_id = entry.findtext("VersionId")
        obj = objects.get(key)
        if version_id is not None:
            version = next((v for v in store.versions.get(bucket, {}).get(key, []) if v.version_id == version_id),
                           None)
            if version is None:
                parts.append("<Error><Key>%s</Key><VersionId>%s</VersionId><Code>NoSuchVersion</Code>"
                             "<Message>The specified version does not exist.</Message></Error>"
                             % (text(key), text(version_id)))
                continue
            if version.obj is not None and version.obj.headers.get(meta) == "true":
                parts.append("<Error><Key>%s</Key><VersionId>%s</VersionId><Code>AccessDenied</Code>"
                             "<Message>the object is locked</Message></Error>" % (text(key), text(version_id)))
                continue
            drop_version(store, bucket, key, version)
            if not quiet:
                parts.append("<Deleted><Key>%s</Key><VersionId>%s</VersionId>" % (text(key), text(version_id)))
                if version.delete_marker:
                    parts.append("<DeleteMarker>true</DeleteMarker><DeleteMarkerVersionId>%s"
                                 "</DeleteMarkerVersionId>" % text(version_id))
                parts.append("</Deleted>")
            continue
        if obj is not None and obj.headers.get(meta) == "true":
            parts.append("<Error><Key>%s</Key><Code>AccessDenied</Code><Message>the object is locked</Message>"
                         "</Error>" % text(key))
            continue
        objects.pop(key, None)
        note_delete(store, bucket, key)
        if not quiet:
            marker = store.versions.get(bucket, {}).get(key, [])
            parts.append("<Deleted><Key>%s</Key>" % text(key))
            if marker and marker[-1].delete_marker:
                parts.append("<DeleteMarker>true</DeleteMarker><DeleteMarkerVersionId>%s</DeleteMarkerVersionId>"
                             % marker[-1].version_id)
            parts.append("</Deleted>")
    parts.append("</DeleteResult>")
    headers["Content-Type"] = "application/xml"
    return Response(200, "".join(parts).encode("utf-8"), headers)
