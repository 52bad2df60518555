// The requests and responses of the write, multipart, batch, upload-listing and link
// operations on their own: what each dialect puts on the wire, and what each answer reads.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"
#include "wirax-cloud/core/object/request/WdcKvyAppendObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyBatchCopyRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyCompleteMultipartUploadRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyDeleteMultipleObjectsRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyGetSymlinkRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyInitiateMultipartUploadRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyListMultipartUploadsRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyListPartsRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyPrefixLinkRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyPutObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyPutSymlinkRequest.h"
#include "wirax-cloud/core/object/request/WdcKvyUploadPartRequest.h"
#include "wirax-cloud/core/object/request/WdcS3CompleteMultipartUploadRequest.h"
#include "wirax-cloud/core/object/request/WdcS3CreateMultipartUploadRequest.h"
#include "wirax-cloud/core/object/request/WdcS3DeleteObjectsRequest.h"
#include "wirax-cloud/core/object/request/WdcS3ListMultipartUploadsRequest.h"
#include "wirax-cloud/core/object/request/WdcS3PutObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3UploadPartRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyAppendObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyBatchCopyResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyCompleteMultipartUploadResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyDeleteMultipleObjectsResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetSymlinkResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyListMultipartUploadsResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyListPartsResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyPutObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcS3CompleteMultipartUploadResponse.h"
#include "wirax-cloud/core/object/response/WdcS3PutObjectResponse.h"
#include "wirax-store/core/WdoBatchCopySummary.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoObjectDeleteResult.h"
#include "wirax-store/core/WdoObjectListPartResult.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientRepository.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
// Values travel as shared strings, so a null pointer and an empty text are two different inputs.
// Several tests below depend on that difference.
StringPtr wmStr(const std::string& text) { return std::make_shared<std::string>(text); }

// A header's value, or "<none>" when the request does not carry it.
std::string wmHeader(const std::shared_ptr<WdcObjectHttpRequest>& request, const std::string& name) {
    // Names are compared exactly, letter case included. A header that is present but holds a null
    // pointer reads "<null>", so it can't pass for a missing one.
    for (const auto& [key, value] : request->getHeaders()) {
        if (key == name) return value ? *value : std::string("<null>");
    }
    return "<none>";
}

std::string wmQuery(const std::shared_ptr<WdcObjectHttpRequest>& request, const std::string& name) {
    auto value = request->getQueryParam(wmStr(name));
    return value ? *value : std::string("<none>");
}

// An empty version leaves the version id unset instead of setting it to "". An empty key is still
// set, and the multi-delete test uses that for its third object.
std::shared_ptr<WdoObjectSummary> wmSummary(const std::string& key, const std::string& version = "") {
    auto summary = std::make_shared<WdoObjectSummary>();
    summary->setKey(wmStr(key));
    if (!version.empty()) summary->setVersionId(wmStr(version));
    return summary;
}

}  // namespace

TEST(WdcObjectWriteMessagesTest, PutRequestsWriteTheirHeadersInTheirDialectsWords) {
    auto kvy = std::make_shared<WdcKvyPutObjectRequest>("PUT");
    auto s3 = std::make_shared<WdcS3PutObjectRequest>("PUT");
    auto meta = std::make_shared<WdoFileMetaInfo>();
    meta->setOwner(wmStr("hdfs"));
    // Both requests get the same calls through their common base type. The vector holds copies of
    // the shared pointers, so kvy and s3 still point at the changed requests after the loop.
    for (const std::shared_ptr<WdcPutObjectInnerRequest>& request :
         std::vector<std::shared_ptr<WdcPutObjectInnerRequest>>{kvy, s3}) {
        request->setChecksum(wmStr(""));
        request->setChecksum(wmStr("123"));
        request->setChecksum(wmStr(""));  // an empty value leaves the earlier header
        request->setStorageClass(wmStr("IA"));
        request->setMetaInfo(meta);
        request->setForbidOverwrite(true);
        // From here the flag and the header differ. The getter reports false, but the checks below
        // still expect the header written by the earlier true, so passing false does not take a
        // header back.
        request->setForbidOverwrite(false);
        EXPECT_FALSE(request->isForbidOverwrite());
        EXPECT_EQ(request->getMethod(), PUT);
    }
    EXPECT_EQ(wmHeader(kvy, "Content-Type"), "text/plain");
    EXPECT_EQ(wmHeader(kvy, "x-kvy-meta-hash-crc32ecma"), "123");
    EXPECT_EQ(wmHeader(kvy, "x-kvy-storage-class"), "IA");
    EXPECT_EQ(wmHeader(kvy, "x-kvy-forbid-overwrite"), "true");
    EXPECT_NE(wmHeader(kvy, "x-kvy-meta-wirax"), "<none>");
    // S3 says the same in its own words: user metadata and a conditional write.
    EXPECT_EQ(wmHeader(s3, "Content-Type"), "<none>");
    EXPECT_EQ(wmHeader(s3, "x-amz-meta-hash-crc32ecma"), "123");
    EXPECT_EQ(wmHeader(s3, "x-amz-storage-class"), "IA");
    EXPECT_EQ(wmHeader(s3, "If-None-Match"), "*");
    EXPECT_EQ(wmHeader(s3, "x-amz-meta-wirax"), wmHeader(kvy, "x-kvy-meta-wirax"));
    EXPECT_EQ(wmHeader(s3, "x-kvy-forbid-overwrite"), "<none>");
}

