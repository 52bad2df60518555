"""The namespace service emulator's shared parts: its constants, the inode record, the
errors an RPC raises and the XML pieces every RPC family writes (see namespace_service.py)."""

import copy
import xml.etree.ElementTree as ET
from urllib.parse import quote

import block_fixtures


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
    el(token, "password", block_fixtures.block_token_password(block["blockId"]))
    el(token, "kind", "HDFS_BLOCK_TOKEN")
    el(token, "service", "")
    el(node, "offset", offset)
    el(node, "corrupt", block.get("corrupt", False))
