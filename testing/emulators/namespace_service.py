"""Namespace service emulator.

Speaks the namespace service's HTTP protocol: every RPC is a POST to
  http://E/B/?dfs          (path style: the instance name B is the first path segment)
  http://B.E/?dfs          (virtual-host style: B is the first label of the Host header)
with "?dfsadmin" for administrative RPCs, an XML request body

  <request><clientVersion/><instanceName/><requestType/>[<user/>][<callerContext/>]
           <parameters>...</parameters></request>

(or the older form with requestType, user and parameters side by side at the top level),
and a signature in the Authorization header, V1 ("KVY id:base64(HMAC-SHA1)") or V4
("KVY4-HMAC-SHA256 Credential=id/date/region/service/tavlon_v4_request,Signature=hex").
Signatures are verified with this module's own code, written from the protocol, not with
the client's. Replies are XML with the root element "response"; a failure of an RPC is
HTTP 200 with "errCode" (the file-system code) and "errMsg" (percent-encoded), plus the
headers x-kvy-request-id, x-kvy-server-time and x-kvy-ec.

Several addresses: the address the emulator reports is node 0; POST /__control/nodes
{"count": n} opens n more addresses served by the same state and answers {"ports": [...]}
with every node's port. POST /__control/roles {"roles": {"<port>": "active"|"standby"},
"leader_hint": {"<port>": "ip:port"}} sets roles. A standby node answers HTTP 502; its body
holds the percent-encoded "<leaderEndpoint>ip:port</leaderEndpoint>" when a hint is set.

State: access keys (POST /__control/keys {"id": {"secret": s, "token": t}}; "expired": true
makes every request signed with the key fail with SecurityTokenExpired) and a tree of
inodes (POST /__control/inodes [{"path": "/a", "isDir": true, ...}]) with every file status
field, extended info ("storageConvertTime", "restoreDays"), symbolic links ("symlink"),
blocks ([{"blockId", "numBytes", "generationStamp", "poolId", "backendType", "corrupt"}]),
delta generations ("deltas": [{"generationStamp", "deltaOpType", "blocks": [...]}]), the
under-construction and last-block-complete flags, and a snapshot list ("snapshots"). The
namespace's access info and access policies are set with POST /__control/access
{"accessInfo": {...}, "policies": [{"policyType": 1, "policyStr": "..."}]}.
GET /__control/state shows all of it; GET /__control/rpcs lists the RPCs answered, each
with its sub-resource, request-type header, parameter texts and parameters element as
sent ("xml"), and the count per type.
POST /__control/config {"defaultMaxKeys": n} sets the page size of a listing that asks for
none. POST /__control/config {"listingMarkers": {"path": "/d", "markers": ["a", "b"],
"pages": n}} makes the next n getListing pages of /d say they are truncated and name the
given next markers in turn ("" for none), whatever they list: a service whose listing never
ends. /__control/reset empties the tree (only "/" stays), the access settings, the page
size, the listing markers and the RPC log.

RPCs with state: getNamespaceAccessInfo; getFileInfo, getFileInfoExt, getFileLinkInfo and
getMigFileInfo (one "status"); getBlockLocations over a byte range; getListing in pages
("maxkeys", "marker" after which the page starts, "isTruncated", "nextMarker" the full
path of the page's last entry); clearSnapshot (only on "dfsadmin", its path sent as plain
text, the request-type header "unknown"); createMigFileInfo, which writes the record's
fields into the inode (a "fileId" that names another inode is refused). A path that runs
through a symbolic link answers the unresolved-path error (30019); so does a path that ends
in one, except for getFileLinkInfo and getMigFileInfo, which describe the link itself.
"""

import base64
import copy
import hmac
import json
import sys
import threading
import time
import uuid
import xml.etree.ElementTree as ET
from email.utils import parsedate_to_datetime
from urllib.parse import quote, unquote, unquote_plus

import emulator_base
import kvy_signatures
from emulator_base import Emulator, EmulatorServer, Response

SUB_RESOURCES = {
    "acl", "location", "bucketInfo", "stat", "referer", "cors", "website", "restore", "logging", "symlink",
    "qos", "uploadId", "uploads", "partNumber", "response-content-type", "response-content-language",
    "response-expires", "response-cache-control", "response-content-disposition", "response-content-encoding",
    "append", "position", "lifecycle", "delete", "copy", "live", "status", "comp", "vod", "startTime", "endTime",
    "x-kvy-process", "security-token", "objectMeta", "versions", "versionId", "dfs", "dfssecurity", "dfsadmin",
}

# The storage policies of cloud data a path can be given.
CLOUD_POLICIES = {65, 66, 67, 68, 69, 80, 81, 82}

