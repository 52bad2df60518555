"""Block objects of the file system's data bucket, as the block writers lay them out.

POST /__control/blocks on the object store seeds them:
  {"bucket": b, "dataDir": "data",
   "blocks": [{"location": ".tqrdata", "id": 4711, "gs": 1002, "size": n,
               "storage_class": c, "restore": "ongoing"|"restored", "days": d,
               "slices": [{"size": n, "storage_class": c, "restore": r}, ...] | k,
               "meta_storage_class": c}],
   "deltas": [{"location": ".tqrdata", "fileId": 16386, "generation": 2, "index": 0, "gs": 1003,
               "size": n, "storage_class": c, "restore": r}]}

A normal block is the object "<dataDir>/<location>/<id>" with its checksum meta object
"<dataDir>/<location>/<id>_<gs>.meta". A composed block is the directory
"<dataDir>/<location>/<id>/" holding the slices "0", "1", ... and their meta objects
"<i>_<gs>.meta"; "slices" is their list or their number (each slice then takes the block's
size and class). A delta block is "<dataDir>/<location>/<fileId>.delta/<generation>/<index>",
with a meta object when "gs" is given. Bodies are zero bytes; the meta objects hold the real
chunk checksums of those bodies: 00 01 | 02 | 00 00 02 00, then one big-endian CRC-32C per
512-byte chunk. Meta objects are in the Standard class unless "meta_storage_class" says
otherwise. The answer lists every key made, in order.
"""

import base64
import functools
import hashlib
import struct

CHUNK = 512
_CRC32C_TABLE = []
for _n in range(256):
    _c = _n
    for _ in range(8):
        _c = (_c >> 1) ^ 0x82F63B78 if _c & 1 else _c >> 1
    _CRC32C_TABLE.append(_c)


@functools.lru_cache(maxsize=4096)  # asked on every ranged GET of a block
def block_token_password(block_id):
    """The password of the block token the namespace emulator hands out for a block: the
    value a block read must carry in "x-kvy-hdfs-block-token" when the object store checks it."""
    return base64.b64encode(("pw-%d" % block_id).encode()).decode()


def crc32c(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc = _CRC32C_TABLE[(crc ^ byte) & 0xFF] ^ (crc >> 8)
    return crc ^ 0xFFFFFFFF


def meta_body(size):
    """The checksum meta object of a body of `size` zero bytes."""
    out = bytearray(b"\x00\x01\x02\x00\x00\x02\x00")
    full = crc32c(b"\0" * CHUNK)
    for start in range(0, size, CHUNK):
        length = min(CHUNK, size - start)
        out += struct.pack(">I", full if length == CHUNK else crc32c(b"\0" * length))
    return bytes(out)


def join(*parts):
    return "/".join(str(p).strip("/") for p in parts if str(p).strip("/"))


def seed_blocks(store, spec):
    """Adds the objects of `spec` to the store (its lock held); returns the keys made."""
    bucket = spec["bucket"]
    data_dir = spec.get("dataDir", "")
    made = []
    objects = []

    def add(key, size, storage_class=None, restore=None, days=1, body=None):
        item = {"key": key, "size": size, "storage_class": storage_class, "restore": restore, "days": days}
        if body is not None:
            item["body"] = body
        objects.append(item)
        made.append(key)

    for block in spec.get("blocks", []):
        base = join(data_dir, block.get("location", ".tqrdata"), block["id"])
        gs = int(block.get("gs", 1001))
        meta_class = block.get("meta_storage_class")
        slices = block.get("slices")
        if slices is None:
            size = int(block.get("size", 0))
            add(base, size, block.get("storage_class"), block.get("restore"), block.get("days", 1))
            add("%s_%d.meta" % (base, gs), 0, meta_class, body=meta_body(size))
            continue
        if isinstance(slices, int):
            slices = [{}] * slices
        for index, piece in enumerate(slices):
            size = int(piece.get("size", block.get("size", 0)))
            add("%s/%d" % (base, index), size, piece.get("storage_class", block.get("storage_class")),
                piece.get("restore", block.get("restore")), piece.get("days", block.get("days", 1)))
            add("%s/%d_%d.meta" % (base, index, gs), 0, meta_class, body=meta_body(size))
    for delta in spec.get("deltas", []):
        key = join(data_dir, delta.get("location", ".tqrdata"), "%s.delta" % delta["fileId"],
                   delta.get("generation", 0), delta.get("index", 0))
        size = int(delta.get("size", 0))
        add(key, size, delta.get("storage_class"), delta.get("restore"), delta.get("days", 1))
        if "gs" in delta:
            add("%s_%d.meta" % (key, int(delta["gs"])), 0, delta.get("meta_storage_class"), body=meta_body(size))
    store.seed_objects({"bucket": bucket, "objects": [{k: v for k, v in item.items() if k != "body"}
                                                      for item in objects]})
    stored = store.buckets[bucket]
    for item in objects:
        if "body" in item:
            obj = stored[item["key"]]
            obj.body = item["body"]
            obj.etag = hashlib.md5(obj.body).hexdigest()
    return made