TEST(WdcObjectWriteMessagesTest, PartAndAppendRequestsCarryTheirQueryKeys) {
    auto part = std::make_shared<WdcKvyUploadPartRequest>("PUT");
    part->setPartNum(7);
    part->setUploadId(wmStr("u-1"));
    // A second part number must replace the first and not add another key: 7, then 8, leaves "8".
    // The upload id set in between is untouched.
    part->setPartNum(8);
    part->setEncodingType(wmStr("url"));
    EXPECT_EQ(wmQuery(part, "partNumber"), "8");
    EXPECT_EQ(wmQuery(part, "uploadId"), "u-1");
    EXPECT_EQ(wmHeader(part, "encoding-type"), "url");
    auto s3Part = std::make_shared<WdcS3UploadPartRequest>("PUT");
    s3Part->setEncodingType(wmStr("url"));
    s3Part->setUploadId(nullptr);
    EXPECT_EQ(wmHeader(s3Part, "encoding-type"), "<none>");
    EXPECT_EQ(wmQuery(s3Part, "uploadId"), "");

    auto append = std::make_shared<WdcKvyAppendObjectRequest>("POST");
    append->setChecksum(wmStr("9"));
    // No position was set, so the prepared request asks to append at "0", the start of the object.
    append->prepareRequest();
    EXPECT_EQ(append->getMethod(), POST);
    EXPECT_EQ(wmQuery(append, "append"), "");
    EXPECT_EQ(wmQuery(append, "position"), "0");
    EXPECT_EQ(wmHeader(append, "Content-Type"), "text/plain");
    EXPECT_EQ(wmHeader(append, "x-kvy-meta-hash-crc32ecma"), "9");
    append->setPosition(wmStr("42"));
    // Preparing the same request again must not bring the default back: the position moves from
    // "0" to "42".
    append->prepareRequest();
    EXPECT_EQ(wmQuery(append, "position"), "42");
}

TEST(WdcObjectWriteMessagesTest, WriteResponsesReadTheirHeaders) {
    // One header map goes to all three response types, so any difference in what they report comes
    // from the types and not from the input. The quotes around the ETag are part of the header
    // value, and the parsers are expected to strip them.
    WdoHttpResponse::HeaderMap headers{{"ETag", wmStr("\"abc\"")},
                                       {"x-kvy-hash-crc64ecma", wmStr("123456")},
                                       {"x-kvy-next-append-position", wmStr("17")},
                                       {"Content-Length", wmStr("17")}};
    WdcKvyPutObjectResponse kvy;
    kvy.parseXml(headers);
    EXPECT_EQ(*kvy.getEtag(), "abc");
    EXPECT_EQ(*kvy.getChecksumCrc64(), "123456");
    EXPECT_EQ(*kvy.getVersionId(), "");  // empty, not absent
    WdcS3PutObjectResponse s3;
    s3.parseXml(headers);
    EXPECT_EQ(*s3.getEtag(), "abc");
    // Where the kvy response gives an empty version id, the S3 one leaves the pointer null, and
    // the checksum too, since the map carries that only under a kvy name. Code that handles both
    // dialects must test the pointer before it dereferences it.
    EXPECT_FALSE(s3.getVersionId());
    EXPECT_FALSE(s3.getChecksumCrc64());
    WdcKvyAppendObjectResponse append;
    append.parseXml(headers);
    EXPECT_EQ(append.getNextPosition(), 17);
    EXPECT_EQ(append.getSize(), 17);
    WdoHttpResponse::HeaderMap bad{{"x-kvy-next-append-position", wmStr("soon")}};
    WdcKvyAppendObjectResponse unread;
    // A position that is not a number must not throw out of the parser. "soon" leaves the next
    // position at 0.
    unread.parseXml(bad);
    EXPECT_EQ(unread.getNextPosition(), 0);
}

