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
with its sub-resource, request-type header and parameter texts, and the count per type.
POST /__control/config {"defaultMaxKeys": n} sets the page size of a listing that asks for
none. /__control/reset empties the tree (only "/" stays), the access settings, the page
size and the RPC log.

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

# Storage policy ids the emulator knows (id -> name).
STORAGE_POLICIES = {0: "UNSPECIFIED", 1: "STANDARD", 2: "IA", 3: "ARCHIVE", 4: "COLD_ARCHIVE"}

CLOCK_SKEW_SECONDS = 15 * 60

# The RPCs of the administrative sub-resource; every other RPC belongs to "dfs".
ADMIN_RPCS = {"clearSnapshot", "setQuota", "allowSnapshot", "disallowSnapshot"}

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
            setattr(self, name, list(value) if isinstance(value, list) else value)

    def to_json(self):
        data = {"path": self.path}
        data.update({name: getattr(self, name) for name in self.FIELDS})
        return data


def el(parent, name, value=None):
    node = ET.SubElement(parent, name)
    if value is not None:
        node.text = "true" if value is True else "false" if value is False else str(value)
    return node


class NamespaceService(Emulator):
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
        self.add_inode({"path": "/", "isDir": True, "permission": 0o755})

    def configure(self, settings):
        """{"defaultMaxKeys": n}: the page size of a listing that asks for none (-1)."""
        for name, value in settings.items():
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
            "inodes": [inode.to_json() for inode in self.inodes.values()],
            "roles": self.roles,
            "storagePolicies": STORAGE_POLICIES,
            "accessInfo": self.access_info,
            "policies": self.access_policies,
        }

    def control(self, request):
        what = request.path[len(emulator_base.CONTROL_PREFIX):]
        if request.method == "GET" and what == "rpcs":
            with self.lock:
                return Response(200, json.dumps({"rpcs": self.rpc_log, "counts": self.rpc_counts}))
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
        if request.method != "POST":
            return self.error(request_id, 405, INVALID_ARGUMENT, "MethodNotAllowed", "namespace RPCs are POSTs")

        target, _, query_text = request.path.partition("?")
        query_pairs = []
        for item in query_text.split("&") if query_text else []:
            key, _, value = item.partition("=")
            query_pairs.append((unquote_plus(key), unquote_plus(value)))
        bucket = target.strip("/").split("/")[0] if target.strip("/") else ""
        if not bucket:
            host = request.header("Host", "")
            bucket = host.split(".")[0] if "." in host else ""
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
        allowed_headers = (None, request_type, "unknown") if request_type == "clearSnapshot" else (None, request_type)
        if type_header not in allowed_headers:
            return self.error(request_id, 200, INVALID_ARGUMENT, "InvalidRequest", "request type header differs")
        sub_resource = "dfsadmin" if any(k == "dfsadmin" for k, _ in query_pairs) else "dfs"
        if (sub_resource == "dfsadmin") != (request_type in ADMIN_RPCS):
            return self.error(request_id, 200, INVALID_ARGUMENT, "InvalidRequest",
                              "%s does not belong to the %s sub-resource" % (request_type, sub_resource))

        handler = getattr(self, "rpc_" + request_type, None)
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
        self.rpc_log.append({"type": request_type, "sub": sub_resource, "header": type_header, "params": texts})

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
        policies = el(root, "accessPolicies")
        for policy in self.access_policies:
            node = el(policies, "policy")
            el(node, "policyType", policy["policyType"])
            el(node, "policyStr", policy["policyStr"])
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
        el(root, "nextMarker", percent_encode(last))
        el(root, "isTruncated", truncated)
        listing = el(root, "fileStatuses")
        for name, child in entries:
            status_xml(el(listing, "status"), child, percent_encode(name), len(self.children.get(child.path, ())))
        return root

    def rpc_mkdirs(self, params):
        path = self.path_param(params)
        if path in self.inodes and not self.inodes[path].isDir:
            return FILE_EXISTS, "Path is a file: " + path
        parts = [p for p in path.split("/") if p]
        for i in range(1, len(parts) + 1):
            sub = "/" + "/".join(parts[:i])
            if sub not in self.inodes:
                self.add_inode({"path": sub, "isDir": True, "permission": 0o755})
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
        inode = self.lookup(self.path_param(params))
        root = ET.Element("response")
        attrs = el(root, "xAttrs")
        for name, (namespace, value) in sorted(inode.xattrs.items()):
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
