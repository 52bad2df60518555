"""The namespace service emulator's second RPC family (see namespace_service.py)."""

import time
import uuid
import xml.etree.ElementTree as ET
from urllib.parse import unquote

from namespace_common import (
    FILE_NOT_FOUND, INVALID_ARGUMENT, UNRESOLVED_PATH, FILE_EXISTS, RpcError, percent_encode, Inode, el,
    status_xml)


# --- the second part of the RPC family ------------------------------------------------------
# Inode fields these RPCs keep, besides Inode.FIELDS: whether snapshots are allowed, the
# name and space quotas, byte-range locks ([{"offset", "length", "pid", "owner", "type"}]),
# the ranges handed to fallocate, and "serverSummary", a content summary (the ten figures)
# answered instead of the counted one, to play a service whose summary cannot be trusted.
SECOND_PART_FIELDS = {
    "snapshottable": False, "quota": -1, "spaceQuota": -1, "locks": [], "fallocated": [], "serverSummary": None,
}

SNAPSHOT_ERROR = 30029
NOT_IMPLEMENTED = 30003
BATCH_KINDS = ("RENAME", "REMOVE", "GET_CONTENT_SUMMARY", "GET_FILE_INFO", "LIST_DIRECTORY")
LOCK_UNLOCKED = 2



