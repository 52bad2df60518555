// The object requests and responses on their own: what each dialect's request puts on the
// wire (query, headers, body) and how the responses read headers and bodies, without a store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyCopyObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyGetObjectMetaRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyGetObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyHeadObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyListObjectsRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyListObjectsV2Request.h"
#include "wirax-cloud/core/object/request/WdcKvyPutObjectTaggingRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyRestoreObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyUploadPartCopyRequest.h"
#include "wirax-cloud/core/object/request/WdcS3CopyObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3ListObjectsV2Request.h"
#include "wirax-cloud/core/object/request/WdcS3RestoreObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3UploadPartCopyRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyGetBucketInfoResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyHeadObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-cloud/core/object/response/WdcS3HeadObjectResponse.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
// Makes a new string on each call, so no two fields filled through it share a text that one of
// them could change for the other.
StringPtr msgStr(const std::string& text) { return std::make_shared<std::string>(text); }

std::string header(WdcObjectHttpRequest& r, const std::string& name) {
    auto found = r.getHeaders().find(name);
    return found != r.getHeaders().end() && found->second ? *found->second : std::string("<none>");
}
std::string query(WdcObjectHttpRequest& r, const std::string& name) {
    auto v = r.getQueryParam(msgStr(name));
    return v ? *v : std::string("<none>");
}

}  // namespace

// The setters checked here act on the query and headers at once: each value is read back straight
// after its setter, with no prepareRequest in between.
TEST(WdcObjectMessagesTest, ReadRequestsCarryTheirKeysAndRanges) {
    WdcKvyHeadObjectRequest head("HEAD");
    // Neither an empty nor a null version id may reach the query, and null must be accepted
    // without a dereference. The real id set afterwards shows that the two earlier calls block
    // nothing.
    head.setVersionId(msgStr(""));
    head.setVersionId(nullptr);
    EXPECT_EQ(query(head, "versionId"), "<none>");
    head.setVersionId(msgStr("v1"));
    EXPECT_EQ(query(head, "versionId"), "v1");
    EXPECT_EQ(head.getMethod(), HEAD);

    // No setter names objectMeta, so the parameter comes from constructing the request. It has no
    // value of its own and must survive the setting of a version id beside it.
    WdcKvyGetObjectMetaRequest meta("HEAD");
    meta.setVersionId(msgStr("v2"));
    EXPECT_EQ(query(meta, "objectMeta"), "");
    EXPECT_EQ(query(meta, "versionId"), "v2");

    // Offset and length go in, and the inclusive Range text comes out.
    struct Case {
        int64_t offset, length;
        const char* range;
    };
    // The last byte is offset + length - 1, so 0 and 100 give 0-99, and 1024 and 1 give 1024-1024.
    // A length of zero, or one that is the negated offset (10 and -10), leaves the end open: the
    // header stops after the dash.
    for (const Case& c : {Case{0, 100, "bytes=0-99"}, Case{1024, 1, "bytes=1024-1024"}, Case{0, 0, "bytes=0-"},
                          Case{10, -10, "bytes=10-"}}) {
        WdcKvyGetObjectRequest get("GET");
        get.setRange(c.offset, c.length);
        EXPECT_EQ(header(get, "Range"), c.range);
        EXPECT_TRUE(get.hasRange());
    }
    // A range given as ready text counts as a range but is not parsed back into numbers, so
    // getRange still answers 0 and 0. Code that needs the offset must not take that pair for the
    // range that was sent.
    WdcKvyGetObjectRequest own("GET");
    own.setRangeHeader(msgStr("bytes=10-"));
    EXPECT_TRUE(own.hasRange());
    EXPECT_EQ(own.getRange(), std::make_pair(int64_t{0}, int64_t{0}));
}

