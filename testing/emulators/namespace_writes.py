"""The namespace service emulator's writing RPCs: files being written, leases, locks, ACLs,
attributes, policies, quotas, snapshots and batch jobs (see namespace_service.py)."""

import json
import time
import uuid
import xml.etree.ElementTree as ET
from urllib.parse import unquote

from namespace_common import (
    CLOUD_POLICIES, FILE_NOT_FOUND, INVALID_ARGUMENT, FILE_EXISTS, RpcError, percent_encode, el, located_xml)


# The create flag of files written at any offset: the file becomes a delta file.
RANDOM_WRITE = 0x8000


class WriteRpcs:
    """RPCs that change the tree, and the state they keep besides the inodes."""

    def reset_write_state(self):
        self.writing = {}          # path -> client name of the file's writer
        self.leases = {}           # client name -> {"expires": epoch seconds, "renewals": n, "paths": [...]}
        self.lease_seconds = 60.0
        self.delta_files = False   # whether files opened for random writes become delta files
        self.next_block_id = 1073741825
        self.next_stamp = 1001
        self.locks = []            # {"path", "offset", "length", "pid", "owner", "type", "clientName"}
        self.quotas = {}           # path -> {"nameSpaceQuota", "storageSpaceQuota", "storageType"}
        self.unarchived = {}       # path -> storage policy id
        self.restored = {}         # path -> days
        self.snapshot_diffs = {}   # "path|from|to" -> [{"diffType", "sourcePath", "targetPath"}]
        self.batch_jobs = {}       # job id -> {"type", "requestToken", "tasks"}
        self.gateway_issued = []   # {"accountId", "internalDstId", "accessKeyId"} per answer given

    def write_state(self):
        now = time.time()
        return {
            "writing": self.writing,
            "leases": {name: dict(lease, alive=lease["expires"] > now) for name, lease in self.leases.items()},
            "locks": self.locks, "quotas": self.quotas, "unarchived": self.unarchived, "restored": self.restored,
            "batchJobs": self.batch_jobs, "gatewayIssued": self.gateway_issued,
        }

    def configure_writes(self, name, value):
        """{"leaseSeconds": s}: how long a lease lives without renewal; {"deltaFiles": true}: a
        file created with the random-write flag becomes a delta file (generation 1), and each
        reopening of a delta file for append hands out the next generation."""
        if name == "deltaFiles" and isinstance(value, bool):
            self.delta_files = value
            return True
        if name != "leaseSeconds" or float(value) <= 0:
            return False
        self.lease_seconds = float(value)
        return True

    def control_writes(self, what, spec):
        """POST /__control/snapshotDiff {"path", "from", "to", "entries": [...]}: the diff the
        service reports between two snapshots of a directory."""
        if what == "snapshotDiff":
            key = "|".join((spec["path"], spec.get("from", ""), spec.get("to", "")))
            self.snapshot_diffs[key] = list(spec.get("entries", []))
            return True
        return False

    @staticmethod
    def int_param(params, name, default=None):
        text = params.findtext(name)
        if text is None or text == "":
            if default is None:
                raise RpcError(INVALID_ARGUMENT, "Missing " + name)
            return default
        try:
            return int(text)
        except ValueError:
            raise RpcError(INVALID_ARGUMENT, "Bad number in %s: %s" % (name, text))

    @staticmethod
    def bool_param(params, name):
        text = (params.findtext(name) or "").lower()
        if text not in ("true", "false"):
            raise RpcError(INVALID_ARGUMENT, "Bad boolean in %s: %s" % (name, text))
        return text == "true"

    def client_param(self, params):
        name = params.findtext("clientName") or ""
        if not name:
            raise RpcError(INVALID_ARGUMENT, "Missing clientName")
        return name

    def live_lease(self, client):
        lease = self.leases.get(client)
        if lease is None:
            return None
        if lease["expires"] <= time.time():
            # An expired lease is gone: its files can be taken over or recovered.
            for path in lease["paths"]:
                if self.writing.get(path) == client:
                    del self.writing[path]
            del self.leases[client]
            return None
        return lease

    def take_lease(self, client, path):
        lease = self.live_lease(client)
        if lease is None:
            lease = self.leases[client] = {"expires": 0, "renewals": 0, "paths": []}
        lease["expires"] = time.time() + self.lease_seconds
        if path not in lease["paths"]:
            lease["paths"].append(path)
        self.writing[path] = client

    def drop_from_lease(self, path):
        client = self.writing.pop(path, None)
        lease = self.leases.get(client)
        if lease and path in lease["paths"]:
            lease["paths"].remove(path)

    def writer_check(self, path, client):
        """The file at path, open for writing by client under a live lease."""
        inode = self.lookup(path)
        holder = self.writing.get(path)
        if holder is not None:
            self.live_lease(holder)
            holder = self.writing.get(path)
        if holder != client or not inode.underConstruction:
            raise RpcError(30013, "No lease on %s: not open for writing by %s" % (path, client))
        return inode

    def claim_for_writing(self, path, client):
        holder = self.writing.get(path)
        if holder is not None and holder != client and self.live_lease(holder) is not None:
            raise RpcError(30015, "Failed to create %s for %s: already being created by %s" % (path, client, holder))

    def parent_dir(self, path, create_parent):
        parent = path.rpartition("/")[0] or "/"
        self.refuse_links_above(path)
        if parent not in self.inodes:
            if not create_parent:
                raise RpcError(FILE_NOT_FOUND, "Parent directory does not exist: " + parent)
            self.make_dirs(parent, 0o755)
        if not self.lookup(parent).isDir:
            raise RpcError(30020, "Parent path is not a directory: " + parent)

    def make_dirs(self, path, mode):
        parts = [p for p in path.split("/") if p]
        for i in range(1, len(parts) + 1):
            sub = "/" + "/".join(parts[:i])
            if sub not in self.inodes:
                self.add_inode({"path": sub, "isDir": True, "permission": mode})
            elif not self.inodes[sub].isDir:
                raise RpcError(30020, "Parent path is not a directory: " + sub)

    def subtree(self, path):
        prefix = path.rstrip("/") + "/"
        return [p for p in self.inodes if p == path or p.startswith(prefix)]

    def drop_subtree(self, path):
        for sub in self.subtree(path):
            self.inodes.pop(sub, None)
            self.children.pop(sub, None)
            self.drop_from_lease(sub)
        parent, _, name = path.rpartition("/")
        self.children.get(parent or "/", set()).discard(name)

    def result_answer(self, value=True, **extra):
        root = ET.Element("response")
        el(root, "result", value)
        for name, item in extra.items():
            el(root, name, item)
        return root

    def rpc_createFile(self, params):
        path = self.path_param(params)
        client = self.client_param(params)
        flag = int(params.findtext("flag") or 1)
        create_parent = self.bool_param(params, "createParent")
        existing = self.inodes.get(path)
        if existing is not None:
            if existing.isDir:
                raise RpcError(FILE_EXISTS, "Path is a directory: " + path)
            self.claim_for_writing(path, client)
            if not flag & 2:
                raise RpcError(FILE_EXISTS, "File already exists: " + path)
            self.drop_subtree(path)
        self.parent_dir(path, create_parent)
        mode = int(params.findtext("permission") or 0o644)
        self.add_inode({"path": path, "permission": mode, "underConstruction": True, "lastBlockComplete": True,
                        "blockSize": self.int_param(params, "blockSize", 134217728),
                        "replication": self.int_param(params, "replication", 1), "mtime": int(time.time() * 1000)})
        if self.delta_files and flag & RANDOM_WRITE:
            self.inodes[path].deltaGeneration = 1
        self.take_lease(client, path)
        return self.status_answer(self.inodes[path], path)

    def rpc_appendFile(self, params):
        path = self.path_param(params)
        client = self.client_param(params)
        inode = self.lookup(path)
        if inode.isDir:
            raise RpcError(FILE_NOT_FOUND, "Path is a directory: " + path)
        self.claim_for_writing(path, client)
        inode.underConstruction = True
        if self.delta_files and inode.deltaGeneration > 0:
            # Every open of a delta file writes under a generation of its own.
            inode.deltaGeneration += 1
        self.take_lease(client, path)
        root = self.status_answer(inode, path)
        if inode.blocks:
            located_xml(el(root, "lastBlock"), inode, inode.blocks[-1], sum(b["numBytes"] for b in inode.blocks[:-1]))
        return root

    def check_block(self, inode, node, what):
        """The block element node names the file's last block; its length is taken over."""
        if node is None:
            if inode.blocks:
                raise RpcError(INVALID_ARGUMENT, "Missing %s block of %s" % (what, inode.path))
            return
        block_id = self.int_param(node, "blockId")
        if not inode.blocks or inode.blocks[-1]["blockId"] != block_id:
            raise RpcError(INVALID_ARGUMENT, "Block %d is not the last block of %s" % (block_id, inode.path))
        inode.blocks[-1]["numBytes"] = self.int_param(node, "numBytes")
        inode.length = sum(b["numBytes"] for b in inode.blocks)

    def check_file_id(self, inode, params):
        file_id = self.int_param(params, "fileId", 0)
        if file_id and file_id != inode.fileId:
            raise RpcError(FILE_NOT_FOUND, "File %s has id %d, not %d" % (inode.path, inode.fileId, file_id))

    def rpc_addBlock(self, params):
        path = self.path_param(params)
        inode = self.writer_check(path, self.client_param(params))
        self.check_file_id(inode, params)
        self.check_block(inode, params.find("previous"), "previous")
        backend = self.int_param(params, "backendType")
        offset = sum(b["numBytes"] for b in inode.blocks)
        block = {"blockId": self.next_block_id, "numBytes": 0, "generationStamp": self.next_stamp,
                 "poolId": "BP-emulated", "backendType": backend}
        self.next_block_id += 1
        self.next_stamp += 1
        inode.blocks.append(block)
        inode.lastBlockComplete = False
        root = ET.Element("response")
        located = ET.Element("located")
        located_xml(located, inode, block, offset)
        for child in located:
            if child.tag != "corrupt":
                root.append(child)
        return root

    def rpc_completeFile(self, params):
        path = self.path_param(params)
        inode = self.writer_check(path, self.client_param(params))
        self.check_file_id(inode, params)
        self.check_block(inode, params.find("lastBlock"), "last")
        inode.underConstruction = False
        inode.lastBlockComplete = True
        inode.mtime = int(time.time() * 1000)
        self.drop_from_lease(path)
        return self.result_answer(True)

    def rpc_fsyncFile(self, params):
        path = self.path_param(params)
        inode = self.writer_check(path, self.client_param(params))
        self.check_file_id(inode, params)
        length = self.int_param(params, "lastBlockLength", -1)
        if length >= 0 and inode.blocks:
            inode.blocks[-1]["numBytes"] = length
            inode.length = sum(b["numBytes"] for b in inode.blocks)
        return ET.Element("response")

    def rpc_truncateFile(self, params):
        path = self.path_param(params)
        self.client_param(params)
        inode = self.lookup(path)
        size = self.int_param(params, "size")
        if inode.isDir or inode.underConstruction:
            raise RpcError(INVALID_ARGUMENT, "Cannot truncate %s now" % path)
        if size < 0 or size > inode.length:
            raise RpcError(INVALID_ARGUMENT, "Cannot truncate %s of length %d to %d" % (path, inode.length, size))
        kept, start, on_boundary = [], 0, False
        for block in inode.blocks:
            if start >= size:
                break
            kept.append(dict(block, numBytes=min(block["numBytes"], size - start)))
            start += block["numBytes"]
        on_boundary = sum(b["numBytes"] for b in kept) == size and (not kept or start == size)
        inode.blocks = kept
        inode.length = size
        return self.result_answer(True, truncateResult=on_boundary)

    def rpc_renewLease(self, params):
        client = self.client_param(params)
        if client in self.leases:
            lease = self.live_lease(client)
            if lease is None:
                raise RpcError(30013, "Lease of %s has expired" % client)
            lease["expires"] = time.time() + self.lease_seconds
            lease["renewals"] += 1
        return ET.Element("response")

    def rpc_recoveryLease(self, params):
        path = self.path_param(params)
        client = self.client_param(params)
        inode = self.lookup(path)
        if not inode.underConstruction:
            return self.result_answer(True)
        holder = self.writing.get(path)
        if holder is None or holder == client or self.live_lease(holder) is None:
            inode.underConstruction = False
            inode.lastBlockComplete = True
            self.drop_from_lease(path)
            return self.result_answer(True)
        # Recovery starts: the holder loses the file; a later call finds it closed.
        self.drop_from_lease(path)
        return self.result_answer(False)

    def rpc_setLock(self, params):
        path = self.path_param(params)
        inode = self.lookup(path)
        if inode.isDir:
            raise RpcError(INVALID_ARGUMENT, "Cannot lock a directory: " + path)
        lock = {"path": path, "offset": self.int_param(params, "offset"), "length": self.int_param(params, "length"),
                "pid": self.int_param(params, "pid"), "owner": self.int_param(params, "owner"),
                "type": self.int_param(params, "type"), "clientName": self.client_param(params)}
        if lock["offset"] < 0 or lock["length"] < 0 or lock["type"] not in (0, 1, 2):
            raise RpcError(INVALID_ARGUMENT, "Bad lock " + json.dumps(lock))
        end = lock["offset"] + lock["length"] if lock["length"] else float("inf")

        def overlaps(other):
            other_end = other["offset"] + other["length"] if other["length"] else float("inf")
            return other["path"] == path and other["offset"] < end and lock["offset"] < other_end

        if lock["type"] == 2:
            self.locks = [o for o in self.locks if not (overlaps(o) and o["owner"] == lock["owner"])]
            return ET.Element("response")
        for other in self.locks:
            if overlaps(other) and other["owner"] != lock["owner"] and 1 in (other["type"], lock["type"]):
                raise RpcError(30005, "Lock conflict on %s with owner %d" % (path, other["owner"]))
        self.locks = [o for o in self.locks if not (overlaps(o) and o["owner"] == lock["owner"])]
        self.locks.append(lock)
        return ET.Element("response")

    def move(self, src, dst):
        """HDFS rename: into dst when it is a directory; False when it cannot be done."""
        if src == "/" or src not in self.inodes:
            return False
        if dst in self.inodes and self.inodes[dst].isDir:
            dst = (dst.rstrip("/") or "") + "/" + src.rpartition("/")[2]
        parent = dst.rpartition("/")[0] or "/"
        if dst in self.inodes or parent not in self.inodes or not self.inodes[parent].isDir:
            return False
        if dst == src or dst.startswith(src + "/"):
            return False
        moved = sorted(self.subtree(src))
        records = [(p, self.inodes[p]) for p in moved]
        writers = {p: self.writing[p] for p in moved if p in self.writing}
        self.drop_subtree(src)
        for old, inode in records:
            new = dst + old[len(src):]
            inode.path = new
            self.inodes[new] = inode
            self.children.setdefault(new, set())
            up, _, name = new.rpartition("/")
            self.children.setdefault(up or "/", set()).add(name)
            if old in writers:
                self.take_lease(writers[old], new)
        return True

    def rpc_rename(self, params):
        src = self.path_param(params, "source")
        dst = self.path_param(params, "destination")
        self.lookup(src)
        return self.result_answer(self.move(src, dst))

    def remove(self, path, recursive):
        if path == "/":
            raise RpcError(INVALID_ARGUMENT, "Cannot remove the root")
        self.refuse_links_above(path)
        if path not in self.inodes:
            return False
        self.lookup(path, describe_link=True)
        if self.inodes[path].isDir and self.children.get(path) and not recursive:
            raise RpcError(30005, "Directory is not empty: " + path)
        self.drop_subtree(path)
        return True

    def rpc_remove(self, params):
        return self.result_answer(self.remove(self.path_param(params), self.bool_param(params, "recursive")))

    def batch(self, params, kind, run):
        tasks = params.find("taskList")
        job_id = uuid.uuid4().hex
        root = ET.Element("response")
        el(root, "state", "SUCCESS")
        el(root, "jobId", job_id)
        el(root, "truncated", False)
        results = el(root, "resultList")
        done = []
        for number, task in enumerate(list(tasks) if tasks is not None else []):
            detail = el(results, "resultDetail")
            el(detail, "taskNo", number)
            try:
                value = run(task)
                el(detail, "success", True)
                el(detail, "result", value)
                done.append({"taskNo": number, "result": value})
            except RpcError as err:
                el(detail, "success", False)
                el(detail, "errCode", err.code)
                el(detail, "errMsg", percent_encode(str(err)))
                done.append({"taskNo": number, "errCode": err.code})
        self.batch_jobs[job_id] = {"type": kind, "requestToken": params.findtext("requestToken") or "", "tasks": done}
        return root

    def rpc_removeBatch(self, params):
        return self.batch(params, "REMOVE", lambda task: self.remove(self.path_param(task),
                                                                      self.bool_param(task, "recursive")))

    def rpc_renameBatch(self, params):
        def rename(task):
            src = self.path_param(task, "source")
            self.lookup(src)
            return self.move(src, self.path_param(task, "destination"))
        return self.batch(params, "RENAME", rename)

    @staticmethod
    def acl_entries(params):
        entries = []
        for entry in params.find("aclSpec") if params.find("aclSpec") is not None else []:
            item = {"scope": int(entry.findtext("scope") or 0), "type": int(entry.findtext("type") or 0),
                    "name": entry.findtext("name") or "", "permission": int(entry.findtext("permission") or -1)}
            if item["scope"] not in (0, 1) or item["type"] not in (0, 1, 2, 3) or not -1 <= item["permission"] <= 7:
                raise RpcError(30022, "Invalid ACL entry " + json.dumps(item))
            entries.append(item)
        return entries

    @staticmethod
    def acl_key(entry):
        return entry["scope"], entry["type"], entry["name"]

    def set_acl(self, inode, entries):
        inode.aclSpec = sorted(entries, key=self.acl_key)
        inode.hasAcl = bool(inode.aclSpec)
        return ET.Element("response")

    def rpc_modifyAclEntries(self, params):
        inode = self.lookup(self.path_param(params, "src"))
        merged = {self.acl_key(e): e for e in inode.aclSpec}
        merged.update({self.acl_key(e): e for e in self.acl_entries(params)})
        return self.set_acl(inode, merged.values())

    def rpc_removeAclEntries(self, params):
        inode = self.lookup(self.path_param(params, "src"))
        gone = {self.acl_key(e) for e in self.acl_entries(params)}
        return self.set_acl(inode, [e for e in inode.aclSpec if self.acl_key(e) not in gone])

    def rpc_setAcl(self, params):
        inode = self.lookup(self.path_param(params, "src"))
        entries = self.acl_entries(params)
        if not entries:
            raise RpcError(30022, "setAcl needs at least one entry")
        return self.set_acl(inode, entries)

    def rpc_removeAcl(self, params):
        return self.set_acl(self.lookup(self.path_param(params, "src")), [])

    def rpc_removeDefaultAcl(self, params):
        inode = self.lookup(self.path_param(params, "src"))
        return self.set_acl(inode, [e for e in inode.aclSpec if e["scope"] != 1])

    def rpc_setXAttr(self, params):
        inode = self.lookup(self.path_param(params, "src"))
        attr = params.find("xAttr")
        name = attr.findtext("name") if attr is not None else None
        if not name:
            raise RpcError(INVALID_ARGUMENT, "Missing xAttr name")
        flag = self.int_param(params, "flag")
        if name in inode.xattrs and not flag & 2:
            raise RpcError(30005, "XAttr: %s already exists" % name)
        if name not in inode.xattrs and not flag & 1:
            raise RpcError(30005, "XAttr: %s does not exist" % name)
        inode.xattrs[name] = (int(attr.findtext("namespace") or 0), attr.findtext("value") or "")
        return ET.Element("response")

    def rpc_removeXAttr(self, params):
        inode = self.lookup(self.path_param(params, "src"))
        attr = params.find("xAttr")
        name = attr.findtext("name") if attr is not None else None
        if name not in inode.xattrs:
            raise RpcError(30005, "XAttr: %s does not exist" % name)
        del inode.xattrs[name]
        return ET.Element("response")

    def rpc_setOwner(self, params):
        inode = self.lookup(self.path_param(params))
        if params.findtext("user"):
            inode.owner = params.findtext("user")
        if params.findtext("group"):
            inode.ownerGroup = params.findtext("group")
        return ET.Element("response")

    def rpc_setPermission(self, params):
        inode = self.lookup(self.path_param(params))
        mode = self.int_param(params, "permission")
        if not 0 <= mode <= 0o1777:
            raise RpcError(INVALID_ARGUMENT, "Bad permission %d" % mode)
        inode.permission = mode
        return ET.Element("response")

    def rpc_setTimes(self, params):
        inode = self.lookup(self.path_param(params))
        for name in ("atime", "mtime"):
            value = self.int_param(params, name)
            if value != -1:
                setattr(inode, name, value)
        return ET.Element("response")

    @staticmethod
    def policy_param(params):
        policy = WriteRpcs.int_param(params, "storagePolicy")
        if policy not in CLOUD_POLICIES:
            raise RpcError(INVALID_ARGUMENT, "Unknown storage policy %d" % policy)
        return policy

    def rpc_setStoragePolicy(self, params):
        path = self.path_param(params)
        if path == "/":
            raise RpcError(INVALID_ARGUMENT, "Should not set policy on root.")
        inode = self.lookup(path)
        inode.storagePolicy = self.policy_param(params)
        options = params.find("storagePolicyOptions")
        inode.restoreDays = int(options.findtext("restoreDays")) if options is not None else None
        return ET.Element("response")

    def rpc_unsetStoragePolicy(self, params):
        inode = self.lookup(self.path_param(params))
        inode.storagePolicy = 0
        inode.restoreDays = None
        return ET.Element("response")

    def rpc_unarchive(self, params):
        path = self.path_param(params)
        inode = self.lookup(path)
        policy = self.policy_param(params)
        inode.storagePolicy = policy
        self.unarchived[path] = policy
        return ET.Element("response")

    def rpc_restore(self, params):
        path = self.path_param(params)
        self.lookup(path)
        days = self.int_param(params, "days")
        if days < 1:
            raise RpcError(INVALID_ARGUMENT, "Restore days must be positive, not %d" % days)
        self.restored[path] = days
        return ET.Element("response")

    @staticmethod
    def root_url(params):
        url = unquote(params.findtext("rootPath") or "")
        scheme, sep, rest = url.partition("://")
        if not sep or not scheme or not rest.split("/", 1)[0]:
            raise RpcError(INVALID_ARGUMENT, "Not a root URL: " + url)
        return url, "/" + rest.partition("/")[2]

    def rpc_setRootPolicy(self, params):
        url, path = self.root_url(params)
        if path.rstrip("/"):
            raise RpcError(INVALID_ARGUMENT, "%s does not point to a file-system root" % url)
        if not any(p["policyType"] == 1 and p["policyStr"] == url for p in self.access_policies):
            self.access_policies.append({"policyType": 1, "policyStr": url})
        return ET.Element("response")

    def rpc_unsetRootPolicy(self, params):
        url, _ = self.root_url(params)
        kept = [p for p in self.access_policies if not (p["policyType"] == 1 and p["policyStr"] == url)]
        if len(kept) == len(self.access_policies):
            raise RpcError(FILE_NOT_FOUND, "No root policy for " + url)
        self.access_policies = kept
        return ET.Element("response")

    def rpc_setQuota(self, params):
        path = self.path_param(params)
        if not self.lookup(path).isDir:
            raise RpcError(INVALID_ARGUMENT, "Quotas are set on directories: " + path)
        self.quotas[path] = {name: self.int_param(params, name)
                             for name in ("nameSpaceQuota", "storageSpaceQuota", "storageType")}
        return ET.Element("response")

    def rpc_renameSnapshot(self, params):
        inode = self.lookup(self.path_param(params))
        src, dst = params.findtext("srcSnapshotName") or "", params.findtext("dstSnapshotName") or ""
        if src not in inode.snapshots:
            raise RpcError(30029, "Snapshot %s does not exist" % src)
        if not dst or dst in inode.snapshots:
            raise RpcError(30029, "Snapshot name %s is empty or taken" % dst)
        inode.snapshots[inode.snapshots.index(src)] = dst
        return ET.Element("response")

    def rpc_snapshotDiff(self, params):
        path = self.path_param(params)
        inode = self.lookup(path)
        names = params.findtext("fromSnapshot") or "", params.findtext("toSnapshot") or ""
        for name in names:
            if name and name not in inode.snapshots:
                raise RpcError(30029, "Snapshot %s does not exist" % name)
        root = ET.Element("response")
        result = el(root, "result")
        el(result, "snapshotRoot", path)
        el(result, "fromSnapshot", names[0])
        el(result, "toSnapshot", names[1])
        diff = el(result, "diffList")
        for entry in self.snapshot_diffs.get("|".join((path,) + names), []):
            node = el(diff, "diffEntry")
            el(node, "diffType", entry["diffType"])
            el(node, "sourcePath", percent_encode(entry["sourcePath"]))
            el(node, "targetPath", percent_encode(entry.get("targetPath", "")))
        return root
