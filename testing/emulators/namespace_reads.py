"""The namespace service emulator's reading RPCs: access info, file status, listings, block
locations, policies, attributes and defaults (see namespace_service.py)."""

import xml.etree.ElementTree as ET
from urllib.parse import unquote

from namespace_common import (
    STORAGE_POLICIES, FILE_NOT_FOUND, INVALID_ARGUMENT, FILE_EXISTS, percent_encode, el, status_xml,
    located_xml)


class ReadRpcs:
    """RPCs that read the tree: each takes the parameters element and answers a "response"
    element, or raises RpcError."""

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
