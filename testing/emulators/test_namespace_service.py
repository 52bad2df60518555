"""Self-test of the namespace service emulator: the parts a client test cannot reach."""

import base64
import hashlib
import hmac
import json
import time
import unittest
import xml.etree.ElementTree as ET
from email.utils import formatdate
from urllib.parse import quote, unquote

from emulator_testing import EmulatorTestCase


class NamespaceEmulatorTest(EmulatorTestCase):
    script = "namespace_service.py"
    body_as_text = True

    def rpc(self, request_type, params="", sub="dfs", type_header=None):
        """One RPC signed with V1 and the emulator's built-in key; the answer's root element,
        or (errCode, decoded errMsg) for a failure."""
        body = ("<request><clientVersion>6.14.0</clientVersion><instanceName>ns</instanceName><requestType>%s"
                "</requestType><parameters>%s</parameters></request>" % (request_type, params))
        date = formatdate(usegmt=True)
        header = request_type if type_header is None else type_header
        to_sign = "POST\n\ntext/xml\n%s\nx-kvy-hdfs-extend-field:%s\n/ns/?%s" % (date, header, sub)
        signature = base64.b64encode(hmac.new(b"test-sk", to_sign.encode(), hashlib.sha1).digest()).decode()
        headers = {"Date": date, "Content-Type": "text/xml", "x-kvy-hdfs-extend-field": header,
                   "Authorization": "KVY test-ak:" + signature}
        status, _, text = self.call("POST", "/ns/?" + sub, body, headers)
        self.assertEqual(status, 200, text)
        root = ET.fromstring(text)
        if root.find("errCode") is not None:
            return int(root.findtext("errCode")), unquote(root.findtext("errMsg"))
        return root

    @staticmethod
    def path(p):
        return "<path>%s</path>" % quote(p, safe="-_.~")

    def test_unsigned_request_is_refused_with_an_error_body(self):
        status, headers, body = self.call("POST", "/ns/?dfs", "<request><requestType>echo</requestType>"
                                          "<parameters/></request>")
        self.assertEqual(status, 403)
        self.assertEqual(headers["x-kvy-ec"], "AccessDenied")
        self.assertIn("<errCode>30018</errCode>", body)
        self.assertTrue(headers["x-kvy-request-id"])

    def test_unknown_key_is_refused(self):
        status, headers, _ = self.call("POST", "/ns/?dfs", "", {"Authorization": "KVY nobody:sig",
                                                                 "Date": "Wed, 16 Dec 2026 00:00:00 GMT"})
        self.assertEqual(status, 403)
        self.assertEqual(headers["x-kvy-ec"], "InvalidAccessKeyId")

    def test_extra_nodes_and_standby_with_leader_hint(self):
        _, _, body = self.call("POST", "/__control/nodes", json.dumps({"count": 2}))
        ports = json.loads(body)["ports"]
        self.assertEqual(len(ports), 3)
        self.assertEqual(ports[0], self.port)
        hint = "127.0.0.1:%d" % ports[2]
        self.call("POST", "/__control/roles", json.dumps({"roles": {str(ports[1]): "standby"},
                                                          "leader_hint": {str(ports[1]): hint}}))
        status, _, body = self.call("POST", "/ns/?dfs", "", port=ports[1])
        self.assertEqual(status, 502)
        self.assertEqual(body, "%3CleaderEndpoint%3E127.0.0.1%3A" + str(ports[2]) + "%3C%2FleaderEndpoint%3E")
        status, _, _ = self.call("POST", "/ns/?dfs", "", port=ports[2])
        self.assertEqual(status, 403)  # active, so it judges the (missing) signature

    def test_state_holds_the_inode_tree(self):
        self.call("POST", "/__control/inodes", json.dumps([{"path": "/d", "isDir": True}]))
        _, _, body = self.call("GET", "/__control/state")
        paths = [inode["path"] for inode in json.loads(body)["inodes"]]
        self.assertIn("/d", paths)


    def test_access_info_and_policies_come_from_state(self):
        self.control("access", {"accessInfo": {"dataEndpoint": "ep", "uid": "42"},
                                "policies": [{"policyType": 1, "policyStr": "a"}, {"policyType": 2, "policyStr": "b"}]})
        root = self.rpc("getNamespaceAccessInfo")
        self.assertEqual(root.findtext("accessInfo/dataEndpoint"), "ep")
        self.assertEqual(root.findtext("accessInfo/uid"), "42")
        self.assertEqual([p.findtext("policyType") for p in root.findall("accessPolicies/policy")], ["1", "2"])

    def test_file_status_carries_every_field_and_links_stop_resolution(self):
        self.control("inodes", [{"path": "/d", "isDir": True},
                                {"path": "/d/f x", "length": 7, "storagePolicy": 66, "fsState": 67,
                                 "storageConvertTime": 99, "restoreDays": 3},
                                {"path": "/link", "symlink": "/d"}])
        status = self.rpc("getFileInfoExt", self.path("/d/f x")).find("status")
        self.assertEqual(unquote(status.findtext("path")), "/d/f x")
        self.assertEqual((status.findtext("storagePolicy"), status.findtext("fsState")), ("66", "67"))
        self.assertEqual(status.findtext("extended/storageConvertTime"), "99")
        self.assertEqual(status.findtext("extended/storagePolicyInfo/restoreDays"), "3")
        self.assertEqual(self.rpc("getFileInfo", self.path("/d")).findtext("status/childNum"), "1")
        for request_type, path in (("getFileInfo", "/link/f x"), ("getFileInfo", "/link"),
                                   ("getFileLinkInfo", "/link/f x"), ("getBlockLocations", "/link/f x")):
            self.assertEqual(self.rpc(request_type, self.path(path))[0], 30019, (request_type, path))
        self.assertEqual(self.rpc("getFileLinkInfo", self.path("/link")).findtext("status/symlink"), "/d")
        self.assertEqual(self.rpc("getFileInfo", self.path("/d/none"))[0], 30001)
        self.assertEqual(self.rpc("getFileInfo", "")[0], 30004)

    def test_block_locations_cover_the_range(self):
        self.control("inodes", [{"path": "/f", "length": 30, "underConstruction": True, "lastBlockComplete": False,
                                 "blocks": [{"blockId": 1, "numBytes": 10}, {"blockId": 2, "numBytes": 10},
                                            {"blockId": 3, "numBytes": 10, "backendType": 0}],
                                 "deltas": [{"generationStamp": 5, "blocks": [{"fileOffset": 4, "numBytes": 2}]}]}])
        root = self.rpc("getBlockLocations", self.path("/f") + "<offset>12</offset><length>10</length>")
        self.assertEqual([b.findtext("extendedBlock/blockId") for b in root.findall("blocks/block")], ["2", "3"])
        self.assertEqual([b.findtext("offset") for b in root.findall("blocks/block")], ["10", "20"])
        self.assertEqual(root.findtext("lastBlock/extendedBlock/blockId"), "3")
        self.assertEqual(root.findtext("blocks/block/blockToken/kind"), "HDFS_BLOCK_TOKEN")
        self.assertEqual(root.findtext("underConstruction"), "true")
        self.assertEqual(root.findtext("deltaBlocks/deltaBlock/blocks/block/fileOffset"), "4")
        root = self.rpc("getBlockLocations", self.path("/f") + "<offset>0</offset><length>0</length>")
        self.assertEqual(root.findall("blocks/block"), [])
        self.assertEqual(self.rpc("getBlockLocations", self.path("/f") + "<offset>-1</offset>")[0], 30004)

    def test_clear_snapshot_is_an_admin_rpc_with_a_plain_path(self):
        self.control("inodes", [{"path": "/s p", "isDir": True, "snapshots": ["s1", "s2"]}])
        body = "<path>/s p</path>"
        self.assertEqual(self.rpc("clearSnapshot", body, sub="dfs", type_header="unknown")[0], 30004)
        self.assertEqual(self.rpc("clearSnapshot", "<path>%2Fs%20p</path>", sub="dfsadmin", type_header="unknown")[0],
                         30004)
        self.rpc("clearSnapshot", body, sub="dfsadmin", type_header="unknown")
        _, _, state = self.call("GET", "/__control/state")
        inode = [i for i in json.loads(state)["inodes"] if i["path"] == "/s p"][0]
        self.assertEqual(inode["snapshots"], [])
        _, _, rpcs = self.call("GET", "/__control/rpcs")
        last = json.loads(rpcs)["rpcs"][-1]
        self.assertEqual((last["sub"], last["header"], last["params"]["path"]), ("dfsadmin", "unknown", "/s p"))

    def test_migration_info_written_is_what_is_read(self):
        self.control("inodes", [{"path": "/m", "storagePolicy": 67, "fileId": 777}])
        record = ("<status><length>0</length><permission>420</permission><mtime>5</mtime><atime>6</atime>"
                  "<fileType>2</fileType><storagePolicy>0</storagePolicy><fsState>67</fsState>"
                  "<storageState>0</storageState><blockSize>1</blockSize><blockReplication>1</blockReplication>"
                  "<fileId>%d</fileId></status>")
        self.assertEqual(self.rpc("createMigFileInfo", self.path("/m") + record % 778)[0], 30004)
        self.assertEqual(self.rpc("createMigFileInfo", self.path("/m") + record % 777).findtext("result"), "true")
        status = self.rpc("getMigFileInfo", self.path("/m")).find("status")
        self.assertEqual((status.findtext("storagePolicy"), status.findtext("fsState"), status.findtext("mtime")),
                         ("0", "67", "5"))
        self.assertEqual(self.rpc("createMigFileInfo", self.path("/m"))[0], 30004)

    def test_listing_pages_follow_the_marker(self):
        self.control("inodes", [{"path": "/l", "isDir": True}] + [{"path": "/l/e%d" % i} for i in range(5)])
        seen, marker, pages = [], "", 0
        while True:
            params = self.path("/l") + "<maxkeys>2</maxkeys>"
            if marker:
                params += "<marker>%s</marker>" % quote(marker, safe="-_.~")
            root = self.rpc("getListing", params)
            pages += 1
            seen += [unquote(s.findtext("path")) for s in root.findall("fileStatuses/status")]
            if root.findtext("isTruncated") != "true":
                self.assertEqual(root.findtext("nextMarker"), "")
                break
            marker = unquote(root.findtext("nextMarker"))
            self.assertTrue(marker.startswith("/l/e"))
        self.assertEqual((seen, pages), (["e0", "e1", "e2", "e3", "e4"], 3))
        root = self.rpc("getListing", self.path("/l") + "<marker>e3</marker>")
        self.assertEqual([s.findtext("path") for s in root.findall("fileStatuses/status")], ["e4"])

    def test_listing_markers_make_pages_of_one_directory_truncated_for_a_while(self):
        self.control("inodes", [{"path": "/l", "isDir": True}, {"path": "/l/a"}, {"path": "/l/b"},
                                {"path": "/m", "isDir": True}])
        self.control("config", {"listingMarkers": {"path": "/l", "markers": ["/l/a", ""], "pages": 3}})
        answers = []
        for marker in ("", "a", "a", "a"):
            params = self.path("/l") + ("<marker>%s</marker>" % marker if marker else "")
            root = self.rpc("getListing", params)
            answers.append((root.findtext("isTruncated"), unquote(root.findtext("nextMarker")),
                            [s.findtext("path") for s in root.findall("fileStatuses/status")]))
        self.assertEqual(answers, [("true", "/l/a", ["a", "b"]), ("true", "", ["b"]), ("true", "/l/a", ["b"]),
                                   ("false", "", ["b"])])
        # Another directory is listed plainly.
        self.assertEqual(self.rpc("getListing", self.path("/m")).findtext("isTruncated"), "false")

    # --- writes ---------------------------------------------------------------------------
    def state(self):
        return json.loads(self.call("GET", "/__control/state")[2])

    def test_a_file_is_written_block_after_block_under_its_writers_lease(self):
        self.control("config", {"leaseSeconds": 0.3})
        root = self.rpc("createFile", self.path("/w/f") + "<clientName>c1</clientName><blockSize>10</blockSize>"
                        "<replication>1</replication><createParent>true</createParent><flag>1</flag>"
                        "<permission>420</permission>")
        self.assertEqual(root.findtext("status/permission"), "420")
        file_id = root.findtext("status/fileId")
        # Another writer is refused while the lease lives.
        self.assertEqual(self.rpc("appendFile", self.path("/w/f") + "<clientName>c2</clientName>")[0], 30015)
        first = self.rpc("addBlock", self.path("/w/f") + "<clientName>c1</clientName><fileId>%s</fileId>"
                         "<backendType>1</backendType>" % file_id)
        self.assertEqual(first.findtext("offset"), "0")
        block = first.findtext("extendedBlock/blockId")
        previous = "<previous><blockId>%s</blockId><numBytes>10</numBytes></previous>" % block
        second = self.rpc("addBlock", self.path("/w/f") + "<clientName>c1</clientName>" + previous +
                          "<backendType>1</backendType>")
        self.assertEqual(second.findtext("offset"), "10")
        self.assertEqual(int(second.findtext("extendedBlock/blockId")), int(block) + 1)
        # A block that is not the last one is refused; the last one completes the file.
        self.assertEqual(self.rpc("completeFile", self.path("/w/f") + "<clientName>c1</clientName>" + previous)[0],
                         30004)
        self.rpc("renewLease", "<clientName>c1</clientName>")
        last = "<lastBlock><blockId>%s</blockId><numBytes>4</numBytes></lastBlock>" % second.findtext(
            "extendedBlock/blockId")
        self.assertEqual(self.rpc("completeFile", self.path("/w/f") + "<clientName>c1</clientName>" + last)
                         .findtext("result"), "true")
        inode = [i for i in self.state()["inodes"] if i["path"] == "/w/f"][0]
        self.assertEqual((inode["length"], inode["underConstruction"]), (14, False))
        self.assertEqual(self.state()["leases"]["c1"]["renewals"], 1)

    def test_each_open_of_a_delta_file_writes_under_a_new_generation(self):
        self.control("config", {"deltaFiles": True})
        root = self.rpc("createFile", self.path("/r") + "<clientName>c1</clientName><flag>32769</flag>"
                        "<createParent>false</createParent>")
        self.assertEqual(root.findtext("status/deltaGeneration"), "1")
        delta = self.path("/r") + "<clientName>c1</clientName><deltaGeneration>1</deltaGeneration><fileId>%s" \
            "</fileId><deltaBlocks><deltaBlock><numBytes>5</numBytes><fileOffset>10</fileOffset>" \
            "</deltaBlock></deltaBlocks>" % root.findtext("status/fileId")
        self.rpc("deltaCompleteFile", delta)
        self.assertNotIn("/r", self.state()["leases"]["c1"]["paths"])
        again = self.rpc("appendFile", self.path("/r") + "<clientName>c1</clientName><flag>4</flag>")
        self.assertEqual((again.findtext("status/deltaGeneration"), again.findtext("status/length")), ("2", "15"))
        plain = self.rpc("createFile", self.path("/p") + "<clientName>c1</clientName><flag>1</flag>"
                         "<createParent>false</createParent>")
        self.assertEqual(plain.findtext("status/deltaGeneration"), "0")
        # Without the switch the random-write flag makes no delta file.
        self.control("config", {"deltaFiles": False})
        off = self.rpc("createFile", self.path("/q") + "<clientName>c1</clientName><flag>32769</flag>"
                       "<createParent>false</createParent>")
        self.assertEqual(off.findtext("status/deltaGeneration"), "0")

    def test_an_expired_lease_is_gone_and_its_file_can_be_recovered(self):
        self.control("config", {"leaseSeconds": 0.2})
        self.rpc("createFile", self.path("/e") + "<clientName>c1</clientName><createParent>false</createParent>")
        self.assertEqual(self.rpc("recoveryLease", self.path("/e") + "<clientName>c2</clientName>")
                         .findtext("result"), "false")
        self.rpc("appendFile", self.path("/e") + "<clientName>c1</clientName>")
        time.sleep(0.3)
        self.assertFalse(self.state()["leases"]["c1"]["alive"])
        self.assertEqual(self.rpc("renewLease", "<clientName>c1</clientName>")[0], 30013)
        self.assertEqual(self.rpc("addBlock", self.path("/e") + "<clientName>c1</clientName>"
                                  "<backendType>1</backendType>")[0], 30013)
        self.assertEqual(self.rpc("recoveryLease", self.path("/e") + "<clientName>c2</clientName>")
                         .findtext("result"), "true")

    def test_quota_is_administrative_and_locks_conflict_by_owner(self):
        self.control("inodes", [{"path": "/q", "isDir": True}, {"path": "/q/f"}])
        quota = self.path("/q") + "<nameSpaceQuota>5</nameSpaceQuota><storageSpaceQuota>-1</storageSpaceQuota>" \
                                  "<storageType>-1</storageType>"
        self.assertEqual(self.rpc("setQuota", quota)[0], 30004)
        self.rpc("setQuota", quota, sub="dfsadmin")
        self.assertEqual(self.state()["quotas"]["/q"]["nameSpaceQuota"], 5)
        def lock(owner, kind):
            return self.path("/q/f") + ("<offset>0</offset><length>10</length><pid>1</pid><owner>%d</owner>"
                                        "<type>%d</type><clientName>c</clientName>" % (owner, kind))
        self.rpc("setLock", lock(7, 1))
        self.assertEqual(self.rpc("setLock", lock(8, 0))[0], 30005)
        self.rpc("setLock", lock(7, 2))
        self.rpc("setLock", lock(8, 0))
        self.assertEqual([l["owner"] for l in self.state()["locks"]], [8])

    def test_batch_jobs_report_every_task(self):
        self.control("inodes", [{"path": "/b", "isDir": True}, {"path": "/b/x"}, {"path": "/b/d", "isDir": True},
                                {"path": "/b/d/y"}])
        tasks = "".join("<task>%s<recursive>false</recursive></task>" % self.path(p) for p in ("/b/x", "/b/d"))
        root = self.rpc("removeBatch", "<requestToken>t1</requestToken><taskList>%s</taskList>" % tasks)
        details = root.findall("resultList/resultDetail")
        self.assertEqual([d.findtext("success") for d in details], ["true", "false"])
        self.assertEqual(details[1].findtext("errCode"), "30005")
        self.assertIn("not%20empty", details[1].findtext("errMsg"))
        self.assertEqual(self.state()["batchJobs"][root.findtext("jobId")]["requestToken"], "t1")

    def test_snapshot_rename_and_diff_with_encoded_paths(self):
        self.control("inodes", [{"path": "/s", "isDir": True, "snapshots": ["a", "b"]}])
        self.control("snapshotDiff", {"path": "/s", "from": "a", "to": "c",
                                      "entries": [{"diffType": "RENAME", "sourcePath": "x y", "targetPath": "z/w"}]})
        self.assertEqual(self.rpc("renameSnapshot", self.path("/s") + "<srcSnapshotName>b</srcSnapshotName>"
                                  "<dstSnapshotName>a</dstSnapshotName>")[0], 30029)
        self.rpc("renameSnapshot", self.path("/s") + "<srcSnapshotName>b</srcSnapshotName>"
                 "<dstSnapshotName>c</dstSnapshotName>")
        root = self.rpc("snapshotDiff", self.path("/s") + "<fromSnapshot>a</fromSnapshot><toSnapshot>c</toSnapshot>")
        self.assertEqual(root.findtext("result/diffList/diffEntry/sourcePath"), "x%20y")
        self.assertEqual(root.findtext("result/diffList/diffEntry/targetPath"), "z%2Fw")

    def test_gateway_answers_signed_gets_with_json_credentials(self):
        query = "GatewayGetAssumeRoleToken&AccountId=42&InternalDstId=data"
        status, _, _ = self.call("GET", "/ns/?" + query)
        self.assertEqual(status, 403)
        date = formatdate(usegmt=True)
        signature = base64.b64encode(hmac.new(b"test-sk", ("GET\n\n\n%s\n/ns/" % date).encode(),
                                              hashlib.sha1).digest()).decode()
        status, _, body = self.call("GET", "/ns/?" + query, "", {"Date": date, "Authorization": "KVY test-ak:" + signature})
        self.assertEqual(status, 200, body)
        answer = json.loads(body)
        credentials = answer["Credentials"]
        self.assertTrue(credentials["AccessKeyId"] and credentials["AccessKeySecret"] and credentials["SecurityToken"])
        self.assertEqual(self.state()["gatewayIssued"][0]["accountId"], "42")


    def test_second_part_rpcs_keep_their_state(self):
        self.control("inodes", [{"path": "/s", "isDir": True}, {"path": "/s/f", "length": 3, "fileId": 9,
                                                                 "underConstruction": True}])
        self.assertEqual(self.rpc("allowSnapshot", self.path("/s"))[0], 30004)  # not on "dfs"
        self.rpc("allowSnapshot", self.path("/s"), sub="dfsadmin")
        self.rpc("createSnapshot", self.path("/s") + "<snapshotName>a b</snapshotName>")
        self.assertEqual(self.rpc("createSnapshot", self.path("/s") + "<snapshotName>a b</snapshotName>")[0], 30029)
        self.assertEqual(self.rpc("disallowSnapshot", self.path("/s"), sub="dfsadmin")[0], 30029)
        self.rpc("deleteSnapshot", self.path("/s") + "<snapshotName>a b</snapshotName>")
        self.rpc("disallowSnapshot", self.path("/s"), sub="dfsadmin")
        self.assertEqual(self.rpc("getLocalStoragePolicy", self.path("/s/f"), type_header="unknown")
                         .findtext("storagePolicy"), "0")
        self.assertEqual(self.rpc("isFileClosed", self.path("/s/f")).findtext("result"), "false")
        blocks = "<deltaBlocks><deltaBlock><numBytes>4</numBytes><fileOffset>8</fileOffset><dataType>1</dataType>" \
                 "<backendType>1</backendType></deltaBlock></deltaBlocks>"
        delta = self.path("/s/f") + "<clientName>c</clientName><deltaGeneration>3</deltaGeneration><fileId>"
        self.assertEqual(self.rpc("deltaCompleteFile", delta + "8</fileId>" + blocks)[0], 30001)
        self.assertEqual(self.rpc("deltaCompleteFile", delta + "9</fileId>" + blocks).findtext("result"), "true")
        self.assertEqual(self.rpc("isFileClosed", self.path("/s/f")).findtext("result"), "true")
        # The delta block at [8, 12) grew the 3-byte file.
        summary = self.rpc("getContentSummary", self.path("/")).find("summary")
        self.assertEqual([summary.findtext(n) for n in ("directoryCount", "fileCount", "length", "quota")],
                         ["2", "1", "12", "-1"])

    def test_batch_results_come_in_pages_with_a_continuation_token(self):
        self.control("inodes", [{"path": "/b", "isDir": True}] + [{"path": "/b/f%d" % i} for i in range(5)])
        self.control("config", {"batchPageSize": 2, "batchListPageSize": 2})
        tasks = "".join("<task>%s<needLocation>false</needLocation></task>" % self.path(p) for p in ("/b", "/none"))
        root = self.rpc("listDirectoryBatch", "<requestToken>t1</requestToken><taskList>%s</taskList>" % tasks)
        job, details = root.findtext("jobId"), root.findall("resultList/resultDetail")
        self.assertEqual(([d.findtext("taskNo") for d in details], root.findtext("truncated")), (["0", "0"], "true"))
        # The same token is the same job.
        self.assertEqual(self.rpc("listDirectoryBatch", "<requestToken>t1</requestToken>").findtext("jobId"), job)
        token = root.findtext("nextContinuationToken")
        root = self.rpc("getBatchJobResult", "<jobType>LIST_DIRECTORY</jobType><jobId>%s</jobId>"
                                             "<continuationToken>%s</continuationToken>" % (job, token))
        details = root.findall("resultList/resultDetail")
        self.assertEqual([(d.findtext("taskNo"), d.findtext("success")) for d in details],
                         [("0", "true"), ("1", "false")])
        self.assertEqual(details[1].findtext("errCode"), "30001")
        self.assertEqual(root.findtext("truncated"), "false")
        self.assertEqual(self.rpc("getBatchJobResult", "<jobType>REMOVE</jobType><jobId>%s</jobId>" % job)[0], 30004)
        _, _, body = self.call("POST", "/__control/batchJobs", json.dumps(
            [{"kind": "RENAME", "details": [{"taskNo": 0, "success": False, "errCode": 30026, "errMsg": "a b"}]}]))
        renamed = self.rpc("getBatchJobResult", "<jobType>RENAME</jobType><jobId>%s</jobId>" %
                           json.loads(body)["jobIds"][0])
        self.assertEqual(renamed.findtext("resultList/resultDetail/errMsg"), "a%20b")

    def test_a_delay_holds_back_only_its_request_type(self):
        import time
        self.control("config", {"delays": {"echo": 0.4}})
        began = time.monotonic()
        self.rpc("getFileInfo", self.path("/"))
        self.assertLess(time.monotonic() - began, 0.3)
        began = time.monotonic()
        self.rpc("echo")
        self.assertGreaterEqual(time.monotonic() - began, 0.4)
        self.call("POST", "/__control/reset")
        began = time.monotonic()
        self.rpc("echo")
        self.assertLess(time.monotonic() - began, 0.3)

    def test_the_most_requests_held_back_at_once_are_counted_per_type(self):
        import threading
        self.control("config", {"delays": {"echo": 0.3, "getFileInfo": 0.3}})
        # Two echoes sent together (each held back while the other is), getFileInfo one after
        # the other.
        gate = threading.Barrier(2)

        def echo():
            gate.wait()
            self.rpc("echo")

        together = [threading.Thread(target=echo) for _ in range(2)]
        for thread in together:
            thread.start()
        for thread in together:
            thread.join()
        self.rpc("getFileInfo", self.path("/"))
        self.rpc("getFileInfo", self.path("/"))
        _, _, body = self.call("GET", "/__control/rpcs")
        self.assertEqual(json.loads(body)["mostHeldAtOnce"], {"echo": 2, "getFileInfo": 1})
        self.call("POST", "/__control/reset")
        _, _, body = self.call("GET", "/__control/rpcs")
        self.assertEqual(json.loads(body)["mostHeldAtOnce"], {})


if __name__ == "__main__":
    unittest.main()
