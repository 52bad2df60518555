"""Seeds the two local emulators for scripts/demo.sh and prints the parts of their state
that show what a command did.

  demo_emulators.py seed <namespace port> <object-store port> <key file>
  demo_emulators.py show <namespace port> <object-store port> <what> <argument>

The key file holds two lines, an access key id and its secret; both emulators learn the
pair, so the demo never runs with a key built into the emulators. Nothing printed here
carries the secret.

What "show" prints:
  restores <key prefix>   the restores the object store holds under the prefix, with their days
  classes <key prefix>    the storage class of every object under the prefix
  snapshots <path>        the snapshots of one namespace inode
  records <path prefix>   storage policy and fs state of the namespace inodes under the prefix
"""

import json
import sys
import time
import urllib.request

BUCKET = "blocks"
DATA_DIR = "data"
QUEUE = DATA_DIR + "/.tqrdata/.sysinfo/task-queue/HSM/"
DAY = 86400

# The namespace: a file of archived blocks (one composed of slices), a file in Standard to be
# moved, a directory with snapshots and files whose migration info the commands read and fix.
INODES = [
    {"path": "/demo", "isDir": True},
    {"path": "/demo/archived", "fileId": 16386, "length": 30,
     "blocks": [{"blockId": 4711, "numBytes": 10, "generationStamp": 1001},
                {"blockId": 4712, "numBytes": 20, "generationStamp": 1001}]},
    {"path": "/demo/standard", "fileId": 16387, "length": 20,
     "blocks": [{"blockId": 5001, "numBytes": 10, "generationStamp": 1001},
                {"blockId": 5002, "numBytes": 10, "generationStamp": 1001}]},
    {"path": "/demo/snapshots", "isDir": True, "snapshots": ["daily-1", "daily-2"]},
    {"path": "/demo/mig", "isDir": True},
    {"path": "/demo/mig/info", "fileId": 16390, "length": 9, "storagePolicy": 67, "storageState": 2,
     "owner": "etl", "ownerGroup": "hadoop", "mtime": 1700000000123, "atime": 1700000000001},
    {"path": "/demo/mig/new", "fileId": 16391, "length": 4},
    {"path": "/demo/mig/cold", "isDir": True, "storagePolicy": 68},
    {"path": "/demo/mig/cold/a", "fileId": 16392, "storagePolicy": 68},
    {"path": "/demo/mig/cold/b", "fileId": 16393, "storagePolicy": 67},
    {"path": "/demo/mig/std", "isDir": True, "storagePolicy": 65},
    {"path": "/demo/mig/std/a", "fileId": 16394, "storagePolicy": 65},
    {"path": "/demo/mig/std/b", "fileId": 16395, "storagePolicy": 65, "fsState": 67},
]

# Block objects with their "_<gs>.meta" checksum objects (block 4712 is composed of slices).
BLOCKS = [
    {"id": 4711, "gs": 1001, "size": 10, "storage_class": "Archive"},
    {"id": 4712, "gs": 1001, "slices": [{"size": 10, "storage_class": "ColdArchive"},
                                        {"size": 10, "storage_class": "Archive"}]},
    {"id": 5001, "gs": 1001, "size": 10, "storage_class": "Standard"},
    {"id": 5002, "gs": 1001, "size": 10, "storage_class": "Standard"},
    {"id": 6001, "gs": 1001, "size": 10, "storage_class": "ColdArchive"},
    {"id": 7001, "gs": 1001, "size": 10, "storage_class": "Archive"},
    {"id": 7002, "gs": 1001, "size": 10, "storage_class": "ColdArchive"},
    {"id": 7003, "gs": 1001, "size": 10, "storage_class": "Standard"},
    {"id": 7004, "gs": 1001, "size": 10, "storage_class": "Archive", "restore": "ongoing", "days": 2},
    {"id": 7009, "gs": 1001, "size": 10, "storage_class": "Archive"},
]


def task_files(now):
    """The storage-management task queue: two recent error manifests of unarchive copies, one
    too old to be read, and manifests of other kinds that are not read at all."""
    recent = now - 3600

    def line(block):
        return "task|.tqrdata/%d|copy|failed\n" % block

    return [
        {"key": QUEUE + "job-1/unarchiveCopy_1_errorManifest", "body": line(7001) + line(7002), "mtime": recent},
        {"key": QUEUE + "job-1/unarchiveCopy_2_errorManifest", "body": line(7003) + line(7004), "mtime": recent},
        {"key": QUEUE + "job-2/unarchiveCopy_errorManifest", "body": line(7009), "mtime": now - 3 * DAY},
        {"key": QUEUE + "job-3/archiveCopy_errorManifest", "body": line(7009), "mtime": recent},
        {"key": QUEUE + "job-3/unarchiveCopy_manifest", "body": line(7009), "mtime": recent},
    ]


def call(port, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=data, method=method)
    with urllib.request.urlopen(request, timeout=30) as reply:
        return json.loads(reply.read() or b"{}")


def seed(ns_port, store_port, key_file):
    with open(key_file) as f:
        key_id, secret = f.read().split()
    call(ns_port, "POST", "/__control/keys", {key_id: {"secret": secret, "token": ""}})
    call(store_port, "POST", "/__control/keys", {key_id: {"secret": secret}})
    call(store_port, "POST", "/__control/buckets", [BUCKET])
    call(ns_port, "POST", "/__control/access",
         {"accessInfo": {"dataUri": "kvy://%s/%s" % (BUCKET, DATA_DIR), "dataEndpoint": "127.0.0.1:%d" % store_port}})
    call(ns_port, "POST", "/__control/inodes", INODES)
    made = call(store_port, "POST", "/__control/blocks", {"bucket": BUCKET, "dataDir": DATA_DIR, "blocks": BLOCKS})
    files = task_files(time.time())
    call(store_port, "POST", "/__control/files", {"bucket": BUCKET, "files": files})
    print("seeded: %d namespace inodes, %d block and meta objects, %d task-queue manifests"
          % (len(INODES), len(made["keys"]), len(files)))


def show(ns_port, store_port, what, argument):
    if what in ("restores", "classes"):
        state = call(store_port, "GET", "/__control/state")
        prefix = BUCKET + "/" + argument
        if what == "restores":
            found = {key: r for key, r in state["reads"]["restores"].items() if key.startswith(prefix)}
            for key, restore in sorted(found.items()):
                print("  object store: %s restore for %d days%s" % (
                    key, restore["days"], " (restored)" if restore["restored"] else ""))
            if not found:
                print("  object store: no restore under %s" % prefix)
            return
        for key, obj in sorted(state["buckets"][BUCKET].items()):
            if (BUCKET + "/" + key).startswith(prefix):
                print("  object store: %s/%s in %s" % (BUCKET, key, obj["headers"].get("x-kvy-storage-class",
                                                                                      "Standard (default)")))
        return
    state = call(ns_port, "GET", "/__control/state")
    for inode in state["inodes"]:
        path = inode["path"]
        if what == "snapshots" and path == argument:
            print("  namespace: %s snapshots %s" % (path, inode["snapshots"]))
        elif what == "records" and (path == argument or path.startswith(argument.rstrip("/") + "/")):
            print("  namespace: %s storagePolicy %d fsState %d" % (path, inode["storagePolicy"], inode["fsState"]))


def main(argv):
    if len(argv) == 5 and argv[1] == "seed":
        seed(int(argv[2]), int(argv[3]), argv[4])
    elif len(argv) == 6 and argv[1] == "show":
        show(int(argv[2]), int(argv[3]), argv[4], argv[5])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