TEST(WdcObjectWriteMessagesTest, MultipartRequestsOfBothDialects) {
    auto kvy = std::make_shared<WdcKvyInitiateMultipartUploadRequest>("POST");
    auto s3 = std::make_shared<WdcS3CreateMultipartUploadRequest>("POST");
    for (const std::shared_ptr<WdcInitiateMultipartUploadInnerRequest>& request :
         std::vector<std::shared_ptr<WdcInitiateMultipartUploadInnerRequest>>{kvy, s3}) {
        // The uploads key is there before any setter or prepare step has run, so construction
        // alone puts it on the request.
        EXPECT_EQ(wmQuery(request, "uploads"), "");
        EXPECT_EQ(request->getMethod(), POST);
        request->setStorageClass(wmStr(""));
        request->setEncodingType(wmStr("url"));
        request->setForbidOverwrite(true);
    }
    // An empty storage class goes out as an empty header in the kvy request and not at all in the
    // S3 one. The kvy link request further down also sends none, so this rule belongs to each
    // request type and not to the dialect.
    EXPECT_EQ(wmHeader(kvy, "x-kvy-storage-class"), "");
    EXPECT_EQ(wmHeader(s3, "x-amz-storage-class"), "<none>");
    EXPECT_EQ(wmHeader(kvy, "encoding-type"), "url");
    EXPECT_EQ(wmHeader(s3, "encoding-type"), "<none>");
    EXPECT_EQ(wmHeader(kvy, "x-kvy-forbid-overwrite"), "true");
    // For S3 only the flag is checked at this step. The conditional header itself is checked on
    // the complete request below.
    EXPECT_TRUE(s3->isForbidOverwrite());

    using PartList = std::vector<std::shared_ptr<WdoObjectPartInfo>>;
    // A null etag leaves the field unset, while "" sets it to an empty string. The complete body
    // must leave out the ETag element in both cases.
    auto part = [](int32_t number, const char* etag) {
        auto info = std::make_shared<WdoObjectPartInfo>();
        info->partNumber = number;
        if (etag != nullptr) info->etag = wmStr(etag);
        return info;
    };
    auto complete = std::make_shared<WdcKvyCompleteMultipartUploadRequest>("POST");
    complete->setUploadId(wmStr("u-2"));
    // The parts are deliberately out of order. The expected body lists 3, 1, 2 just as given, so
    // the request does not sort, and a caller that needs ascending part numbers has to order the
    // list itself.
    complete->setParts(std::make_shared<PartList>(PartList{part(3, "c"), part(1, nullptr), part(2, "")}));
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    // Failure is reported through the context and not by a return value, so the context is
    // asserted before the body is dereferenced.
    complete->prepareRequest(ctx);
    ASSERT_TRUE(ctx->isOk());
    EXPECT_EQ(wmQuery(complete, "uploadId"), "u-2");
    EXPECT_EQ(*complete->getBody(),
              "<CompleteMultipartUpload><Part><PartNumber>3</PartNumber><ETag>c</ETag></Part><Part><PartNumber>1"
              "</PartNumber></Part><Part><PartNumber>2</PartNumber></Part></CompleteMultipartUpload>");
    auto s3Complete = std::make_shared<WdcS3CompleteMultipartUploadRequest>("POST");
    s3Complete->setForbidOverwrite(true);
    EXPECT_EQ(wmHeader(s3Complete, "If-None-Match"), "*");
    // A null entry in the list must be refused as a whole: the context gets code 4120 and no body
    // is left behind, not even one with the valid part 1.
    s3Complete->setParts(std::make_shared<PartList>(PartList{part(1, "a"), nullptr}));
    auto nullCtx = std::make_shared<WdcStoreHandleCtx>();
    s3Complete->prepareRequest(nullCtx);
    EXPECT_EQ(nullCtx->getStatus()->code, 4120);
    // No upload id was ever set on this request, yet its key is present with an empty value.
    EXPECT_EQ(wmQuery(s3Complete, "uploadId"), "");
    EXPECT_TRUE(s3Complete->getBodyBytes().empty());

    auto list = std::make_shared<WdcKvyListPartsRequest>("LIST_PARTS");
    list->setUploadId(wmStr(""));
    // The default of 1000 is visible through the getter but is not written to the query. The
    // marker likewise appears there only once it has been set.
    EXPECT_EQ(list->getMaxParts(), 1000);
    EXPECT_EQ(wmQuery(list, "max-parts"), "<none>");
    EXPECT_EQ(wmQuery(list, "part-number-marker"), "<none>");
    EXPECT_EQ(wmQuery(list, "uploadId"), "");
    list->setPartNumMarker(5);
    EXPECT_EQ(wmQuery(list, "part-number-marker"), "5");
}