# Storage policy ids the emulator knows (id -> name).
STORAGE_POLICIES = {0: "UNSPECIFIED", 1: "STANDARD", 2: "IA", 3: "ARCHIVE", 4: "COLD_ARCHIVE"}

CLOCK_SKEW_SECONDS = 15 * 60

# The RPCs of the administrative sub-resource; every other RPC belongs to "dfs".
ADMIN_RPCS = {"clearSnapshot", "setQuota", "allowSnapshot", "disallowSnapshot"}

# RPCs whose request-type header may say "unknown" (they name themselves in the body only).
UNKNOWN_HEADER_RPCS = {"clearSnapshot", "getLocalStoragePolicy"}

FILE_NOT_FOUND = 30001
INVALID_ARGUMENT = 30004
ACCESS_DENIED = 30018
UNRESOLVED_PATH = 30019
FILE_EXISTS = 30026

RPC_LOG_LIMIT = 50000

DEFAULT_ACCESS_INFO = {
    "dataEndpoint": "kvy-data.emulated.internal", "dataUri": "kvy://data-bucket/", "httpAddress": "",
    "rpcAddress": "", "connectionSupportMode": "", "uid": "",
}
DEFAULT_POLICIES = [{"policyType": 1, "policyStr": "kvy://root-bucket/"}]


class RpcError(Exception):
    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


def percent_encode(text):
    """Letters, digits and -._~ stay; every other byte is %XX (the slash too)."""
    return quote(text, safe="-_.~")


class SignatureError(Exception):
    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


class Inode:
    FIELDS = {
        "fileId": 0, "length": 0, "permission": 0o644, "hasAcl": False, "owner": "hdfs", "ownerGroup": "supergroup",
        "mtime": 0, "atime": 0, "symlink": None, "isDir": False, "storagePolicy": 0, "fsState": 0,
        "storageState": 0, "blockSize": 134217728, "deltaGeneration": 0, "backendLocation": ".tqrdata",
        "replication": 1, "blocks": [], "xattrs": {}, "storageConvertTime": None, "restoreDays": None,
        "snapshots": [], "underConstruction": False, "lastBlockComplete": True, "deltas": [], "aclSpec": [],
        "migWrites": 0,
    }

    def __init__(self, path, **fields):
        self.path = path
        for name, default in self.FIELDS.items():
            value = fields.get(name, default)
            # A fresh container per inode: the defaults are shared by every inode.
            setattr(self, name, copy.deepcopy(value) if isinstance(value, (list, dict)) else value)

    def to_json(self):
        data = {"path": self.path}
        data.update({name: getattr(self, name) for name in self.FIELDS})
        return data


