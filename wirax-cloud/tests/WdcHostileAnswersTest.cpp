// Every reader of the object store's XML answers against bodies a broken or hostile peer may
// send: nothing, blanks, an HTML page, another document, a cut-off document, and a document
// nested 100,000 elements deep (which must be refused, not parsed into a stack overflow).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/response/WdcDeleteMultipleObjectsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyBatchCopyResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyCompleteMultipartUploadResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetArchiveDirectReadResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetBucketInfoResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetObjectTaggingResponse.h"
#include "wirax-cloud/core/object/response/WdcListMultipartUploadsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectVersionsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListPartsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcS3CompleteMultipartUploadResponse.h"
#include "wirax-cloud/core/object/response/WdcS3CopyObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcUploadPartCopyInnerResponse.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleResponse.h"

namespace {

// Reads one body; true when the reader took it as a good answer.
using HaRead = std::function<bool(std::string&)>;

// One row of the reader table. The name labels failures and is also the key by which the last test
// finds a reader, so it must stay unique and match the names used there.
struct HaReader {
    const char* name;
    const char* root;  // the root element of the reader's own answer
    // When false, the sweep leaves out the bodies marked resultReadersOnly for this reader.
    bool resultOnly;   // only a document with that root is an answer
    HaRead read;
};

// A reader of one response type: good when its parse does not say false and the status
// stays OK.
template <class Response, class Parse>
HaRead haRead(Parse parse) {
    // Each call builds a new response, so nothing read from one body can colour the verdict on the
    // next. The parse function is captured by copy because the returned lambda outlives this call.
    return [parse](std::string& body) {
        Response response;
        bool said = true;
        // Decided at compile time, since a void result cannot be assigned to a bool. For such
        // parsers `said` stays true and the status alone decides.
        if constexpr (std::is_void_v<decltype(parse(response, body))>) {
            parse(response, body);
        } else {
            said = parse(response, body);
        }
        // Both must agree: a parser may return true and yet leave an error in the status, or the
        // other way round.
        return said && response.getStatus()->code == 0;
    };
}

// The table shared by the sweep over all readers and by the lookup by name. It is built on the
// first call and lives until the program ends, so pointers to its rows stay valid.
const std::vector<HaReader>& haReaders() {
    // Generic, so that one lambda serves many response types. Its return type follows that of
    // parseXml, void included, and haRead sorts out the difference.
    auto parse = [](auto& r, std::string& body) { return r.parseXml(body); };
    static const std::vector<HaReader> readers = {
        {"ListObjects", "ListBucketResult", true, haRead<WdcListObjectsInnerResponse>(parse)},
        {"ListObjects versions", "ListVersionsResult", true,
         haRead<WdcListObjectsInnerResponse>([](auto& r, std::string& body) { return r.parseVersionsXml(body); })},
        {"ListObjectsV2", "ListBucketResult", true, haRead<WdcListObjectsV2InnerResponse>(parse)},
        {"ListObjectVersions", "ListVersionsResult", true, haRead<WdcListObjectVersionsInnerResponse>(parse)},
        {"ListParts", "ListPartsResult", true, haRead<WdcListPartsInnerResponse>(parse)},
        {"ListMultipartUploads", "ListMultipartUploadsResult", true,
         haRead<WdcListMultipartUploadsInnerResponse>(parse)},
        // A quiet multi-delete answers with its failures only: a body without any must
        // still be a DeleteResult, or every failure would go unreported.
        {"DeleteMultipleObjects", "DeleteResult", true,
         haRead<WdcDeleteMultipleObjectsInnerResponse>(
             [](auto& r, std::string& body) { return r.parseXml(body, true); })},
        {"CompleteMultipartUpload Kvy", "CompleteMultipartUploadResult", true,
         haRead<WdcKvyCompleteMultipartUploadResponse>(parse)},
        {"CompleteMultipartUpload S3", "CompleteMultipartUploadResult", true,
         haRead<WdcS3CompleteMultipartUploadResponse>(parse)},
        {"InitiateMultipartUpload", "InitiateMultipartUploadResult", false,
         haRead<WdcInitiateMultipartUploadInnerResponse>(parse)},
        {"BatchCopy", "BatchCopyResult", false, haRead<WdcKvyBatchCopyResponse>(parse)},
        // A success that is no tag set would read as "no tags": a put-back would drop them.
        {"GetObjectTagging", "Tagging", true, haRead<WdcKvyGetObjectTaggingResponse>(parse)},
        {"GetArchiveDirectRead", "ArchiveDirectReadConfiguration", false,
         haRead<WdcKvyGetArchiveDirectReadResponse>(parse)},
        {"GetBucketInfo", "BucketInfo", false, haRead<WdcKvyGetBucketInfoResponse>(parse)},
        {"UploadPartCopy", "CopyPartResult", false, haRead<WdcUploadPartCopyInnerResponse>(parse)},
        {"CopyObject", "CopyObjectResult", false, haRead<WdcS3CopyObjectResponse>([](auto& r, std::string& body) {
             r.setBody(std::make_shared<std::string>(body));
             WdoHttpResponse::HeaderMap headers;
             r.parseXml(headers);
         })},
        // The credential service's answer: good when its request id was read.
        {"AssumeRole", "AssumeRoleResponse", false,
         [](std::string& body) {
             WdoAuthStsAssumeRoleResponse r;
             r.parseXml(body);
             return r.getRequestId() != nullptr;
         }},
    };
    return readers;
}

// <root><RequestId>r</RequestId>{inner}</root>: the reader's own document around `inner`.
std::string haDocument(const std::string& root, const std::string& inner) {
    // For root "Tagging" and an empty inner text this gives
    // <Tagging><RequestId>r</RequestId></Tagging>. The request id has to be there: the AssumeRole
    // row takes it as the sign of a good answer.
    return "<" + root + "><RequestId>r</RequestId>" + inner + "</" + root + ">";
}

// Opens `depth` elements and closes them all again: depth 2 gives <a><a></a></a>. The text is
// well-formed, so a reader that refuses it does so for its depth and not for a syntax error.
std::string haNested(size_t depth) {
    std::string text;
    // Seven bytes a level, three for the opening tag and four for the closing one: 700,000 bytes
    // at depth 100,000, allocated once.
    text.reserve(depth * 7);
    for (size_t i = 0; i < depth; ++i) text += "<a>";
    for (size_t i = 0; i < depth; ++i) text += "</a>";
    return text;
}

}  // namespace