TEST(WdcObjectWriteMessagesTest, MultipartAnswersAreReadAndAnUnreadableOneFails) {
    WdcKvyCompleteMultipartUploadResponse kvy;
    // The version id arrives in a header and the etag in the body, so the headers are parsed first
    // and the body parse must not wipe what they gave: "v9" is still expected afterwards.
    WdoHttpResponse::HeaderMap headers{{"x-kvy-version-id", wmStr("v9")}};
    kvy.parseXml(headers);
    // The text starts with a UTF-8 byte order mark and a space before the root element. The parser
    // has to accept both.
    std::string body =
        "\xEF\xBB\xBF <CompleteMultipartUploadResult><Location>/b/k</Location><Bucket>b</Bucket><Key>k</Key>"
        "<ETag>\"abc\"</ETag></CompleteMultipartUploadResult>";
    // The copy is taken before the first parse, so the S3 response reads the original text
    // whatever that parse does to its argument.
    std::string copy = body;
    ASSERT_TRUE(kvy.parseXml(body));
    EXPECT_EQ(*kvy.getEtag(), "abc");
    EXPECT_EQ(*kvy.getVersionId(), "v9");
    EXPECT_EQ(*kvy.getChecksumCrc64(), "");
    EXPECT_EQ(*kvy.getLocation(), "/b/k");
    WdcS3CompleteMultipartUploadResponse s3;
    ASSERT_TRUE(s3.parseXml(copy));
    // The same body reads differently here: the S3 response keeps the quotes around the etag, and
    // its location is an empty string, not null, although the body names one.
    EXPECT_EQ(*s3.getEtag(), "\"abc\"");
    EXPECT_EQ(*s3.getLocation(), "");
    // A 200 answer that holds an error document is a failed complete.
    std::string error = "<Error><Code>InternalError</Code></Error>";
    WdcS3CompleteMultipartUploadResponse failed;
    EXPECT_FALSE(failed.parseXml(error));
    // A failed parse shows twice, as a false return and as code 3005 in the response's own status.
    // The listing cases below check both.
    EXPECT_EQ(failed.getStatus()->code, 3005);

    // For next and max, -1 means the page gave no usable value. The number of parts is compared
    // only when the response holds a list, so a failing row may leave the list null or empty.
    struct ListCase {
        const char* body;
        bool parsed;
        size_t parts;
        int32_t next;
        int32_t max;
        bool truncated;
    };
    // In the first row "1" counts as true, and the part that has only a size is still counted,
    // giving two parts. In the second row "yes" simply reads as not truncated. The last row fails
    // but still reports truncated, so the status has to be checked before the flag is used.
    const std::vector<ListCase> cases = {
        {"<ListPartsResult><MaxParts>500</MaxParts><NextPartNumberMarker>2</NextPartNumberMarker>"
         "<IsTruncated>1</IsTruncated><Part><PartNumber>1</PartNumber><ETag>\"e\"</ETag><Size>7</Size></Part>"
         "<Part><Size>4</Size></Part></ListPartsResult>",
         true, 2, 2, 500, true},
        {"<ListPartsResult><MaxParts>9</MaxParts><IsTruncated>yes</IsTruncated></ListPartsResult>", true, 0, -1, 9,
         false},
        // Numbers that are no numbers, and bodies that are no part listing, fail the page.
        {"<ListPartsResult><MaxParts>abc</MaxParts></ListPartsResult>", false, 0, -1, -1, false},
        {"<ListPartsResult><NextPartNumberMarker>2x</NextPartNumberMarker></ListPartsResult>", false, 0, -1, -1, false},
        {"<ListPartsResult><Part><PartNumber>1</PartNumber><Size>x</Size></Part></ListPartsResult>", false, 0, -1, -1,
         false},
        {"", false, 0, -1, -1, false},
        {"<R><MaxParts>500</MaxParts></R>", false, 0, -1, -1, false},
        {"not xml", false, 0, -1, -1, false},
        // Truncated without a marker: paging could not go on.
        {"<ListPartsResult><IsTruncated>true</IsTruncated></ListPartsResult>", false, 0, -1, -1, true},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.body);
        WdcKvyListPartsResponse response;
        std::string text = c.body;
        EXPECT_EQ(response.parseXml(text), c.parsed);
        EXPECT_EQ(response.getStatus()->code, c.parsed ? 0 : 3005);
        EXPECT_EQ(response.getNextPartNumberMarker(), c.next);
        EXPECT_EQ(response.getMaxParts(), c.max);
        EXPECT_EQ(response.isTruncated(), c.truncated);
        if (response.getPartList()) {
            EXPECT_EQ(response.getPartList()->size(), c.parts);
        }
    }
    WdcKvyListPartsResponse parts;
    std::string text = cases[0].body;
    parts.parseXml(text);
    const auto& list = *parts.getPartList();
    EXPECT_EQ(list[0]->partNumber, 1);
    EXPECT_EQ(*list[0]->etag, "e");
    EXPECT_EQ(list[0]->size, 7);
    // Fields missing from a part don't fail the page. The second part has only a size of 4, so its
    // number stays 0 and its etag stays null, which a reader must test before dereferencing.
    EXPECT_EQ(list[1]->partNumber, 0);
    EXPECT_FALSE(list[1]->etag);
    EXPECT_EQ(list[1]->size, 4);
}

