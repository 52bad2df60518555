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
sent ("xml"), the count per type, and per delayed type the most requests held back at
once ("mostHeldAtOnce").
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

The RPCs live by family: namespace_reads.py (status, listings, block locations, attributes),
namespace_writes.py (files being written, leases, locks, ACLs, attributes, policies, quotas,
snapshot renames and diffs, batch removes and renames), namespace_second_part.py (snapshots,
links, delta blocks, concat, fallocate, lock queries, content summaries, batch jobs); their
shared constants, the inode record and the XML pieces are in namespace_common.py. This module
keeps the service itself: its state, the control interface, signatures and the dispatch.
"""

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
from namespace_common import (
    SUB_RESOURCES, STORAGE_POLICIES, CLOCK_SKEW_SECONDS, ADMIN_RPCS, UNKNOWN_HEADER_RPCS, FILE_NOT_FOUND,
    INVALID_ARGUMENT, ACCESS_DENIED, UNRESOLVED_PATH, RPC_LOG_LIMIT, DEFAULT_ACCESS_INFO, DEFAULT_POLICIES,
    RpcError, percent_encode, SignatureError, Inode, el, parse_envelope)
from namespace_reads import ReadRpcs
from namespace_second_part import SecondPartRpcs
from namespace_writes import WriteRpcs


class NamespaceService(ReadRpcs, WriteRpcs, SecondPartRpcs, Emulator):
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
                return Response(200, json.dumps({"rpcs": self.rpc_log, "counts": self.rpc_counts,
                                                 "mostHeldAtOnce": self.most_held}))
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
            self.hold(request_type, delay)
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


# The port of node 0, known once main() has bound it.
MAIN_PORT = [0]


class _MainServer(EmulatorServer):
    def __init__(self, address, service, tls_context=None):
        super().__init__(address, service, tls_context)
        MAIN_PORT[0] = self.server_address[1]


if __name__ == "__main__":
    emulator_base.EmulatorServer = _MainServer
    sys.exit(emulator_base.main(NamespaceService))