// Runs the readers against the bodies, pair by pair. The reader's own minimal document is the
// control: without it, a reader that refused everything would pass.
TEST(WdcHostileAnswersTest, EveryReaderRefusesBodiesThatAreNoAnswerOfItsOwn) {
    struct Body {
        const char* name;
        // Gets the reader's root because some bodies are built around it; the others ignore the
        // argument.
        std::function<std::string(const std::string& root)> make;
        bool good;               // the reader's own (minimal) document
        bool resultReadersOnly;  // only readers that need a result document refuse it
    };
    // Built once and captured by reference in the last body below, so it must outlive the list.
    const std::string deep = haNested(100000);
    const std::vector<Body> bodies = {
        {"own document", [](const std::string& root) { return haDocument(root, ""); }, true, false},
        {"empty", [](const std::string&) { return std::string(); }, false, true},
        {"blank", [](const std::string&) { return std::string(" \r\n\t "); }, false, true},
        {"HTML page",
         [](const std::string&) {
             return std::string("<html><head><title>502 Bad Gateway</title></head><body><h1>502</h1></body></html>");
         },
         false, true},
        {"another document",
         [](const std::string&) { return std::string("<Result><IsTruncated>false</IsTruncated></Result>"); }, false,
         true},
        {"cut off",
         [](const std::string& root) {
             // Twelve characters always break the closing root tag. The shortest, </Tagging>, has
             // ten, so the cut also takes the last two of </Bucket>; from the longer
             // </CopyObjectResult> it leaves "</CopyO". The root is never closed, and even lenient
             // readers must refuse that.
             const std::string whole = haDocument(root, "<Bucket>b</Bucket>");
             return whole.substr(0, whole.size() - 12);
         },
         false, false},
        {"nested 100000 deep", [&deep](const std::string& root) { return haDocument(root, deep); }, false, false},
    };
    for (const HaReader& reader : haReaders()) {
        for (const Body& body : bodies) {
            // Readers without the resultOnly mark may accept an empty or foreign body, so nothing
            // is asserted there. BatchCopy, for one, meets just its own document, the cut-off one
            // and the deeply nested one.
            if (body.resultReadersOnly && !reader.resultOnly) continue;
            // Adds the reader and body names to a failure message, which would otherwise show no
            // more than true against false.
            SCOPED_TRACE(std::string(reader.name) + ", " + body.name);
            // The readers take a non-const string, so each pair gets a text of its own that a
            // parser may change.
            std::string text = body.make(reader.root);
            EXPECT_EQ(reader.read(text), body.good);
        }
    }
}