TEST(WdcObjectMessagesTest, CopyRequestsSayTheSameInEachDialectsWords) {
    struct Expect {
        const char* name;
        const char* kvy;
        const char* s3;
    };
    // Takes the shared base class, so both requests get exactly the same input. prepareRequest
    // comes last, when bucket, key and version are all known, because the copy source header joins
    // the three.
    auto fill = [](WdcCopyObjectInnerRequest& r) {
        r.setSrcBucket(msgStr("b1"));
        // The slash and the space show where the dialects part: Kvy encodes both
        // (dir%2Fa%20b.txt), while S3 keeps the slash and encodes the space alone (dir/a%20b.txt).
        r.setSrcObject(msgStr("dir/a b.txt"));
        r.setDstBucket(msgStr("b2"));
        r.setDstObject(msgStr("x"));
        // A bare plus in a query is commonly read as a space, so both dialects must write this id
        // as v%2B1.
        r.setVersionId(msgStr("v+1"));
        r.setForbidOverwrite(true);
        // The same flag gives "Replace" in Kvy and "REPLACE" in S3. No metadata directive is set
        // in this lambda, yet the table expects a replacing one in both dialects; the move further
        // down turns it off explicitly.
        r.setTaggingDirective(true);
        r.setChecksum(msgStr("123"));
        r.setStorageClass(msgStr(""));  // adds nothing
        r.prepareRequest();
    };
    WdcKvyCopyObjectRequest kvy("PUT");
    WdcS3CopyObjectRequest s3("PUT");
    fill(kvy);
    fill(s3);
    // Each row holds a header name and what each dialect must send under it. Overwrite protection
    // shows how far the two can differ: Kvy has a header of its own for it, while S3 sends
    // If-None-Match with a star.
    for (const Expect& e :
         {Expect{"x-kvy-copy-source", "/b1/dir%2Fa%20b.txt?versionId=v%2B1", "<none>"},
          Expect{"x-amz-copy-source", "<none>", "/b1/dir/a%20b.txt?versionId=v%2B1"},
          Expect{"x-kvy-forbid-overwrite", "true", "<none>"}, Expect{"If-None-Match", "<none>", "*"},
          Expect{"x-kvy-tagging-directive", "Replace", "<none>"},
          Expect{"x-amz-tagging-directive", "<none>", "REPLACE"},
          Expect{"x-kvy-metadata-directive", "Replace", "<none>"},
          Expect{"x-amz-metadata-directive", "<none>", "REPLACE"}, Expect{"x-kvy-meta-hash-crc32ecma", "123", "<none>"},
          Expect{"x-amz-meta-hash-crc32ecma", "<none>", "123"}, Expect{"x-kvy-storage-class", "<none>", "<none>"},
          Expect{"x-amz-storage-class", "<none>", "<none>"}}) {
        // The two checks below are the same source lines for each row, so without the name a
        // failure would not say which header was wrong.
        SCOPED_TRACE(e.name);
        EXPECT_EQ(header(kvy, e.name), e.kvy);
        EXPECT_EQ(header(s3, e.name), e.s3);
    }
    // The version addresses the source, never the destination.
    EXPECT_EQ(query(kvy, "versionId"), "<none>");
    EXPECT_EQ(query(s3, "versionId"), "<none>");

    // The storage-class move carries the class and no directive; an explicit directive wins.
    WdcKvyCopyObjectRequest move("PUT");
    move.setSrcBucket(msgStr("b"));
    move.setSrcObject(msgStr("k"));
    move.setStorageClass(msgStr("Archive"));
    // An explicit false must hold even with a checksum set after it: the checksum header is still
    // sent, but no directive goes with it.
    move.setMetadataDirective(false);
    move.setChecksum(msgStr("9"));
    move.prepareRequest();
    EXPECT_EQ(header(move, "x-kvy-storage-class"), "Archive");
    EXPECT_EQ(header(move, "x-kvy-metadata-directive"), "<none>");
    EXPECT_EQ(header(move, "x-kvy-meta-hash-crc32ecma"), "9");

    WdcKvyUploadPartCopyRequest kvyPart("PUT");
    WdcS3UploadPartCopyRequest s3Part("PUT");
    // A braced list in a range-for needs one element type, so both addresses are cast to the
    // shared base. The loop then drives the two dialects through the same setters.
    for (WdcUploadPartCopyInnerRequest* r : {static_cast<WdcUploadPartCopyInnerRequest*>(&kvyPart),
                                             static_cast<WdcUploadPartCopyInnerRequest*>(&s3Part)}) {
        r->setSrcBucket(msgStr("b"));
        r->setSrcObject(msgStr("k"));
        // An empty upload id is left out of the query, but part number 0 is sent as "0": zero is
        // not treated as "not set".
        r->setUploadId(msgStr(""));
        r->setPartNumber(0);
        // These are the first and last byte, not offset and length as in the GET request's
        // setRange. Here 0 and 8388607 give bytes=0-8388607, where the GET form would end at
        // 8388606.
        r->setRange(0, 8388607);
        // Unencoded, the ampersand would end the version id and start another query parameter, so
        // it must go out as %26.
        r->setVersionId(msgStr("a&b"));
        // The quotes belong to the entity tag in an If-Match style header and must reach the wire
        // unchanged.
        r->setMatch(msgStr("\"e\""));
        r->prepareRequest();
        EXPECT_EQ(query(*r, "uploadId"), "<none>");
        EXPECT_EQ(query(*r, "partNumber"), "0");
    }
    EXPECT_EQ(header(kvyPart, "x-kvy-copy-source"), "/b/k?versionId=a%26b");
    EXPECT_EQ(header(kvyPart, "x-kvy-copy-source-range"), "bytes=0-8388607");
    EXPECT_EQ(header(kvyPart, "x-kvy-copy-source-if-match"), "\"e\"");
    EXPECT_EQ(header(s3Part, "x-amz-copy-source"), "/b/k?versionId=a%26b");
    EXPECT_EQ(header(s3Part, "x-amz-copy-source-range"), "bytes=0-8388607");
    EXPECT_EQ(header(s3Part, "x-amz-copy-source-if-match"), "\"e\"");
}