class SecondPartRpcs:
    """Snapshots, storage-policy checks, symbolic links, ACL status and xattr listing,
    isFileClosed, delta blocks, concat, fallocate, lock queries, access policies, content
    summaries and batch jobs with paged results.

    Settings (POST /__control/config): "delays" {requestType: seconds} holds every request of
    that type back before it is answered (outside the state lock, so the others go on), and
    counts the most held back at once;
    "batchPageSize" is how many result details one batch answer carries (the rest come from
    getBatchJobResult with the continuation token); "batchListPageSize" how many entries one
    listing detail holds (a longer listing gives several details with the same taskNo).
    POST /__control/batchJobs [{"kind": "RENAME", "details": [{"taskNo": 0, "success": true,
    "result": true} | {"taskNo": 1, "success": false, "errCode": n, "errMsg": text}]}] stores
    jobs of any kind and answers their ids."""

    def reset_second_part(self):
        self.delays = {}
        # Per request type: how many are held back now (live, so a reset leaves it), and the
        # most held back at once since the reset: whether a client's requests overlap.
        self.held_now = getattr(self, "held_now", {})
        self.most_held = {}
        self.paged_batch_jobs = {}
        self.batch_tokens = {}
        self.batch_page_size = 1000
        self.batch_list_page_size = 1000

    def configure_second_part(self, name, value):
        if name == "delays":
            self.delays = {str(k): float(v) for k, v in value.items()}
        elif name == "batchPageSize" and int(value) > 0:
            self.batch_page_size = int(value)
        elif name == "batchListPageSize" and int(value) > 0:
            self.batch_list_page_size = int(value)
        else:
            return False
        return True

    def hold(self, request_type, seconds):
        with self.lock:
            held = self.held_now.get(request_type, 0) + 1
            self.held_now[request_type] = held
            self.most_held[request_type] = max(self.most_held.get(request_type, 0), held)
        try:
            time.sleep(seconds)
        finally:
            with self.lock:
                self.held_now[request_type] -= 1

    def second(self, inode, name):
        return getattr(inode, name, SECOND_PART_FIELDS[name])

    def text_param(self, params, name, required=True):
        text = params.findtext(name)
        if required and not text:
            raise RpcError(INVALID_ARGUMENT, "Missing " + name)
        return text or ""

    def int_param(self, params, name):
        try:
            return int(params.findtext(name))
        except (TypeError, ValueError):
            raise RpcError(INVALID_ARGUMENT, "Bad number in " + name)

    @staticmethod
    def answer(**fields):
        root = ET.Element("response")
        for name, value in fields.items():
            el(root, name, value)
        return root

    def refuse_links_above(self, path):
        """A link among the existing ancestors of path is the unresolved-path error: the
        client resolves it and asks again."""
        prefix = ""
        for part in [p for p in (path.rpartition("/")[0] or "/").split("/") if p]:
            prefix += "/" + part
            inode = self.inodes.get(prefix)
            if inode is None:
                return
            if inode.symlink is not None:
                raise RpcError(UNRESOLVED_PATH, "Unresolved path " + path)

    def parent_dir(self, path, create):
        parent = path.rpartition("/")[0] or "/"
        self.refuse_links_above(path)
        if parent not in self.inodes:
            if not create:
                raise RpcError(FILE_NOT_FOUND, "Parent directory does not exist: " + parent)
            self.rpc_mkdirs_path(parent)
        elif not self.inodes[parent].isDir:
            raise RpcError(30020, "Parent path is not a directory: " + parent)

    def rpc_mkdirs_path(self, path):
        parts = [p for p in path.split("/") if p]
        for i in range(1, len(parts) + 1):
            sub = "/" + "/".join(parts[:i])
            if sub not in self.inodes:
                self.add_inode({"path": sub, "isDir": True, "permission": 0o755})

    def remove_inode(self, path):
        for name in list(self.children.get(path, ())):
            self.remove_inode(("" if path == "/" else path) + "/" + name)
        self.inodes.pop(path, None)
        self.children.pop(path, None)
        parent, _, name = path.rpartition("/")
        self.children.get(parent or "/", set()).discard(name)

    # --- snapshots ---------------------------------------------------------------------
    def rpc_allowSnapshot(self, params):
        inode = self.lookup(self.path_param(params))
        if not inode.isDir:
            return SNAPSHOT_ERROR, "Not a directory: " + inode.path
        inode.snapshottable = True
        return ET.Element("response")

    def rpc_disallowSnapshot(self, params):
        inode = self.lookup(self.path_param(params))
        if inode.snapshots:
            return SNAPSHOT_ERROR, "The directory %s has snapshot(s)" % inode.path
        inode.snapshottable = False
        return ET.Element("response")

    def rpc_createSnapshot(self, params):
        inode = self.lookup(self.path_param(params))
        name = params.findtext("snapshotName") or "s" + time.strftime("%Y%m%d-%H%M%S")
        if not self.second(inode, "snapshottable"):
            return SNAPSHOT_ERROR, "Directory is not a snapshottable directory: " + inode.path
        if name in inode.snapshots:
            return SNAPSHOT_ERROR, "Snapshot %s already exists" % name
        inode.snapshots.append(name)
        return ET.Element("response")

    def rpc_deleteSnapshot(self, params):
        inode = self.lookup(self.path_param(params))
        name = params.findtext("snapshotName") or ""
        if name not in inode.snapshots:
            return SNAPSHOT_ERROR, "Cannot delete snapshot %s from path %s: the snapshot does not exist." % (
                name, inode.path)
        inode.snapshots.remove(name)
        return ET.Element("response")

    # --- storage policies --------------------------------------------------------------
    def rpc_archive(self, params):
        inode = self.lookup(self.path_param(params))
        policy = self.int_param(params, "storagePolicy")
        if policy not in (65, 66, 67, 68, 69):
            return INVALID_ARGUMENT, "Invalid storage policy %d" % policy
        inode.storagePolicy = policy
        return ET.Element("response")

    def rpc_checkStoragePolicy(self, params):
        inode = self.lookup(self.path_param(params))
        return self.answer(message="storage policy %d of %s is consistent" % (inode.storagePolicy, inode.path))

    def rpc_getLocalStoragePolicy(self, params):
        return self.answer(storagePolicy=self.lookup(self.path_param(params)).storagePolicy)

    # --- symbolic links --------------------------------------------------------------------
    def rpc_createSymlink(self, params):
        target = self.path_param(params, "target")
        link = self.path_param(params, "link")
        if link in self.inodes:
            return FILE_EXISTS, "Path already exists: " + link
        self.parent_dir(link, params.findtext("createParent") == "true")
        permission = params.findtext("permission")
        self.add_inode({"path": link, "symlink": target, "permission": int(permission) if permission else 0o777})
        return ET.Element("response")

    def rpc_getLinkTarget(self, params):
        inode = self.lookup(self.path_param(params), describe_link=True)
        if inode.symlink is None:
            return INVALID_ARGUMENT, "Path is not a symbolic link: " + inode.path
        return self.answer(targetPath=inode.symlink)

    # --- ACL status, extended attributes, closed files, defaults -----------------------
    def rpc_getAclStatus(self, params):
        inode = self.lookup(self.path_param(params, "src"))
        root = ET.Element("response")
        result = el(root, "result")
        el(result, "owner", inode.owner)
        el(result, "group", inode.ownerGroup)
        el(result, "permission", inode.permission)
        el(result, "stickyBit", bool(inode.permission & 0o1000))
        el(result, "hasAcl", bool(inode.aclSpec))
        entries = el(result, "entries")
        for spec in inode.aclSpec:
            entry = el(entries, "aclEntry")
            for name in ("type", "scope", "permission", "name"):
                if spec.get(name) is not None:
                    el(entry, name, spec[name])
        return root

    def rpc_listXAttrs(self, params):
        inode = self.lookup(self.path_param(params, "src"))
        root = ET.Element("response")
        attrs = el(root, "xAttrs")
        for name, (namespace, value) in sorted(inode.xattrs.items()):
            node = el(attrs, "xAttr")
            el(node, "namespace", namespace)
            el(node, "name", name)
            if value:
                el(node, "value", value)
        return root

    def rpc_isFileClosed(self, params):
        inode = self.lookup(self.path_param(params))
        if inode.isDir:
            return FILE_NOT_FOUND, "Path is not a file: " + inode.path
        return self.answer(result=not inode.underConstruction)

    # --- delta files ---------------------------------------------------------------------
    def delta_blocks(self, params):
        path = self.path_param(params)
        inode = self.lookup(path)
        self.text_param(params, "clientName")
        if self.int_param(params, "fileId") != inode.fileId:
            return inode, None
        blocks = []
        for block in params.find("deltaBlocks") if params.find("deltaBlocks") is not None else []:
            item = {name: int(block.findtext(name) or 0) for name in ("numBytes", "fileOffset", "dataType",
                                                                       "backendType")}
            item["backendLocation"] = block.findtext("backendLocation") or inode.backendLocation
            blocks.append(item)
        generation = self.int_param(params, "deltaGeneration")
        for delta in inode.deltas:
            if delta["generationStamp"] == generation:
                delta.setdefault("blocks", []).extend(blocks)
                break
        else:
            inode.deltas.append({"generationStamp": generation, "deltaOpType": 0, "blocks": blocks})
        inode.deltaGeneration = max(inode.deltaGeneration, generation)
        # Bytes written past the end grow the file; a hole before them reads as zeros.
        for item in blocks:
            inode.length = max(inode.length, item["fileOffset"] + item["numBytes"])
        return inode, blocks

    def rpc_deltaAddBlock(self, params):
        inode, blocks = self.delta_blocks(params)
        if blocks is None:
            return FILE_NOT_FOUND, "fileId does not name " + inode.path
        return ET.Element("response")

    def rpc_deltaCompleteFile(self, params):
        inode, blocks = self.delta_blocks(params)
        if blocks is None:
            return FILE_NOT_FOUND, "fileId does not name " + inode.path
        inode.underConstruction = False
        self.drop_from_lease(inode.path)
        return self.answer(result=True)

    # --- concat and fallocate --------------------------------------------------------------
    def rpc_concatFile(self, params):
        target_path = self.path_param(params)
        target = self.lookup(target_path)
        sources = params.find("sources")
        if sources is None or len(sources) == 0:
            return INVALID_ARGUMENT, "No sources"
        paths = []
        for source in sources:
            path = unquote(source.text or "")
            if not path.startswith("/") or path == target_path or path in paths:
                return INVALID_ARGUMENT, "Invalid source " + path
            inode = self.lookup(path)
            if inode.isDir:
                return INVALID_ARGUMENT, "Source is a directory: " + path
            paths.append(path)
        for path in paths:
            inode = self.inodes[path]
            target.length += inode.length
            target.blocks.extend(inode.blocks)
            self.remove_inode(path)
        return self.answer(result=True)

    def rpc_fallocate(self, params):
        inode = self.lookup(self.path_param(params))
        offset, length = self.int_param(params, "offset"), self.int_param(params, "length")
        flag = self.int_param(params, "flag")
        if flag & 0x1c or flag & 3 == 2:
            return NOT_IMPLEMENTED, "Not supported flag %d" % flag
        if offset < 0 or length <= 0:
            return INVALID_ARGUMENT, "Invalid range"
        inode.fallocated = self.second(inode, "fallocated") + [{"offset": offset, "length": length, "flag": flag,
                                                                 "clientName": params.findtext("clientName")}]
        if not flag & 1:
            inode.length = max(inode.length, offset + length)
        return ET.Element("response")

    # --- locks -------------------------------------------------------------------------------
    def rpc_getLock(self, params):
        inode = self.lookup(self.path_param(params))
        asked = {name: self.int_param(params, name) for name in ("offset", "length", "pid", "owner", "type")}
        end = asked["offset"] + asked["length"] if asked["length"] > 0 else None
        # Locks set on the inode, and those the setLock RPC keeps service-wide by path.
        held = self.second(inode, "locks") + [lock for lock in getattr(self, "locks", [])
                                               if lock.get("path") == inode.path]
        for lock in held:
            lock_end = lock["offset"] + lock["length"] if lock["length"] > 0 else None
            overlaps = (end is None or lock["offset"] < end) and (lock_end is None or asked["offset"] < lock_end)
            if overlaps and lock["owner"] != asked["owner"]:
                return self.answer(**{name: lock[name] for name in ("offset", "length", "pid", "type", "owner")})
        asked["type"] = LOCK_UNLOCKED
        return self.answer(**asked)

    # --- access policies -------------------------------------------------------------------
    def access_policies_xml(self, root):
        policies = el(root, "accessPolicies")
        for policy in self.access_policies:
            node = el(policies, "policy")
            el(node, "policyType", policy["policyType"])
            el(node, "policyStr", policy["policyStr"])

    def rpc_listAccessPolicies(self, params):
        root = ET.Element("response")
        self.access_policies_xml(root)
        return root

    # --- content summaries -------------------------------------------------------------
    def summary_of(self, inode):
        figures = {"length": 0, "fileCount": 0, "directoryCount": 0, "spaceConsumed": 0}
        stack = [inode]
        while stack:
            node = stack.pop()
            if node.isDir:
                figures["directoryCount"] += 1
                base = "" if node.path == "/" else node.path
                stack.extend(self.inodes[base + "/" + name] for name in self.children.get(node.path, ()))
            else:
                figures["fileCount"] += 1
                figures["length"] += node.length
                figures["spaceConsumed"] += node.length * max(node.replication, 1)
        figures["quota"] = self.second(inode, "quota")
        figures["spaceQuota"] = self.second(inode, "spaceQuota")
        return figures

    def summary_xml(self, parent, inode, snapshots):
        override = self.second(inode, "serverSummary")
        figures = dict(override) if override else self.summary_of(inode)
        node = el(parent, "summary")
        names = ["length", "fileCount", "directoryCount", "quota", "spaceConsumed", "spaceQuota"]
        if snapshots:
            names += ["snapshotLength", "snapshotFileCount", "snapshotDirectoryCount", "snapshotSpaceConsumed"]
        for name in names:
            el(node, name, figures.get(name, 0))

    def rpc_getContentSummary(self, params):
        inode = self.lookup(self.path_param(params))
        root = ET.Element("response")
        self.summary_xml(root, inode, True)
        return root

    # --- batch jobs ----------------------------------------------------------------------
    def add_batch_job(self, job):
        kind = job["kind"]
        if kind not in BATCH_KINDS:
            raise ValueError("unknown batch job kind " + kind)
        details = []
        for item in job.get("details", []):
            detail = ET.Element("resultDetail")
            el(detail, "taskNo", item["taskNo"])
            el(detail, "success", bool(item["success"]))
            if item["success"]:
                el(detail, "result", bool(item.get("result", True)))
            else:
                el(detail, "errCode", item["errCode"])
                el(detail, "errMsg", percent_encode(item.get("errMsg", "")))
            details.append(detail)
        return self.store_batch_job(kind, details)

    def adopt_batch_job(self, job_id):
        """A rename or remove job that the writing RPCs recorded ("batch_jobs": {"type",
        "tasks": [{"taskNo", "result" | "errCode"}]}), made fetchable in pages."""
        job = getattr(self, "batch_jobs", {}).get(job_id)
        if job is None:
            return None
        details = [{"taskNo": t["taskNo"], "success": "errCode" not in t, "result": t.get("result", False),
                    "errCode": t.get("errCode", 0), "errMsg": t.get("errMsg", "")} for t in job.get("tasks", [])]
        adopted = self.add_batch_job({"kind": job["type"], "details": details})
        self.paged_batch_jobs[job_id] = self.paged_batch_jobs.pop(adopted)
        return self.paged_batch_jobs[job_id]

    def store_batch_job(self, kind, details):
        job_id = "job-" + uuid.uuid4().hex[:12]
        self.paged_batch_jobs[job_id] = {"kind": kind, "state": "SUCCESS", "details": details, "pages": 0}
        return job_id

    def batch_page(self, job_id, start):
        job = self.paged_batch_jobs[job_id]
        job["pages"] += 1
        root = ET.Element("response")
        el(root, "state", job["state"])
        el(root, "jobId", job_id)
        end = start + self.batch_page_size
        truncated = end < len(job["details"])
        if truncated:
            el(root, "nextContinuationToken", "%s:%d" % (job_id, end))
        el(root, "truncated", truncated)
        results = el(root, "resultList")
        for detail in job["details"][start:end]:
            results.append(detail)
        return root

    def batch_failure(self, detail, code, message):
        el(detail, "success", False)
        el(detail, "errCode", code)
        el(detail, "errMsg", percent_encode(message))

    def batch_job(self, params, kind, run_task):
        token = params.findtext("requestToken") or ""
        if token and token in self.batch_tokens:
            return self.batch_page(self.batch_tokens[token], 0)
        tasks = params.find("taskList")
        details = []
        for number, task in enumerate(tasks if tasks is not None else []):
            try:
                path = self.path_param(task)
                details.extend(run_task(number, path, task))
            except RpcError as err:
                detail = ET.Element("resultDetail")
                el(detail, "taskNo", number)
                self.batch_failure(detail, err.code, str(err))
                details.append(detail)
        job_id = self.store_batch_job(kind, details)
        if token:
            self.batch_tokens[token] = job_id
        return self.batch_page(job_id, 0)

    def rpc_getContentSummaryBatch(self, params):
        def run(number, path, task):
            detail = ET.Element("resultDetail")
            el(detail, "taskNo", number)
            el(detail, "success", True)
            self.summary_xml(detail, self.lookup(path), False)
            return [detail]
        return self.batch_job(params, "GET_CONTENT_SUMMARY", run)

    def rpc_getFileInfoBatch(self, params):
        def run(number, path, task):
            detail = ET.Element("resultDetail")
            el(detail, "taskNo", number)
            el(detail, "success", True)
            inode = self.lookup(path)
            status_xml(el(detail, "status"), inode, percent_encode(path), len(self.children.get(inode.path, ())))
            return [detail]
        return self.batch_job(params, "GET_FILE_INFO", run)

    def rpc_listDirectoryBatch(self, params):
        def run(number, path, task):
            inode = self.lookup(path)
            if not inode.isDir:
                raise RpcError(INVALID_ARGUMENT, "Not a directory: " + path)
            base = "" if path == "/" else path
            names = sorted(self.children.get(path, ()))
            chunks = [names[i:i + self.batch_list_page_size]
                      for i in range(0, len(names), self.batch_list_page_size)] or [[]]
            details = []
            for chunk in chunks:
                detail = ET.Element("resultDetail")
                el(detail, "taskNo", number)
                el(detail, "success", True)
                listing = el(detail, "fileStatuses")
                for name in chunk:
                    child = self.inodes[base + "/" + name]
                    status_xml(el(listing, "status"), child, percent_encode(name),
                               len(self.children.get(child.path, ())))
                details.append(detail)
            return details
        return self.batch_job(params, "LIST_DIRECTORY", run)

    def rpc_getBatchJobResult(self, params):
        kind = params.findtext("jobType") or ""
        if kind not in BATCH_KINDS:
            return INVALID_ARGUMENT, "Unknown job type " + kind
        job_id = params.findtext("jobId") or ""
        job = self.paged_batch_jobs.get(job_id) or self.adopt_batch_job(job_id)
        if job is None:
            return FILE_NOT_FOUND, "No batch job " + job_id
        if job["kind"] != kind:
            return INVALID_ARGUMENT, "Job %s is a %s job" % (job_id, job["kind"])
        token = params.findtext("continuationToken") or ""
        start = 0
        if token:
            owner, _, offset = token.rpartition(":")
            if owner != job_id or not offset.isdigit():
                return INVALID_ARGUMENT, "Bad continuation token " + token
            start = int(offset)
        return self.batch_page(job_id, start)


Inode.FIELDS.update(SECOND_PART_FIELDS)