TEST(WdcHostileAnswersTest, AnErrorDocumentNestedTooDeepGivesNoCode) {
    const std::string deep = haNested(100000);
    // The same error without the nesting yields its code, so the empty result that follows is due
    // to the depth.
    EXPECT_EQ(WdcObjectHttpResponse::parseErrorCode("<Error><Code>NoSuchKey</Code></Error>"), "NoSuchKey");
    // The code stands before the nested part and is still not reported: a document refused for its
    // depth yields nothing, not even what precedes the deep elements.
    EXPECT_EQ(WdcObjectHttpResponse::parseErrorCode("<Error><Code>NoSuchKey</Code>" + deep + "</Error>"), "");
    // A failed answer reads its error document when its status is completed.
    WdcObjectHttpResponse response;
    // Body and header are in place before the status is set, so both can be found when it is
    // completed.
    response.setBody(std::make_shared<std::string>("<Error><Code>NoSuchKey</Code>" + deep + "</Error>"));
    response.setHeader("x-kvy-ec", std::make_shared<std::string>("0002-00000001"));
    response.setStatus(6404, std::make_shared<std::string>("Not Found"));
    // getStatus() hands out a pointer to a more general type, while errorCode is read through
    // WdcObjectStatus. The cast gives null for any other status type, hence the assertion before
    // the first use.
    auto status = std::dynamic_pointer_cast<WdcObjectStatus>(response.getStatus());
    ASSERT_TRUE(status);
    // The unreadable document must not disturb the code given to setStatus.
    EXPECT_EQ(status->code, 6404);
    // With no code to be had from the body, the value is that of the x-kvy-ec header; "NoSuchKey"
    // must not show through.
    EXPECT_EQ(*status->errorCode, "0002-00000001");
}