// Bodies are compared as whole strings, so the order of elements and the absence of white space
// are fixed by these checks too.
TEST(WdcObjectMessagesTest, RestoreTaggingAndListingRequests) {
    WdcKvyRestoreObjectRequest kvy("POST");
    // With neither days nor tier set, the body is still a complete element and not an empty text.
    kvy.prepareRequest();
    EXPECT_EQ(*kvy.getBody(), "<RestoreRequest/>");
    EXPECT_EQ(query(kvy, "restore"), "");
    // Zero days writes no Days element. The second prepareRequest must build the body afresh:
    // adding to the first one would leave the self-closed element in front.
    kvy.setDays(0);
    kvy.setTier(msgStr("Bulk"));
    kvy.prepareRequest();
    EXPECT_EQ(*kvy.getBody(), "<RestoreRequest><JobParameters><Tier>Bulk</Tier></JobParameters></RestoreRequest>");
    WdcS3RestoreObjectRequest s3("POST");
    s3.setDays(7);
    // The S3 request keeps the tier for its getter but does not write it into the body, which
    // carries the days alone.
    s3.setTier(msgStr("Bulk"));
    s3.prepareRequest();
    EXPECT_EQ(*s3.getBody(), "<RestoreRequest><Days>7</Days></RestoreRequest>");
    EXPECT_EQ(*s3.getTier(), "Bulk");

    WdcKvyPutObjectTaggingRequest tags("PUT");
    // The key with a space comes back as a%20b, so setTagPair stores encoded text. The pair with
    // an empty value is dropped, which is why one tag is left and not two.
    auto first = std::make_shared<WdoStringPairMap>();
    first->emplace(msgStr("a b"), msgStr("1"));
    first->emplace(msgStr("c"), msgStr(""));
    tags.setTagPair(first);
    // A later set with the same key does not replace the value already held: it stays "1", not
    // "2".
    auto second = std::make_shared<WdoStringPairMap>();
    second->emplace(msgStr("a b"), msgStr("2"));
    tags.setTagPair(second);
    // Fatal, because the next lines dereference begin(), which is not allowed on an empty map.
    ASSERT_EQ(tags.getTagPair()->size(), 1u);
    EXPECT_EQ(*tags.getTagPair()->begin()->first, "a%20b");
    EXPECT_EQ(*tags.getTagPair()->begin()->second, "1");
    tags.prepareRequest();
    EXPECT_EQ(*tags.getBody(), "<Tagging><TagSet><Tag><Key>a%20b</Key><Value>1</Value></Tag></TagSet></Tagging>");
    // A tag set read back from the store goes back whole: an empty value is a Value element
    // without text, so the store keeps the tag.
    WdcKvyPutObjectTaggingRequest stored("PUT");
    // The two pairs separate empty from null: the empty value is written as a Value element
    // without text, while the pair with a null value is left out of the body altogether.
    auto read = std::make_shared<WdoStringPairMap>();
    read->emplace(msgStr("flag"), msgStr(""));
    read->emplace(msgStr("no value"), nullptr);
    stored.setStoredTagPair(read);
    stored.prepareRequest();
    EXPECT_EQ(*stored.getBody(), "<Tagging><TagSet><Tag><Key>flag</Key><Value/></Tag></TagSet></Tagging>");
    // Texts as the store keeps them go back as they are: neither encoded again nor dropped.
    WdcKvyPutObjectTaggingRequest asStored("PUT");
    // The percent sign shows whether the text was touched, since encoding it again would send
    // 100%25.
    auto kept = std::make_shared<WdoStringPairMap>();
    kept->emplace(msgStr("rate"), msgStr("100%"));
    asStored.setTagPairAsStored(kept);
    asStored.prepareRequest();
    EXPECT_EQ(*asStored.getBody(), "<Tagging><TagSet><Tag><Key>rate</Key><Value>100%</Value></Tag></TagSet></Tagging>");

    WdcKvyListObjectsRequest v1;
    EXPECT_TRUE(v1.getQueryParams().empty());
    // A limit of zero is sent as "0" and not taken for "no limit given". Until this call the
    // request has no query parameters at all.
    v1.setMaxKeys(0);
    EXPECT_EQ(query(v1, "max-keys"), "0");
    v1.setEncodingType(msgStr("url"));
    EXPECT_EQ(header(v1, "encoding-type"), "url");
    EXPECT_EQ(query(v1, "encoding-type"), "<none>");

    // The list-type parameter is there from construction and needs no setter.
    WdcKvyListObjectsV2Request kvyV2("LIST");
    EXPECT_EQ(query(kvyV2, "list-type"), "2");
    kvyV2.setPrefix(msgStr("a/"));
    // The two setters treat empty text differently. An empty prefix changes what the getter
    // returns but leaves the query parameter at "a/", while an empty start-after leaves even the
    // getter at its former value.
    kvyV2.setPrefix(msgStr(""));
    EXPECT_EQ(*kvyV2.getPrefix(), "");
    EXPECT_EQ(query(kvyV2, "prefix"), "a/");
    kvyV2.setStartAfter(msgStr("k"));
    kvyV2.setStartAfter(msgStr(""));
    EXPECT_EQ(*kvyV2.getStartAfter(), "k");
    // False is written out as a value, not expressed by leaving the parameter away.
    kvyV2.setFetchOwner(false);
    EXPECT_EQ(query(kvyV2, "fetch-owner"), "false");
    WdcS3ListObjectsV2Request s3V2("LIST");
    s3V2.setEncodingType(msgStr("url"));
    EXPECT_EQ(header(s3V2, "encoding-type"), "<none>");
}

