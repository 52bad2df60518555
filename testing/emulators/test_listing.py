"""Self-test of the object store emulator's listings and multi-object delete, signed by
botocore; pages are compared with a model made from the keys put."""

import base64
import hashlib
import unittest
import xml.etree.ElementTree as ElementTree
from urllib.parse import quote, unquote_plus

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

from emulator_testing import EmulatorTestCase
from listing import SortedKeys

NS = "{http://s3.amazonaws.com/doc/2006-03-01/}"
KEYS = ["a", "a b", "dir/x", "dir/y&z", "dir/sub/1", "dir/sub/2", "e\u00e9", "z/1"]


class ListingEmulatorTest(EmulatorTestCase):
    script = "object_store.py"

    def signed(self, method, path, body=b"", headers=None):
        url = "http://127.0.0.1:%d%s" % (self.port, path)
        request = AWSRequest(method=method, url=url, data=body, headers=dict(headers or {}))
        request.headers["X-Amz-Content-SHA256"] = hashlib.sha256(body).hexdigest()
        S3SigV4Auth(Credentials("test-ak", "test-sk"), "s3", "").add_auth(request)
        reply = self.call(method, path, body, dict(request.headers.items()))
        return reply.status, reply.body

    def setUp(self):
        super().setUp()
        for key in KEYS:
            self.assertEqual(self.signed("PUT", "/test-bucket/" + quote(key), b"x")[0], 200)

    def page(self, query):
        status, body = self.signed("GET", "/test-bucket?" + query)
        self.assertEqual(status, 200, body)
        return ElementTree.fromstring(body)

    def walk_v1(self, base_query, max_keys):
        keys, prefixes, marker = [], [], ""
        for _ in range(50):
            root = self.page(base_query + "&max-keys=%d&marker=%s" % (max_keys, quote(marker, safe="")))
            keys += [c.findtext(NS + "Key") for c in root.findall(NS + "Contents")]
            prefixes += [c.findtext(NS + "Prefix") for c in root.findall(NS + "CommonPrefixes")]
            if root.findtext(NS + "IsTruncated") != "true":
                return keys, prefixes
            marker = root.findtext(NS + "NextMarker") or keys[-1]
        self.fail("the listing did not end")

    def test_pages_of_a_delimited_listing_add_up_to_the_model(self):
        for max_keys in (1, 2, 3, 1000):
            keys, prefixes = self.walk_v1("delimiter=%2F", max_keys)
            self.assertEqual(keys, ["a", "a b", "e\u00e9"])
            self.assertEqual(prefixes, ["dir/", "z/"])
            keys, prefixes = self.walk_v1("prefix=dir%2F&delimiter=%2F", max_keys)
            self.assertEqual((keys, prefixes), (["dir/x", "dir/y&z"], ["dir/sub/"]))
        keys, _ = self.walk_v1("prefix=", 2)
        self.assertEqual(keys, sorted(KEYS))

    def test_next_marker_only_with_a_delimiter_and_url_encoding(self):
        root = self.page("max-keys=1")
        self.assertEqual(root.findtext(NS + "IsTruncated"), "true")
        self.assertIsNone(root.find(NS + "NextMarker"))
        root = self.page("encoding-type=url&prefix=dir%2F&delimiter=%2F")
        self.assertEqual(root.findtext(NS + "EncodingType"), "url")
        self.assertEqual([c.findtext(NS + "Key") for c in root.findall(NS + "Contents")], ["dir/x", "dir/y%26z"])
        root = self.page("encoding-type=url&prefix=a")
        self.assertEqual(unquote_plus(root.findall(NS + "Contents")[1].findtext(NS + "Key")), "a b")

    def test_listing_markers_make_listings_of_one_prefix_truncated_for_a_while(self):
        self.control("config", {"listing_markers": {"bucket": "test-bucket", "prefix": "dir/", "markers": ["m", ""],
                                                    "pages": 3}})
        answers = []
        for _ in range(4):
            root = self.page("prefix=dir%2F&marker=dir%2Fx")
            answers.append((root.findtext(NS + "IsTruncated"), root.findtext(NS + "NextMarker"),
                            [c.findtext(NS + "Key") for c in root.findall(NS + "Contents")]))
        self.assertEqual(answers, [("true", "m", ["dir/y&z"]), ("true", None, ["dir/y&z"]),
                                   ("true", "m", ["dir/y&z"]), ("false", None, ["dir/y&z"])])
        # Another prefix is listed plainly.
        self.assertEqual(self.page("prefix=z%2F").findtext(NS + "IsTruncated"), "false")

    def test_relist_prefixes_lists_a_prefix_again_after_a_marker_inside_it(self):
        def prefixes_after(marker):
            root = self.page("delimiter=%2F&marker=" + quote(marker, safe=""))
            return [c.findtext(NS + "Prefix") for c in root.findall(NS + "CommonPrefixes")]
        self.assertEqual(prefixes_after("dir/sub/1"), ["z/"])
        self.control("config", {"relist_prefixes": True})
        self.assertEqual(prefixes_after("dir/sub/1"), ["dir/", "z/"])
        self.assertEqual(prefixes_after("dir/z"), ["z/"])  # nothing of dir/ after the marker
        self.assertEqual(prefixes_after("e"), ["z/"])

    def test_listings_follow_keys_put_and_deleted_between_them(self):
        # The keys are kept in order across listings: keys put before, between and after the
        # listed ones, and keys deleted, must show at once.
        model = sorted(KEYS)
        steps = [("PUT", "0first"), ("PUT", "dir/m"), ("PUT", "zz"), ("DELETE", "dir/x"), ("DELETE", "a"),
                 ("PUT", "a"), ("DELETE", "zz"), ("DELETE", "0first")]
        for method, key in steps:
            self.assertEqual(self.walk_v1("prefix=", 2)[0], model)
            self.assertIn(self.signed(method, "/test-bucket/" + quote(key), b"x")[0], (200, 204))
            model = sorted(set(model) | {key}) if method == "PUT" else [k for k in model if k != key]
        self.assertEqual(self.walk_v1("prefix=", 3)[0], model)
        self.assertEqual(self.walk_v1("prefix=dir%2F&delimiter=%2F", 1), (["dir/m", "dir/y&z"], ["dir/sub/"]))

    def test_versions_and_delete_markers(self):
        self.assertEqual(self.signed("PUT", "/test-bucket/a", b"second")[0], 200)
        self.assertEqual(self.signed("DELETE", "/test-bucket/a")[0], 204)
        root = self.page("versions&prefix=a")
        entries = [(e.tag[len(NS):], e.findtext(NS + "Key"), e.findtext(NS + "IsLatest")) for e in root
                   if e.tag in (NS + "Version", NS + "DeleteMarker")]
        self.assertEqual(entries, [("DeleteMarker", "a", "true"), ("Version", "a", "false"),
                                   ("Version", "a", "false"), ("Version", "a b", "true")])
        seen, key_marker, version_marker = [], "", ""
        for _ in range(20):
            root = self.page("versions&prefix=a&max-keys=1&key-marker=%s&version-id-marker=%s"
                             % (quote(key_marker, safe=""), version_marker))
            seen += [e.findtext(NS + "VersionId") for e in root if e.tag in (NS + "Version", NS + "DeleteMarker")]
            if root.findtext(NS + "IsTruncated") != "true":
                break
            key_marker, version_marker = root.findtext(NS + "NextKeyMarker"), root.findtext(NS + "NextVersionIdMarker")
        self.assertEqual(len(seen), 4)
        self.assertEqual(len(set(seen)), 4)

    def test_multi_delete_reports_deleted_and_refused_keys(self):
        self.assertEqual(self.signed("PUT", "/test-bucket/locked", b"x", {"x-amz-meta-locked": "true"})[0], 200)
        for quiet in ("false", "true"):
            body = ("<Delete><Quiet>%s</Quiet><Object><Key>dir/x</Key></Object><Object><Key>locked</Key></Object>"
                    "</Delete>" % quiet).encode()
            md5 = base64.b64encode(hashlib.md5(body).digest()).decode()
            status, answer = self.signed("POST", "/test-bucket?delete", body, {"Content-MD5": md5})
            self.assertEqual(status, 200, answer)
            root = ElementTree.fromstring(answer)
            deleted = [d.findtext("Key") for d in root.findall("Deleted")]
            self.assertEqual(deleted, [] if quiet == "true" else ["dir/x"])
            self.assertEqual([(e.findtext("Key"), e.findtext("Code")) for e in root.findall("Error")],
                             [("locked", "AccessDenied")])

    def test_multi_delete_of_versions_removes_each_named_version(self):
        self.assertEqual(self.signed("PUT", "/test-bucket/a", b"second")[0], 200)
        self.assertEqual(self.signed("DELETE", "/test-bucket/a")[0], 204)
        root = self.page("versions&prefix=a")
        versions = [(e.findtext(NS + "Key"), e.findtext(NS + "VersionId")) for e in root
                    if e.tag in (NS + "Version", NS + "DeleteMarker") and e.findtext(NS + "Key") == "a"]
        self.assertEqual(len(versions), 3)
        objects = "".join("<Object><Key>%s</Key><VersionId>%s</VersionId></Object>" % v for v in versions)
        objects += "<Object><Key>a</Key><VersionId>no-such-version</VersionId></Object>"
        body = ("<Delete><Quiet>false</Quiet>%s</Delete>" % objects).encode()
        md5 = base64.b64encode(hashlib.md5(body).digest()).decode()
        status, answer = self.signed("POST", "/test-bucket?delete", body, {"Content-MD5": md5})
        self.assertEqual(status, 200, answer)
        root = ElementTree.fromstring(answer)
        self.assertEqual(sorted(d.findtext("VersionId") for d in root.findall("Deleted")),
                         sorted(v for _, v in versions))
        self.assertEqual([d.findtext("DeleteMarker") for d in root.findall("Deleted")].count("true"), 1)
        self.assertEqual([(e.findtext("Key"), e.findtext("Code")) for e in root.findall("Error")],
                         [("a", "NoSuchVersion")])
        left = self.page("versions&prefix=a")
        self.assertEqual([e.findtext(NS + "Key") for e in left if e.tag in (NS + "Version", NS + "DeleteMarker")],
                         ["a b"])
        self.assertEqual(self.signed("GET", "/test-bucket/a")[0], 404)


class SortedKeysTest(unittest.TestCase):
    def test_every_change_of_the_key_set_keeps_the_order(self):
        changes = [
            ("set", "m"), ("set", "a"), ("set", "z"), ("set", "m"), ("del", "a"), ("pop", "z"), ("pop", "absent"),
            ("setdefault", "b"), ("setdefault", "m"), ("update", {"c": 1, "y": 2}), ("ior", {"d": 3}),
            ("popitem", None), ("clear", None), ("set", "k"), ("set", "e"),
        ]
        for listed_first in (False, True):
            keys = SortedKeys()
            for change, arg in changes:
                if listed_first:
                    keys.sorted_keys()  # the order exists before the change
                if change == "set":
                    keys[arg] = 0
                elif change == "del":
                    del keys[arg]
                elif change == "pop":
                    keys.pop(arg, None)
                elif change == "setdefault":
                    keys.setdefault(arg, 0)
                elif change == "update":
                    keys.update(arg)
                elif change == "ior":
                    keys |= arg
                elif change == "popitem":
                    keys.popitem()
                else:
                    keys.clear()
                self.assertEqual(keys.sorted_keys(), sorted(keys), (listed_first, change, arg))


if __name__ == "__main__":
    unittest.main()