// Each body is well-formed and has the root its reader expects, but holds a field or entry that
// cannot be taken at face value. The whole page must fail: an unreadable IsTruncated taken as
// false, for example, would end a listing early and pass it off as complete.
TEST(WdcHostileAnswersTest, NumbersFlagsAndEntriesThatCannotBeReadFailThePage) {
    struct Case {
        const char* reader;
        const char* body;
    };
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit number can hold. Number
    // fields must be plain digits throughout, so "12abc", "1e3", an empty text and a minus sign
    // all fail. Flags such as "yes", "0" or an empty text are refused too. An entry without a Key
    // fails its page, and so does a repeated IsTruncated, even when both say true.
    const std::vector<Case> cases = {
        {"ListObjectsV2", "<ListBucketResult><Contents><Key>a</Key><Size>12abc</Size></Contents></ListBucketResult>"},
        {"ListObjectsV2", "<ListBucketResult><Contents><Key>a</Key><Size>1e3</Size></Contents></ListBucketResult>"},
        {"ListObjectsV2",
         "<ListBucketResult><Contents><Key>a</Key><Size>18446744073709551616</Size></Contents></ListBucketResult>"},
        {"ListObjectsV2", "<ListBucketResult><Contents><Key>a</Key><Size></Size></Contents></ListBucketResult>"},
        {"ListObjectsV2", "<ListBucketResult><Contents><Key>a</Key><Size>-1</Size></Contents></ListBucketResult>"},
        {"ListObjectsV2", "<ListBucketResult><MaxKeys>1000x</MaxKeys></ListBucketResult>"},
        {"ListObjectsV2", "<ListBucketResult><KeyCount>two</KeyCount></ListBucketResult>"},
        {"ListObjectsV2", "<ListBucketResult><IsTruncated>yes</IsTruncated></ListBucketResult>"},
        {"ListObjectsV2", "<ListBucketResult><IsTruncated></IsTruncated></ListBucketResult>"},
        {"ListObjectVersions",
         "<ListVersionsResult><Version><Key>a</Key><Size>-1</Size></Version></ListVersionsResult>"},
        {"ListObjectVersions",
         "<ListVersionsResult><DeleteMarker><Key>a</Key><Size>x</Size></DeleteMarker></ListVersionsResult>"},
        {"ListObjectVersions", "<ListVersionsResult><IsTruncated>0</IsTruncated></ListVersionsResult>"},
        {"ListObjects", "<ListBucketResult><Contents><Key>a</Key><Size>-1</Size></Contents></ListBucketResult>"},
        {"ListObjects", "<ListBucketResult><Contents><Size>1</Size></Contents></ListBucketResult>"},
        {"ListObjects", "<ListBucketResult><Contents/></ListBucketResult>"},
        {"ListObjects",
         "<ListBucketResult><IsTruncated>false</IsTruncated><IsTruncated>true</IsTruncated></ListBucketResult>"},
        {"ListObjects",
         "<ListBucketResult><IsTruncated>true</IsTruncated><NextMarker>b</NextMarker><IsTruncated>true</IsTruncated>"
         "</ListBucketResult>"},
        {"ListObjects versions",
         "<ListVersionsResult><Version><Key>a</Key><Size>-5</Size></Version></ListVersionsResult>"},
        {"ListParts", "<ListPartsResult><Part><PartNumber>x</PartNumber></Part></ListPartsResult>"},
        {"ListParts", "<ListPartsResult><Part><PartNumber>1</PartNumber><Size>-9</Size></Part></ListPartsResult>"},
        {"ListParts",
         "<ListPartsResult><Part><PartNumber>1</PartNumber><Size>18446744073709551616</Size></Part></ListPartsResult>"},
        {"ListParts", "<ListPartsResult><MaxParts>abc</MaxParts></ListPartsResult>"},
        {"ListMultipartUploads",
         "<ListMultipartUploadsResult><MaxUploads>1e3</MaxUploads></ListMultipartUploadsResult>"},
        {"ListMultipartUploads",
         "<ListMultipartUploadsResult><IsTruncated>maybe</IsTruncated></ListMultipartUploadsResult>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + ": " + c.body);
        const HaReader* reader = nullptr;
        // Looks the row up by exact name; "ListObjects" and "ListObjects versions" are different
        // readers of the same response type.
        for (const HaReader& r : haReaders()) {
            if (std::string(r.name) == c.reader) reader = &r;
        }
        // A name missing from the table stops the test here, before the null pointer is used
        // below.
        ASSERT_NE(reader, nullptr);
        // A copy that can be modified, as the reader does not accept the constant text of the
        // case.
        std::string text = c.body;
        // False covers both ways of failing, a parse that returns false and a status that is not
        // OK; which of the two a reader uses is not checked.
        EXPECT_FALSE(reader->read(text));
    }
}