TEST(WdcObjectWriteMessagesTest, MultiDeleteAndBatchCopyBodiesAndAnswers) {
    auto kvy = std::make_shared<WdcKvyDeleteMultipleObjectsRequest>("DELETE_OBJS");
    auto s3 = std::make_shared<WdcS3DeleteObjectsRequest>("DELETE_OBJS");
    // The three objects cover a plain key, a key with a version and an empty key. The empty one
    // must stay in the body as an empty Object element and not be dropped, and no VersionId is
    // written for "a" although versions are to be deleted.
    auto objects = std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>(
        std::vector<std::shared_ptr<WdoObjectSummary>>{wmSummary("a"), wmSummary("b", "v2"), wmSummary("")});
    for (const std::shared_ptr<WdcDeleteMultipleObjectsInnerRequest>& request :
         std::vector<std::shared_ptr<WdcDeleteMultipleObjectsInnerRequest>>{kvy, s3}) {
        request->setObjects(objects);
        request->setDeleteVersions(true);
        request->setEncodingType(wmStr("url"));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        request->prepareRequest(ctx);
        ASSERT_TRUE(ctx->isOk());
        EXPECT_EQ(*request->getBody(),
                  "<Delete><Quiet>true</Quiet><Object><Key>a</Key></Object><Object><Key>b</Key><VersionId>v2"
                  "</VersionId></Object><Object/></Delete>");
        EXPECT_EQ(wmHeader(request, "Content-MD5").size(), 24u);
        EXPECT_EQ(wmQuery(request, "delete"), "");
        EXPECT_EQ(request->getMethod(), POST);
    }
    EXPECT_EQ(wmHeader(kvy, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(wmHeader(s3, "Content-Type"), "<none>");
    EXPECT_EQ(wmHeader(kvy, "encoding-type"), "url");
    EXPECT_EQ(wmHeader(s3, "encoding-type"), "<none>");
    EXPECT_TRUE(kvy->isUrlEncoded());

    std::string answer =
        "<DeleteResult><Deleted><Key>a%20b</Key></Deleted><Deleted><Key>c</Key><DeleteMarker>true</DeleteMarker>"
        "<DeleteMarkerVersionId>m1</DeleteMarkerVersionId></Deleted><Deleted><Key>d</Key></Deleted>"
        "<Error><Key>e%2Ff</Key><Code>AccessDenied</Code><Message>no</Message></Error></DeleteResult>";
    WdcKvyDeleteMultipleObjectsResponse response;
    // With true as the second argument the keys are expected decoded: "a%20b" becomes "a b" and
    // "e%2Ff" becomes "e/f". The parse succeeds even though one object was refused, so a caller
    // learns of partial failures only from the error list.
    ASSERT_TRUE(response.parseXml(answer, true));
    ASSERT_EQ(response.getDeleteResults()->size(), 3u);
    EXPECT_EQ(*(*response.getDeleteResults())[0]->key, "a b");
    EXPECT_TRUE((*response.getDeleteResults())[1]->deleteMarker);
    EXPECT_EQ(*(*response.getDeleteResults())[1]->deleteMarkerVersionId, "m1");
    ASSERT_EQ(response.getDeleteErrors()->size(), 1u);
    EXPECT_EQ(*(*response.getDeleteErrors())[0]->key, "e/f");
    EXPECT_EQ(*(*response.getDeleteErrors())[0]->errorCode, "AccessDenied");

    auto copy = std::make_shared<WdcKvyBatchCopyRequest>();
    copy->prepareRequest();
    // A copy request without any objects still gets a well-formed body, a lone empty root element,
    // and not a null one.
    EXPECT_EQ(*copy->getBody(), "<Copy/>");
    EXPECT_EQ(wmQuery(copy, "copy"), "");
    EXPECT_EQ(wmHeader(copy, "Content-Type"), "application/x-www-form-urlencoded");
    std::string copied =
        "<R><Success><Object><SourceKey>a</SourceKey><TargetKey>b</TargetKey><ETag>\"e1\"</ETag></Object>"
        "<Object><SourceKey>c</SourceKey><TargetKey>d</TargetKey><ETag>e2</ETag></Object></Success></R>";
    WdcKvyBatchCopyResponse result;
    // The success list is null until an answer has been parsed. After the parse below the failed
    // list exists too, although the answer has no Failed element, and it is empty.
    EXPECT_FALSE(result.getCopySuccessResult());
    ASSERT_TRUE(result.parseXml(copied));
    ASSERT_EQ(result.getCopySuccessResult()->size(), 2u);
    EXPECT_EQ(*(*result.getCopySuccessResult())[0]->etag, "e1");
    EXPECT_TRUE(result.getCopyFailedResult()->empty());
    std::string failedText =
        "<R><Failed><Object><SourceKey>a</SourceKey><TargetKey>b</TargetKey><ErrorStatus>E1</ErrorStatus>"
        "</Object></Failed></R>";
    WdcKvyBatchCopyResponse failed;
    // An answer made up of failures still parses as true, so success of the parse says nothing
    // about the copies. A failed entry has an error status and a null etag.
    ASSERT_TRUE(failed.parseXml(failedText));
    EXPECT_FALSE((*failed.getCopyFailedResult())[0]->etag);
    EXPECT_EQ(*(*failed.getCopyFailedResult())[0]->errorStatus, "E1");
}

TEST(WdcObjectWriteMessagesTest, UploadListingRequestsAndAnswers) {
    auto kvy = std::make_shared<WdcKvyListMultipartUploadsRequest>("LIST");
    kvy->setPrefix(wmStr("a/"));
    kvy->setPrefix(wmStr(""));
    kvy->setKeyMarker(nullptr);
    kvy->setMaxUploads(-1);
    kvy->setEncodingType(wmStr("url"));
    EXPECT_EQ(wmQuery(kvy, "uploads"), "");
    EXPECT_EQ(wmQuery(kvy, "prefix"), "a/");  // an empty value leaves the earlier key
    // The getter follows the last call while the query keeps the earlier "a/", so after an empty
    // value the two disagree, and the getter does not tell what will be sent.
    EXPECT_EQ(*kvy->getPrefix(), "");
    EXPECT_EQ(wmQuery(kvy, "key-marker"), "<none>");
    EXPECT_EQ(wmQuery(kvy, "max-uploads"), "-1");
    EXPECT_EQ(wmHeader(kvy, "encoding-type"), "url");
    EXPECT_EQ(wmQuery(kvy, "encoding-type"), "<none>");
    auto s3 = std::make_shared<WdcS3ListMultipartUploadsRequest>("LIST");
    s3->setEncodingType(wmStr("url"));
    EXPECT_EQ(wmHeader(s3, "encoding-type"), "<none>");

    // Here a maximum that could not be read is 0, not the -1 of the part listing.
    struct Case {
        const char* body;
        bool parsed;
        int64_t maxUploads;
        bool truncated;
    };
    // Each row is wrapped in the proper root element, so a row that fails does so for its content
    // and not for an unknown document.
    const char* open = "<ListMultipartUploadsResult>";
    const char* close = "</ListMultipartUploadsResult>";
    // "12abc" shows that the whole text must be a number, because leading digits are not enough.
    // "False" with a capital is accepted, but "yes" fails the page, whereas the part listing above
    // reads it as false.
    for (const Case& c : std::vector<Case>{{"<MaxUploads>12</MaxUploads>", true, 12, false},
                                           {"<IsTruncated>False</IsTruncated>", true, 0, false},
                                           // No number, or a flag neither true nor false: no page.
                                           {"<MaxUploads>12abc</MaxUploads>", false, 0, false},
                                           {"<MaxUploads>abc</MaxUploads>", false, 0, false},
                                           {"<IsTruncated>yes</IsTruncated>", false, 0, false},
                                           // Truncated without a next key marker: no way on.
                                           {"<IsTruncated>true</IsTruncated>", false, 0, true}}) {
        SCOPED_TRACE(c.body);
        WdcKvyListMultipartUploadsResponse response;
        std::string text = std::string(open) + c.body + close;
        EXPECT_EQ(response.parseXml(text), c.parsed);
        EXPECT_EQ(response.getStatus()->code, c.parsed ? 0 : 3005);
        EXPECT_EQ(response.getMaxUploads(), c.maxUploads);
        EXPECT_EQ(response.isTruncated(), c.truncated);
        // The upload list exists even after a failed parse, so an empty list alone doesn't mean
        // that there are no uploads. The status tells the two apart.
        EXPECT_TRUE(response.getUploadList());
    }
    // No decoding flag is passed with this answer, unlike the delete answer; the page itself names
    // its encoding as url. Prefix, next marker, keys and common prefixes are all expected decoded,
    // with "+" read as a space: "p%2Fa+b" becomes "p/a b".
    std::string page =
        "<ListMultipartUploadsResult><Bucket>b</Bucket><Prefix>p%2F</Prefix><EncodingType>url</EncodingType>"
        "<NextKeyMarker>p%2Fz</NextKeyMarker><IsTruncated>true</IsTruncated>"
        "<Upload><Key>p%2Fa+b</Key><UploadId>\"abc\"</UploadId><Initiated>2026</Initiated></Upload>"
        "<Upload><UploadId>\"\"</UploadId><StorageClass>IA</StorageClass></Upload>"
        "<CommonPrefixes><Prefix>p%2Fd%2F</Prefix></CommonPrefixes><CommonPrefixes/></ListMultipartUploadsResult>";
    WdcKvyListMultipartUploadsResponse response;
    ASSERT_TRUE(response.parseXml(page));
    EXPECT_EQ(*response.getPrefix(), "p/");
    EXPECT_EQ(*response.getNextKeyMarker(), "p/z");
    ASSERT_EQ(response.getUploadList()->size(), 2u);
    EXPECT_EQ(*(*response.getUploadList())[0]->getKey(), "p/a b");
    EXPECT_EQ(*(*response.getUploadList())[0]->getUploadId(), "abc");
    EXPECT_FALSE((*response.getUploadList())[1]->getKey());
    // Quotes are stripped only when something stands between them: "abc" in quotes loses them,
    // while a value of just two quotes stays as it is.
    EXPECT_EQ(*(*response.getUploadList())[1]->getUploadId(), "\"\"");
    // The page has two CommonPrefixes elements, but the empty one adds no entry. An upload without
    // a key, in contrast, is kept with a null key.
    ASSERT_EQ(response.getCommonPrefix()->size(), 1u);
    EXPECT_EQ(*(*response.getCommonPrefix())[0], "p/d/");
}

TEST(WdcObjectWriteMessagesTest, LinkRequestsEncodeTargetsAndAnswersDecodeThem) {
    auto link = std::make_shared<WdcKvyPutSymlinkRequest>("PUT");
    // The target is encoded as one value, so the slash is escaped as well: "dir/a b.txt" becomes
    // "dir%2Fa%20b.txt". The second request below shows which characters pass unchanged: letters,
    // "~", "-", "_" and ".".
    link->setTarget(wmStr("dir/a b.txt"));
    link->setStorageClass(wmStr(""));
    link->setMetaInfo(nullptr);
    link->prepareRequest();
    EXPECT_EQ(wmQuery(link, "symlink"), "");
    EXPECT_EQ(wmHeader(link, "x-kvy-symlink-target"), "dir%2Fa%20b.txt");
    EXPECT_EQ(wmHeader(link, "x-kvy-storage-class"), "<none>");
    EXPECT_EQ(wmHeader(link, "x-kvy-forbid-overwrite"), "<none>");
    EXPECT_EQ(wmHeader(link, "x-kvy-meta-wirax"), "<none>");
    auto plain = std::make_shared<WdcKvyPutSymlinkRequest>("PUT");
    plain->setTarget(wmStr("a~b-c_d.e"));
    plain->setForbidOverwrite(true);
    plain->prepareRequest();
    EXPECT_EQ(wmHeader(plain, "x-kvy-symlink-target"), "a~b-c_d.e");
    EXPECT_EQ(wmHeader(plain, "x-kvy-forbid-overwrite"), "true");

    auto get = std::make_shared<WdcKvyGetSymlinkRequest>("GET");
    get->setVersionId(wmStr(""));
    // An empty version id is left off the query altogether, unlike an empty upload id, which keeps
    // its key.
    EXPECT_EQ(wmQuery(get, "versionId"), "<none>");
    EXPECT_EQ(wmQuery(get, "symlink"), "");

    struct Case {
        const char* header;
        const char* target;
    };
    // Null and empty mean different things here. A header that breaks off inside an escape,
    // "dir%2", gives a null target, while a missing header gives an empty one. The comparison
    // below turns null into "<absent>" to keep them apart.
    for (const Case& c : std::vector<Case>{{"dir%2Fa+b", "dir/a b"}, {"dir%2", "<absent>"}, {nullptr, ""}}) {
        WdoHttpResponse::HeaderMap headers;
        if (c.header != nullptr) headers["x-kvy-symlink-target"] = wmStr(c.header);
        WdcKvyGetSymlinkResponse response;
        response.parseXml(headers);
        EXPECT_EQ(response.getTarget() ? *response.getTarget() : std::string("<absent>"), c.target);
        EXPECT_EQ(response.getModifyTime(), 0);
    }

    auto prefix = std::make_shared<WdcKvyPrefixLinkRequest>("PUT");
    prefix->setSrcBucket(wmStr("b1"));
    prefix->setDstBucket(wmStr("b2"));
    prefix->setSrcObject(wmStr("src/dir/"));
    prefix->prepareRequest();
    // Preparing changes the request: the source bucket was set to "b1" but now reads "b2", the
    // destination. Code that still needs the source bucket afterwards has to keep its own copy.
    EXPECT_EQ(*prefix->getSrcBucket(), "b2");
    EXPECT_EQ(wmHeader(prefix, "x-kvy-symlink-target"), "src%2Fdir%2F");
}

namespace {
// A client whose send throws, as a transport bug or an allocation failure would.
class ThrowingClient : public WdoHttpClient {
public:
    fluxcoro::coro::Lazy<void> doAsyncSendRequest(std::shared_ptr<WdoHttpRequest>,
                                                  std::shared_ptr<WdoHttpResponse>) override {
        // The co_return below is never reached, but it makes this function a coroutine. The
        // exception is therefore raised inside the coroutine body and not by the plain call.
        // Without it this class would do the same as EagerThrowingClient.
        throw std::runtime_error("transport exploded");
        co_return;
    }
};
}  // namespace

namespace {
// A client that throws before it gives a coroutine back, and one that throws no exception
// object of the standard kind.
class EagerThrowingClient : public WdoHttpClient {
public:
    fluxcoro::coro::Lazy<void> doAsyncSendRequest(std::shared_ptr<WdoHttpRequest>,
                                                  std::shared_ptr<WdoHttpResponse>) override {
        // With no co_return this is an ordinary function, so the exception leaves the call itself.
        // A guard that covered only the await, and not the call that produces the coroutine, would
        // miss it.
        throw std::runtime_error("no coroutine made");
    }
};
class OddThrowingClient : public WdoHttpClient {
public:
    fluxcoro::coro::Lazy<void> doAsyncSendRequest(std::shared_ptr<WdoHttpRequest>,
                                                  std::shared_ptr<WdoHttpResponse>) override {
        // An int is not a std::exception, so only a catch-all handler stops it and there is no
        // text to quote. That is why the expected message for this client ends without a detail.
        throw 7;
        co_return;
    }
};

// An object call whose repository hands out the given client for every request.
struct ExchangeProbe : WdcObjectHttpBaseCall {
    // Both functions registered below ignore their arguments, and the create function holds the
    // client by value, so the same client is handed out whatever the options are and stays alive
    // with the repository. The using declaration lets the test call the exchange directly.
    explicit ExchangeProbe(std::shared_ptr<WdoHttpClient> client)
        : WdcObjectHttpBaseCall(std::make_shared<WdcObjectHttpOptions>()) {
        auto repository = std::make_shared<WdoHttpClientRepository>();
        repository->registerIdentityFunc("WdcObjectHttpClient", [](auto, auto) { return std::string("probe"); });
        repository->registerCreateFunc("WdcObjectHttpClient", [client](auto, auto) { return client; });
        httpClientService = std::make_shared<WdoHttpClientService>(repository);
    }
    using WdcObjectHttpBaseCall::lazyRunExchange;
};
}  // namespace

TEST(WdcObjectWriteMessagesTest, AnExceptionFromAnAwaitedSendBecomesAFailedStatus) {
    const struct Case {
        std::shared_ptr<WdoHttpClient> client;
        const char* message;
    } cases[] = {
        {std::make_shared<ThrowingClient>(), "the send failed with an exception: transport exploded"},
        {std::make_shared<EagerThrowingClient>(), "the send failed with an exception: no coroutine made"},
        {std::make_shared<OddThrowingClient>(), "the send failed with an exception"},
    };
    for (const auto& c : cases) {
        auto request = std::make_shared<WdcKvyPutObjectRequest>("PUT");
        auto response = std::make_shared<WdcKvyPutObjectResponse>();
        // The guarded send must not let the exception out of the await. Its outcome is read from
        // the status of the response, which is why nothing is caught here.
        fluxcoro::coro::syncAwait(WdcInnerCallSteps::asyncSendGuarded(c.client, request, response));
        EXPECT_EQ(response->getStatus()->code, WdoCode::HttpFailure);
        const std::string guarded = *response->getStatus()->message;
        // A search that may match only at position 0 is a starts-with test, so the message may go
        // on after the expected text.
        EXPECT_EQ(guarded.rfind(c.message, 0), 0u) << guarded;
        // No answer came, so no request id: no empty field for one.
        EXPECT_EQ(guarded.find("[RequestId]"), std::string::npos) << guarded;

        // The exchange of an object call, in both its forms, ends the same way: not
        // succeeded, the failed status on the context.
        for (bool described : {false, true}) {
            // Each form gets a new probe, context and response, so a failed status left by the
            // first form can't satisfy the checks on the second.
            ExchangeProbe probe(c.client);
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            auto exchanged = std::make_shared<WdcKvyPutObjectResponse>();
            CommonTimer timer;
            // Counts the runs of the prepare callback. The form that takes a plain 1 has no
            // callback and stays at 0. The other must call it exactly once, even though the send
            // then fails, and the callback returns that same 1.
            int prepared = 0;
            const auto what = [] { return std::string("PutObject k"); };
            const bool ok =
                described
                    ? fluxcoro::coro::syncAwait(probe.lazyRunExchange(ctx, request, exchanged, what, 1, timer))
                    : fluxcoro::coro::syncAwait(probe.lazyRunExchange(
                          ctx, request, exchanged,
                          WdcObjectHttpBaseCall::Exchange{.what = what, .prepare = [&prepared] { return ++prepared; }},
                          timer));
            EXPECT_FALSE(ok) << c.message;
            EXPECT_EQ(prepared, described ? 0 : 1);
            EXPECT_EQ(ctx->getStatus()->code, WdoCode::HttpFailure) << c.message;
            ASSERT_TRUE(ctx->getStatus()->message);
            // This is a full comparison, not a prefix test: the exchange has to pass on the
            // message of the guarded send unchanged, without adding the "PutObject k" description.
            EXPECT_EQ(*ctx->getStatus()->message, guarded);
        }
    }
}