def el(parent, name, value=None):
    node = ET.SubElement(parent, name)
    if value is not None:
        node.text = "true" if value is True else "false" if value is False else str(value)
    return node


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
    that type back before it is answered (outside the state lock, so the others go on);
    "batchPageSize" is how many result details one batch answer carries (the rest come from
    getBatchJobResult with the continuation token); "batchListPageSize" how many entries one
    listing detail holds (a longer listing gives several details with the same taskNo).
    POST /__control/batchJobs [{"kind": "RENAME", "details": [{"taskNo": 0, "success": true,
    "result": true} | {"taskNo": 1, "success": false, "errCode": n, "errMsg": text}]}] stores
    jobs of any kind and answers their ids."""

    def reset_second_part(self):
        self.delays = {}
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


class NamespaceService(SecondPartRpcs, Emulator):
    name = "namespace"

    def __init__(self):
        super().__init__()
        self.keys = {"test-ak": {"secret": "test-sk", "token": ""}}
        self.extra_servers = []
        self.roles = {}
        self.leader_hints = {}
        self.reset_state()

    # --- state ---------------------------------------------------------------------
    def reset_state(self):
        self.inodes = {}
        self.children = {}
        self.next_file_id = 16385
        self.access_info = dict(DEFAULT_ACCESS_INFO)
        self.access_policies = [dict(p) for p in DEFAULT_POLICIES]
        self.rpc_log = []
        self.rpc_counts = {}
        self.default_max_keys = 1000
        self.listing_markers = None
        self.reset_second_part()
        self.add_inode({"path": "/", "isDir": True, "permission": 0o755})
        self.reset_write_state()

    def configure(self, settings):
        """{"defaultMaxKeys": n}: the page size of a listing that asks for none (-1);
        {"listingMarkers": {...}}: pages of one directory that never end (see the module's
        notes); the settings of the second part's RPCs are configure_second_part's."""
        for name, value in settings.items():
            if self.configure_writes(name, value) or self.configure_second_part(name, value):
                continue
            if name == "listingMarkers":
                self.listing_markers = {"path": value["path"], "markers": [str(m) for m in value["markers"]],
                                        "pages": int(value["pages"]), "answered": 0}
                continue
            if name != "defaultMaxKeys" or int(value) <= 0:
                raise ValueError("unknown setting " + name)
            self.default_max_keys = int(value)

    def add_inode(self, spec):
        path = spec["path"]
        if path != "/" and (not path.startswith("/") or path.endswith("/") or "//" in path):
            raise ValueError("not a standard absolute path: " + path)
        if "fileId" not in spec:
            spec = dict(spec, fileId=self.next_file_id)
            self.next_file_id += 1
        self.inodes[path] = Inode(path, **{k: v for k, v in spec.items() if k != "path"})
        self.children.setdefault(path, set())
        if path != "/":
            parent, _, name = path.rpartition("/")
            self.children.setdefault(parent or "/", set()).add(name)

    def snapshot_state(self):
        return {
            "pagedBatchJobs": {job_id: {k: v for k, v in job.items() if k != "details"} for job_id, job in
                               self.paged_batch_jobs.items()},
            "inodes": [inode.to_json() for inode in self.inodes.values()],
            "roles": self.roles,
            "storagePolicies": STORAGE_POLICIES,
            "accessInfo": self.access_info,
            "policies": self.access_policies,
            **self.write_state(),
        }

    def control(self, request):
        what = request.path[len(emulator_base.CONTROL_PREFIX):]
        if request.method == "GET" and what == "rpcs":
            with self.lock:
                return Response(200, json.dumps({"rpcs": self.rpc_log, "counts": self.rpc_counts}))
        if request.method == "POST" and what == "snapshotDiff":
            try:
                with self.lock:
                    self.control_writes(what, json.loads(request.body or b"{}"))
            except (ValueError, TypeError, KeyError) as err:
                return Response(400, json.dumps({"error": str(err)}))
            return Response(200, "{}")
        if request.method == "POST" and what == "batchJobs":
            try:
                with self.lock:
                    ids = [self.add_batch_job(job) for job in json.loads(request.body or b"[]")]
            except (ValueError, TypeError, KeyError) as err:
                return Response(400, json.dumps({"error": str(err)}))
            return Response(200, json.dumps({"jobIds": ids}))
        if request.method == "POST" and what in ("keys", "inodes", "roles", "nodes", "access"):
            try:
                spec = json.loads(request.body or b"{}")
                with self.lock:
                    if what == "keys":
                        self.keys.update(spec)
                    elif what == "access":
                        self.access_info.update(spec.get("accessInfo", {}))
                        if "policies" in spec:
                            self.access_policies = list(spec["policies"])
                    elif what == "inodes":
                        for item in spec:
                            self.add_inode(item)
                    elif what == "roles":
                        self.roles.update({int(p): r for p, r in spec.get("roles", {}).items()})
                        self.leader_hints.update({int(p): h for p, h in spec.get("leader_hint", {}).items()})
                    else:
                        return Response(200, json.dumps({"ports": self.open_nodes(int(spec.get("count", 0)))}))
            except (ValueError, TypeError, KeyError) as err:
                return Response(400, json.dumps({"error": str(err)}))
            return Response(200, "{}")
        if request.method == "POST" and what == "reset":
            with self.lock:
                self.roles.clear()
                self.leader_hints.clear()
        return super().control(request)

    def open_nodes(self, count):
        for _ in range(count):
            server = EmulatorServer(("127.0.0.1", 0), self)
            threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()
            self.extra_servers.append(server)
        return [MAIN_PORT[0]] + [s.server_address[1] for s in self.extra_servers]

    # --- signatures ------------------------------------------------------------------
    def verify_signature(self, request, bucket, query_pairs):
        auth = request.header("Authorization", "")
        headers = list(request.headers.items())
        if auth.startswith("KVY4-HMAC-SHA256 "):
            key_id = self.verify_v4(request, auth, bucket, query_pairs, headers)
        elif auth.startswith("KVY "):
            key_id = self.verify_v1(request, auth, bucket, query_pairs, headers)
        else:
            raise SignatureError("AccessDenied", "request is not signed")
        token = self.keys[key_id].get("token", "")
        if token and request.header("x-kvy-security-token") != token:
            raise SignatureError("InvalidSecurityToken", "security token does not match")
        if self.keys[key_id].get("expired"):
            raise SignatureError("SecurityTokenExpired", "security token has expired")

    def lookup_secret(self, key_id):
        if key_id not in self.keys:
            raise SignatureError("InvalidAccessKeyId", "unknown access key id")
        return self.keys[key_id]["secret"]

    def verify_v1(self, request, auth, bucket, query_pairs, headers):
        key_id, _, signature = auth[len("KVY "):].rpartition(":")
        secret = self.lookup_secret(key_id)
        date = request.header("Date", "")
        try:
            sent = parsedate_to_datetime(date).timestamp()
        except (TypeError, ValueError):
            raise SignatureError("AccessDenied", "bad Date header")
        if abs(time.time() - sent) > CLOCK_SKEW_SECONDS:
            raise SignatureError("RequestTimeTooSkewed", "Date too far from now")
        lines = [request.method, request.header("Content-MD5", ""), request.header("Content-Type", ""), date]
        signed = "\n".join(lines) + "\n" + kvy_signatures.v1_headers(headers)
        sub = [(k, v) for k, v in query_pairs if k in SUB_RESOURCES]
        resource = "/" + bucket + "/"
        if sub:
            resource += "?" + "&".join(k + ("=" + v if v else "") for k, v in sub)
        signed += resource
        if not hmac.compare_digest(kvy_signatures.v1_signature(secret, signed), signature):
            raise SignatureError("SignatureDoesNotMatch", "V1 signature does not match")
        return key_id

    def verify_v4(self, request, auth, bucket, query_pairs, headers):
        fields = dict(part.split("=", 1) for part in auth[len("KVY4-HMAC-SHA256 "):].split(",") if "=" in part)
        credential = fields.get("Credential", "").split("/")
        if len(credential) != 5 or credential[4] != "tavlon_v4_request":
            raise SignatureError("AccessDenied", "bad credential scope")
        key_id, day, region, service, _ = credential
        secret = self.lookup_secret(key_id)
        stamp = request.header("X-Kvy-Date", "")
        try:
            sent = time.mktime(time.strptime(stamp, "%Y%m%dT%H%M%SZ")) - time.timezone
        except ValueError:
            raise SignatureError("AccessDenied", "bad X-Kvy-Date header")
        if abs(time.time() - sent) > CLOCK_SKEW_SECONDS or stamp[:8] != day:
            raise SignatureError("RequestTimeTooSkewed", "X-Kvy-Date too far from now or not the scope's day")

        canonical = kvy_signatures.v4_canonical_request(request.method, "/" + bucket + "/" if bucket else "/",
                                                        query_pairs, headers)
        expected = kvy_signatures.v4_signature(secret, day, region, service, stamp, canonical)
        if not hmac.compare_digest(expected, fields.get("Signature", "")):
            raise SignatureError("SignatureDoesNotMatch", "V4 signature does not match")
        return key_id

    # --- requests ----------------------------------------------------------------------
    @staticmethod
    def request_target(request):
        """The instance name (first path segment, else the Host's first label) and the
        decoded query pairs of a request."""
        target, _, query_text = request.path.partition("?")
        query_pairs = []
        for item in query_text.split("&") if query_text else []:
            key, _, value = item.partition("=")
            query_pairs.append((unquote_plus(key), unquote_plus(value)))
        bucket = target.strip("/").split("/")[0] if target.strip("/") else ""
        if not bucket:
            host = request.header("Host", "")
            bucket = host.split(".")[0] if "." in host else ""
        return bucket, query_pairs

    def handle(self, request):
        request_id = uuid.uuid4().hex
        port = request.local_port
        with self.lock:
            role = self.roles.get(port, "active")
            hint = self.leader_hints.get(port)
        if role == "standby":
            body = "standby"
            if hint:
                body = percent_encode("<leaderEndpoint>%s</leaderEndpoint>" % hint)
            return Response(502, body, {"x-kvy-request-id": request_id})
        if request.method == "GET" and "GatewayGetAssumeRoleToken" in request.path.partition("?")[2].split("&"):
            return self.handle_gateway(request)
        if request.method != "POST":
            return self.error(request_id, 405, INVALID_ARGUMENT, "MethodNotAllowed", "namespace RPCs are POSTs")

        bucket, query_pairs = self.request_target(request)
        if not any(k in ("dfs", "dfsadmin") for k, _ in query_pairs):
            return self.error(request_id, 400, INVALID_ARGUMENT, "InvalidRequest", "no dfs sub-resource")

        with self.lock:
            try:
                self.verify_signature(request, bucket, query_pairs)
            except SignatureError as err:
                return self.error(request_id, 403, ACCESS_DENIED, err.code, str(err))
        try:
            envelope = parse_envelope(request.body)
        except ET.ParseError:
            return self.error(request_id, 400, INVALID_ARGUMENT, "MalformedXML", "request body is no XML")
        if envelope["instanceName"] is not None and envelope["instanceName"] != bucket:
            return self.error(request_id, 200, INVALID_ARGUMENT, "InvalidInstance", "instance name differs")
        request_type = envelope["requestType"]
        type_header = request.header("x-kvy-hdfs-extend-field")
        # The clear-snapshot request names itself in the body only; its header says "unknown".
        allowed_headers = ((None, request_type, "unknown") if request_type in UNKNOWN_HEADER_RPCS
                           else (None, request_type))
        if type_header not in allowed_headers:
            return self.error(request_id, 200, INVALID_ARGUMENT, "InvalidRequest", "request type header differs")
        sub_resource = "dfsadmin" if any(k == "dfsadmin" for k, _ in query_pairs) else "dfs"
        if (sub_resource == "dfsadmin") != (request_type in ADMIN_RPCS):
            return self.error(request_id, 200, INVALID_ARGUMENT, "InvalidRequest",
                              "%s does not belong to the %s sub-resource" % (request_type, sub_resource))

        handler = getattr(self, "rpc_" + request_type, None)
        delay = self.delays.get(request_type, 0)
        if delay > 0:
            time.sleep(delay)
        if handler is None:
            return self.error(request_id, 200, 30003, "NotImplemented", "unknown request " + request_type)
        with self.lock:
            self.log_rpc(request_type, sub_resource, type_header, envelope["parameters"])
            try:
                result = handler(envelope["parameters"])
            except RpcError as err:
                result = (err.code, str(err))
        if isinstance(result, tuple):
            code, message = result
            return self.error(request_id, 200, code, "Error%d" % code, message)
        return Response(200, ET.tostring(result, encoding="unicode"),
                        {"x-kvy-request-id": request_id, "x-kvy-server-time": "1", "Content-Type": "text/xml"})

    def log_rpc(self, request_type, sub_resource, type_header, params):
        self.rpc_counts[request_type] = self.rpc_counts.get(request_type, 0) + 1
        if len(self.rpc_log) >= RPC_LOG_LIMIT:
            self.rpc_log.pop(0)
        texts = {}
        for child in params:
            texts[child.tag] = child.text if len(child) == 0 else {c.tag: c.text for c in child}
        self.rpc_log.append({"type": request_type, "sub": sub_resource, "header": type_header, "params": texts,
                             "xml": ET.tostring(params, encoding="unicode")})

    def error(self, request_id, http_status, code, ec, message):
        root = ET.Element("response")
        el(root, "errCode", code)
        el(root, "errMsg", quote(message, safe="-_.~"))
        return Response(http_status, ET.tostring(root, encoding="unicode"),
                        {"x-kvy-request-id": request_id, "x-kvy-ec": ec, "Content-Type": "text/xml"})

    # --- paths ---------------------------------------------------------------------------
    def path_param(self, params, name="path", encoded=True):
        node = params.find(name)
        if node is None or not node.text:
            raise RpcError(INVALID_ARGUMENT, "Empty path")
        path = unquote(node.text) if encoded else node.text
        if not path.startswith("/"):
            raise RpcError(INVALID_ARGUMENT, "Path is not absolute: " + path)
        if path != "/" and (path.endswith("/") or "//" in path or "/./" in path + "/" or "/../" in path + "/"):
            raise RpcError(INVALID_ARGUMENT, "Path is not a valid filename: " + path)
        return path

    def lookup(self, path, describe_link=False):
        """The inode at path. A symbolic link on the way, or at the end unless describe_link,
        is the unresolved-path error the client answers by resolving the link itself."""
        prefix = ""
        for part in [p for p in path.split("/") if p][:-1]:
            prefix += "/" + part
            inode = self.inodes.get(prefix)
            if inode is None:
                raise RpcError(FILE_NOT_FOUND, "File does not exist: " + path)
            if inode.symlink is not None:
                raise RpcError(UNRESOLVED_PATH, "Unresolved path " + path)
            if not inode.isDir:
                raise RpcError(30020, "Parent path is not a directory: " + prefix)
        inode = self.inodes.get(path)
        if inode is None:
            raise RpcError(FILE_NOT_FOUND, "File does not exist: " + path)
        if inode.symlink is not None and not describe_link:
            raise RpcError(UNRESOLVED_PATH, "Unresolved path " + path)
        return inode

    # --- RPCs: each takes the parameters element and answers a "response" element, or a
    # (code, message) pair for a failure ------------------------------------------------------
    def rpc_echo(self, params):
        root = ET.Element("response")
        el(root, "result", True)
        return root

    def rpc_getNamespaceAccessInfo(self, params):
        root = ET.Element("response")
        self.access_policies_xml(root)
        info = el(root, "accessInfo")
        for name in ("dataEndpoint", "dataUri", "httpAddress", "rpcAddress", "connectionSupportMode", "uid"):
            if self.access_info.get(name) is not None:
                el(info, name, self.access_info[name])
        return root

    def status_answer(self, inode, path):
        root = ET.Element("response")
        status_xml(el(root, "status"), inode, percent_encode(path), len(self.children.get(inode.path, ())))
        return root

    def rpc_getFileInfo(self, params):
        path = self.path_param(params)
        return self.status_answer(self.lookup(path), path)

    def rpc_getFileInfoExt(self, params):
        path = self.path_param(params)
        return self.status_answer(self.lookup(path), path)

    def rpc_getFileLinkInfo(self, params):
        path = self.path_param(params)
        return self.status_answer(self.lookup(path, describe_link=True), path)

    def rpc_getMigFileInfo(self, params):
        path = self.path_param(params)
        return self.status_answer(self.lookup(path, describe_link=True), path)

    def rpc_createMigFileInfo(self, params):
        path = self.path_param(params)
        record = params.find("status")
        if record is None:
            return INVALID_ARGUMENT, "Missing status"
        inode = self.lookup(path, describe_link=True)
        texts = {child.tag: child.text or "" for child in record}
        if texts.get("fileId") and int(texts["fileId"]) != inode.fileId:
            return INVALID_ARGUMENT, "fileId %s is not the inode of %s" % (texts["fileId"], path)
        numbers = {"length": "length", "permission": "permission", "mtime": "mtime", "atime": "atime",
                   "storagePolicy": "storagePolicy", "fsState": "fsState", "storageState": "storageState",
                   "blockSize": "blockSize", "blockReplication": "replication"}
        try:
            for tag, field in numbers.items():
                if tag in texts:
                    setattr(inode, field, int(texts[tag]))
        except ValueError as err:
            return INVALID_ARGUMENT, "Bad number in status: %s" % err
        for tag, field in (("owner", "owner"), ("ownerGroup", "ownerGroup"), ("backendLocation", "backendLocation")):
            if texts.get(tag):
                setattr(inode, field, texts[tag])
        acl = params.find("aclSpec")
        if acl is not None:
            inode.aclSpec = [{c.tag: c.text for c in entry} for entry in acl]
            inode.hasAcl = bool(inode.aclSpec)
        attrs = params.find("xAttrs")
        if attrs is not None:
            for attr in attrs:
                inode.xattrs[attr.findtext("name") or ""] = (int(attr.findtext("namespace") or 0),
                                                            attr.findtext("value") or "")
        inode.migWrites += 1
        root = ET.Element("response")
        el(root, "result", True)
        return root

    def rpc_clearSnapshot(self, params):
        # Sent as plain text, not percent-encoded.
        path = self.path_param(params, encoded=False)
        inode = self.lookup(path)
        inode.snapshots = []
        return ET.Element("response")

    def rpc_getListing(self, params):
        path = self.path_param(params)
        inode = self.lookup(path)
        try:
            max_keys = int(params.findtext("maxkeys") or -1)
        except ValueError:
            return INVALID_ARGUMENT, "Bad maxkeys"
        if max_keys <= 0:
            max_keys = self.default_max_keys
        marker_text = unquote(params.findtext("marker") or "")
        after = marker_text.rsplit("/", 1)[-1]
        root = ET.Element("response")
        if not inode.isDir:
            entries = [("", inode)]
            truncated = False
        else:
            names = sorted(n for n in self.children.get(path, ()) if n > after)
            truncated = len(names) > max_keys
            names = names[:max_keys]
            base = "" if path == "/" else path
            entries = [(name, self.inodes[base + "/" + name]) for name in names]
        last = entries[-1][1].path if entries and truncated else ""
        looping = self.listing_markers
        if looping and looping["path"] == path and looping["answered"] < looping["pages"]:
            truncated = True
            last = looping["markers"][looping["answered"] % len(looping["markers"])]
            looping["answered"] += 1
        el(root, "nextMarker", percent_encode(last))
        el(root, "isTruncated", truncated)
        listing = el(root, "fileStatuses")
        for name, child in entries:
            status_xml(el(listing, "status"), child, percent_encode(name), len(self.children.get(child.path, ())))
        return root

    def rpc_mkdirs(self, params):
        path = self.path_param(params)
        self.refuse_links_above(path)
        if path in self.inodes and not self.inodes[path].isDir:
            return FILE_EXISTS, "Path is a file: " + path
        mode = int(params.findtext("permission") or 0o755)
        if path not in self.inodes and params.findtext("createParent") == "false":
            self.parent_dir(path, False)
        self.make_dirs(path, mode)
        root = ET.Element("response")
        el(root, "result", True)
        return root

    def rpc_getBlockLocations(self, params):
        path = self.path_param(params)
        inode = self.lookup(path)
        if inode.isDir:
            return FILE_NOT_FOUND, "Path is not a file: " + path
        try:
            offset = int(params.findtext("offset") or 0)
            length = int(params.findtext("length") or 0)
        except ValueError:
            return INVALID_ARGUMENT, "Bad offset or length"
        if offset < 0 or length < 0:
            return INVALID_ARGUMENT, "Negative offset or length is not supported"
        root = ET.Element("response")
        el(root, "fileLength", inode.length)
        el(root, "underConstruction", inode.underConstruction)
        el(root, "isLastBlockComplete", inode.lastBlockComplete)
        el(root, "fileId", inode.fileId)
        starts = []
        start = 0
        for block in inode.blocks:
            starts.append(start)
            start += block["numBytes"]
        if inode.blocks:
            located_xml(el(root, "lastBlock"), inode, inode.blocks[-1], starts[-1])
        blocks = el(root, "blocks")
        for block, begin in zip(inode.blocks, starts):
            if begin < offset + length and begin + block["numBytes"] > offset:
                located_xml(el(blocks, "block"), inode, block, begin)
        if inode.deltas:
            deltas = el(root, "deltaBlocks")
            for delta in inode.deltas:
                node = el(deltas, "deltaBlock")
                el(node, "generationStamp", delta["generationStamp"])
                el(node, "deltaOpType", delta.get("deltaOpType", 0))
                items = el(node, "blocks")
                for item in delta.get("blocks", []):
                    block = el(items, "block")
                    for name in ("fileOffset", "numBytes", "backendType", "dataType"):
                        el(block, name, item.get(name, 0))
                    el(block, "backendLocation", item.get("backendLocation", inode.backendLocation))
                    if "inodeId" in item:
                        el(el(block, "migrateImportBlock"), "inodeId", item["inodeId"])
                    if "md5" in item:
                        el(el(block, "objImportBlock"), "md5", item["md5"])
        return root

    def rpc_getStoragePolicy(self, params):
        inode = self.lookup(self.path_param(params))
        root = ET.Element("response")
        el(root, "storagePolicy", inode.storagePolicy)
        el(root, "storagePolicyName", STORAGE_POLICIES.get(inode.storagePolicy, ""))
        return root

    def rpc_getXAttrs(self, params):
        inode = self.lookup(self.path_param(params, "src"))
        wanted = params.find("xAttrs")
        names = None if wanted is None else {x.findtext("name") or "" for x in wanted}
        root = ET.Element("response")
        attrs = el(root, "xAttrs")
        for name, (namespace, value) in sorted(inode.xattrs.items()):
            if names is not None and name not in names:
                continue
            node = el(attrs, "xAttr")
            el(node, "namespace", namespace)
            el(node, "name", name)
            el(node, "value", value)
        return root

    def rpc_getServerDefaults(self, params):
        root = ET.Element("response")
        defaults = el(root, "serverDefaults")
        for name, value in (("blockSize", 134217728), ("bytesPerChecksum", 512), ("writePacketSize", 65536),
                            ("replication", 3), ("fileBufferSize", 4096), ("encryptDataTransfer", False),
                            ("trashInterval", 0), ("checksumType", 2), ("keyProviderUri", ""),
                            ("storagePolicyId", 0)):
            el(defaults, name, value)
        return root

    # --- writes: files being written, leases, locks, ACLs, attributes, policies, quotas,
    # snapshots, batch jobs and the gateway -----------------------------------------------------
    def reset_write_state(self):
        self.writing = {}          # path -> client name of the file's writer
        self.leases = {}           # client name -> {"expires": epoch seconds, "renewals": n, "paths": [...]}
        self.lease_seconds = 60.0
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
        """{"leaseSeconds": s}: how long a lease lives without renewal."""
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
        policy = NamespaceService.int_param(params, "storagePolicy")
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

    def handle_gateway(self, request):
        """GET ?GatewayGetAssumeRoleToken&AccountId=..&InternalDstId=..: temporary data
        credentials for the account, as JSON, signed like every namespace request."""
        request_id = uuid.uuid4().hex
        bucket, query_pairs = self.request_target(request)
        with self.lock:
            try:
                self.verify_signature(request, bucket, query_pairs)
            except SignatureError as err:
                return Response(403, json.dumps({"Code": err.code, "Message": str(err)}),
                                {"Content-Type": "application/json"})
            query = dict(query_pairs)
            if not query.get("AccountId") or not query.get("InternalDstId"):
                return Response(400, json.dumps({"Code": "InvalidParameter", "Message": "AccountId and "
                                                 "InternalDstId are required"}), {"Content-Type": "application/json"})
            key_id = "STS." + uuid.uuid4().hex[:16]
            secret, token = uuid.uuid4().hex, uuid.uuid4().hex + uuid.uuid4().hex
            expires = time.strftime("%Y-%m-%dT%H:%M:%S.123Z", time.gmtime(time.time() + 3600))
            self.keys[key_id] = {"secret": secret, "token": token}
            self.gateway_issued.append({"accountId": query["AccountId"], "internalDstId": query["InternalDstId"],
                                        "accessKeyId": key_id, "expiration": expires})
        answer = {"RequestId": request_id,
                  "AssumedRoleUser": {"AssumedRoleId": "role-" + query["AccountId"],
                                      "Arn": "acs:ram::%s:role/data" % query["AccountId"]},
                  "Credentials": {"AccessKeyId": key_id, "AccessKeySecret": secret, "SecurityToken": token,
                                  "Expiration": expires}}
        return Response(200, json.dumps(answer), {"Content-Type": "application/json"})


def parse_envelope(body):
    text = body.decode("utf-8") if isinstance(body, bytes) else body
    root = ET.fromstring("<envelope>" + text + "</envelope>")
    request = root.find("request")
    holder = request if request is not None else root
    params = holder.find("parameters")
    return {
        "requestType": (holder.findtext("requestType") or ""),
        "user": holder.findtext("user"),
        "instanceName": holder.findtext("instanceName") if request is not None else None,
        "clientVersion": holder.findtext("clientVersion"),
        "parameters": params if params is not None else ET.Element("parameters"),
    }


def status_xml(node, inode, encoded_path, child_count):
    el(node, "fileId", inode.fileId)
    el(node, "length", inode.length)
    el(node, "path", encoded_path)
    el(node, "permission", inode.permission)
    el(node, "hasAcl", inode.hasAcl)
    el(node, "owner", inode.owner)
    el(node, "ownerGroup", inode.ownerGroup)
    el(node, "mtime", inode.mtime)
    el(node, "atime", inode.atime)
    if inode.symlink is not None:
        el(node, "symlink", inode.symlink)
    el(node, "isDir", inode.isDir)
    el(node, "storagePolicy", inode.storagePolicy)
    el(node, "fsState", inode.fsState)
    el(node, "storageState", inode.storageState)
    el(node, "childNum", child_count)
    el(node, "blockSize", inode.blockSize)
    el(node, "deltaGeneration", inode.deltaGeneration)
    el(node, "backendLocation", inode.backendLocation)
    el(node, "replication", inode.replication)
    if inode.storageConvertTime is not None or inode.restoreDays is not None:
        extended = el(node, "extended")
        if inode.storageConvertTime is not None:
            el(extended, "storageConvertTime", inode.storageConvertTime)
        if inode.restoreDays is not None:
            el(el(extended, "storagePolicyInfo"), "restoreDays", inode.restoreDays)


def located_xml(node, inode, block, offset):
    ext = el(node, "extendedBlock")
    el(ext, "poolId", block.get("poolId", "BP-emulated"))
    el(ext, "blockId", block["blockId"])
    el(ext, "generationStamp", block.get("generationStamp", 1001))
    el(ext, "numBytes", block["numBytes"])
    el(ext, "backendType", block.get("backendType", 1))
    el(ext, "backendLocation", block.get("backendLocation", inode.backendLocation))
    token = el(node, "blockToken")
    el(token, "identifier", "id-%d-%d" % (block["blockId"], block.get("generationStamp", 1001)))
    el(token, "password", base64.b64encode(("pw-%d" % block["blockId"]).encode()).decode())
    el(token, "kind", "HDFS_BLOCK_TOKEN")
    el(token, "service", "")
    el(node, "offset", offset)
    el(node, "corrupt", block.get("corrupt", False))


# The port of node 0, known once main() has bound it.
MAIN_PORT = [0]


class _MainServer(EmulatorServer):
    def __init__(self, address, service, tls_context=None):
        super().__init__(address, service, tls_context)
        MAIN_PORT[0] = self.server_address[1]


if __name__ == "__main__":
    emulator_base.EmulatorServer = _MainServer
    sys.exit(emulator_base.main(NamespaceService))