// The headers are put straight into the response's own map and that same map is handed to
// parseXml, so the classification is tested with no transport involved.
TEST(WdcObjectMessagesTest, HeadResponsesClassifyRestoreStateAndStorageClass) {
    struct Case {
        const char* restore;  // nullptr: no header
        // 0 without a restore header, 1 while a restore is running, 2 once it has finished.
        int state;
        const char* expiry;  // nullptr: none
    };
    // The expiry is the quoted text after expiry-date and contains a comma itself ("Fri, 19
    // Dec..."), so a reader that split the header at commas would cut it short.
    for (const Case& c : {Case{nullptr, 0, nullptr}, Case{"ongoing-request=\"true\"", 1, nullptr},
                          Case{"ongoing-request=\"false\", expiry-date=\"Fri, 19 Dec 2026 00:00:00 GMT\"", 2,
                               "Fri, 19 Dec 2026 00:00:00 GMT"}}) {
        WdcKvyHeadObjectResponse r;
        if (c.restore) r.getHeaders()["x-kvy-restore"] = msgStr(c.restore);
        // The type name in lower case gives type code 0 in the check below.
        r.getHeaders()["x-kvy-object-type"] = msgStr("appendable");
        r.getHeaders()["ETag"] = msgStr("\"abc\"");
        r.parseXml(r.getHeaders());
        EXPECT_EQ(r.getRestoreState(), c.state);
        // Both sides turn "no expiry" into the same word, so a null pointer is neither
        // dereferenced nor used to build a string.
        EXPECT_EQ(r.getExpires() ? *r.getExpires() : std::string("<none>"), c.expiry ? c.expiry : "<none>");
        EXPECT_EQ(*r.getStorageClass(), "Standard");
        EXPECT_EQ(r.getObjectTypeCode(), 0);
        EXPECT_EQ(*r.getEtag(), "abc");
        EXPECT_FALSE(r.isArchive());
    }
    struct ClassCase {
        const char* name;
        bool archive, cold, deep;
    };
    // At most one flag is set for a class. GLACIER counts as archive and DEEP_ARCHIVE as deep cold
    // only, not as archive as well. ColdArchive is recognised here too, although the response is
    // the S3 one.
    for (const ClassCase& c :
         {ClassCase{"GLACIER", true, false, false}, ClassCase{"DEEP_ARCHIVE", false, false, true},
          ClassCase{"ColdArchive", false, true, false}, ClassCase{"STANDARD", false, false, false}}) {
        SCOPED_TRACE(c.name);
        WdcS3HeadObjectResponse r;
        r.getHeaders()["x-amz-storage-class"] = msgStr(c.name);
        // The header has no expiry date, and the restore must still count as completed: the state
        // comes from the ongoing-request value alone.
        r.getHeaders()["x-amz-restore"] = msgStr("ongoing-request=\"false\"");
        r.parseXml(r.getHeaders());
        EXPECT_EQ(r.isArchive(), c.archive);
        EXPECT_EQ(r.isColdArchive(), c.cold);
        EXPECT_EQ(r.isDeepColdArchive(), c.deep);
        EXPECT_TRUE(r.isRestoreCompleted());
    }
}

// Each field of a Kvy HEAD answer is read from its own header, or is its own default when
// that header is missing; a default is a text of its own in every answer.
TEST(WdcObjectMessagesTest, KvyHeadFieldsComeFromTheirHeadersOrTheirDefaults) {
    // One row drives three checks: the value read when the header is there, the default when it is
    // not, and the independence of that default.
    struct Field {
        const char* header;
        const char* value;
        const char* missing;  // the field when the header is missing
        // A pointer to a member function of the shared base class, which lets one loop call a
        // different getter for each row on the Kvy responses.
        WdcHeadObjectInnerResponse::StringPtr (WdcHeadObjectInnerResponse::*get)() const;
    };
    const Field fields[] = {
        {"ETag", "\"e1\"", "", &WdcHeadObjectInnerResponse::getEtag},
        {"x-kvy-next-append-position", "42", "0", &WdcHeadObjectInnerResponse::getNextPosition},
        {"x-kvy-storage-class", "Archive", "Standard", &WdcHeadObjectInnerResponse::getStorageClass},
        {"x-kvy-meta-hash-crc32ecma", "123", "", &WdcHeadObjectInnerResponse::getChecksumCrc32},
        {"x-kvy-hash-crc64ecma", "456", "", &WdcHeadObjectInnerResponse::getChecksumCrc64},
        {"Content-MD5", "bWQ1", "", &WdcHeadObjectInnerResponse::getChecksumMd5},
        {"x-kvy-version-id", "v7", "", &WdcHeadObjectInnerResponse::getVersionId},
    };
    WdcKvyHeadObjectResponse present;
    for (const auto& f : fields) present.getHeaders()[f.header] = msgStr(f.value);
    present.getHeaders()["x-kvy-object-type"] = msgStr("Multipart");
    present.getHeaders()["Content-Length"] = msgStr("16");
    present.parseXml(present.getHeaders());
    // Two answers without headers are parsed, because sharing between answers can be seen only by
    // comparing the default of one with that of another.
    WdcKvyHeadObjectResponse missing;
    missing.parseXml(missing.getHeaders());
    WdcKvyHeadObjectResponse again;
    again.parseXml(again.getHeaders());
    for (const auto& f : fields) {
        SCOPED_TRACE(f.header);
        const std::string quoted = f.value;
        // Only the ETag row is quoted. Its four characters "e1" with quotes become substr(1, 2),
        // which is e1; the other values pass through unchanged.
        const std::string expected =
            quoted.size() > 2 && quoted.front() == '"' ? quoted.substr(1, quoted.size() - 2) : quoted;
        // Fatal, as the next line dereferences the pointer. Each getter must return a text, even
        // an empty one, and not null.
        ASSERT_TRUE((present.*f.get)());
        EXPECT_EQ(*(present.*f.get)(), expected);
        ASSERT_TRUE((missing.*f.get)());
        EXPECT_EQ(*(missing.*f.get)(), f.missing);
        // Compares the pointers, not the texts. The texts are equal here, so only different
        // addresses show that each answer owns its default.
        EXPECT_NE((missing.*f.get)(), (again.*f.get)()) << "two answers share one default";
    }
    // Within one answer too: a default written through changes no other field.
    for (const auto& f : fields) (missing.*f.get)()->append("|mine");
    // Runs after all the appends and not along with them. Had two fields shared one string, it
    // would now end in "|mine|mine", which a check made directly after each append could miss.
    for (const auto& f : fields) {
        SCOPED_TRACE(f.header);
        EXPECT_EQ(*(missing.*f.get)(), std::string(f.missing) + "|mine");
        EXPECT_EQ(*(again.*f.get)(), f.missing);
    }
    // The name "Multipart" is read with its capital letter, and a missing type header counts as a
    // normal object.
    EXPECT_EQ(present.getObjectTypeCode(), WdcHeadObjectInnerResponse::MULTIPART);
    EXPECT_EQ(missing.getObjectTypeCode(), WdcHeadObjectInnerResponse::NORMAL);
    EXPECT_EQ(present.getSize(), 16);
    EXPECT_EQ(missing.getSize(), 0);
}

// Success and failure are both read from the status object the response holds, and that object is
// what a caller's context sees.
TEST(WdcObjectMessagesTest, XmlBodiesParseAfterAByteOrderMarkAndFailTheSharedStatusOtherwise) {
    // The entry has a quoted ETag and no Owner element, so the quotes must be stripped and the
    // restore state must be read without relying on an owner.
    const std::string page =
        "<ListBucketResult><IsTruncated>false</IsTruncated><Contents><Key>k</Key><ETag>\"e\"</ETag>"
        "<LastModified>2026-01-02T03:04:05.678Z</LastModified><Size>12</Size>"
        "<RestoreInfo>ongoing-request=\"true\"</RestoreInfo></Contents></ListBucketResult>";
    WdcListObjectsV2InnerResponse withMark;
    // The three bytes are the UTF-8 byte order mark. Two spaces follow it, so the parser must get
    // past both before it meets the root element.
    std::string body = "\xEF\xBB\xBF  " + page;
    withMark.parseXml(body);
    // Fatal along with the size check, because front() on an empty list would be undefined.
    ASSERT_EQ(withMark.getStatus()->code, 0);
    ASSERT_EQ(withMark.getObjectList()->size(), 1u);
    auto entry = withMark.getObjectList()->front();
    EXPECT_EQ(*entry->getKey(), "k");
    EXPECT_EQ(*entry->getEtag(), "e");
    EXPECT_EQ(entry->getSize(), 12);
    EXPECT_EQ(entry->getRestoreStatus(), 1);  // read without an Owner element

    WdcListObjectsV2InnerResponse broken;
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    // The context takes the response's status before the parse. It can show 3005 afterwards only
    // because parseXml changes that shared object in place; a new status object put into the
    // response would leave the context reporting success.
    ctx->setStatus(broken.getStatus());
    std::string bad = "text <ListBucketResult>";
    broken.parseXml(bad);
    EXPECT_EQ(ctx->getStatus()->code, 3005);
    // After a failed parse the list is empty but not null, so a caller can still walk it.
    EXPECT_TRUE(broken.getObjectList()->empty());

    // A document with another root element leaves the fields at their defaults: -1 for the
    // creation time, and a versioning text that is empty but can be dereferenced.
    WdcKvyGetBucketInfoResponse info;
    std::string other = "<ListBucketResult><Bucket><CreationDate>x</CreationDate></Bucket></ListBucketResult>";
    info.parseXml(other);
    EXPECT_EQ(info.getCreateTime(), -1);
    EXPECT_EQ(*info.getVersioning(), "");
}
