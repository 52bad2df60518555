/*
 * Checks the XML request bodies that WdcUtils, WdcKvyUtils and WdcS3Utils build, and the readers
 * that turn XML answers into lists and values. Bodies are compared as exact text, so element
 * order, escaping and the choice of which empty elements stay are all fixed here. Reader tests
 * parse their text with XmlUtDoc and pass its root on. The inventory test joins both sides by
 * reading back what it built. The builders tested with bad input refuse it with a null body and a
 * status in the context; readers refuse with false or a null list.
 */
#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "wirax-base/tests/LogCapture.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-store/core/WdoBatchCopySummary.h"
#include "wirax-store/core/WdoBucketInventoryConfiguration.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoObjectDeleteResult.h"
#include "wirax-store/core/WdoObjectListPartResult.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
StringPtr xmlStr(const std::string& text) { return std::make_shared<std::string>(text); }

// A parsed answer; the reader's nodes live as long as this.
struct XmlUtDoc {
    // rapidxml parses in place and writes into its buffer, so the text is copied here and given
    // the closing zero that parse needs. The zero has to be added before parsing, as a later
    // push_back could move the buffer the nodes point into.
    explicit XmlUtDoc(const std::string& xml) : text(xml.begin(), xml.end()) {
        text.push_back('\0');
        // No flags are set, so entities are translated but whitespace in values is kept: a reader
        // that gets " 12 " must trim it itself.
        doc.parse<0>(text.data());
    }
    rapidxml::xml_node<char>* root() { return doc.first_node(); }
    std::vector<char> text;
    rapidxml::xml_document<char> doc;
};

// A null key or version leaves that field unset, which differs from passing an empty string: that
// sets the field to an empty text.
std::shared_ptr<WdoObjectSummary> xmlSummary(const char* key, const char* version = nullptr) {
    auto s = std::make_shared<WdoObjectSummary>();
    if (key) s->setKey(xmlStr(key));
    if (version) s->setVersionId(xmlStr(version));
    return s;
}

std::vector<std::string> xmlKeys(const std::shared_ptr<WdcUtils::SummaryList>& list) {
    std::vector<std::string> keys;
    for (const auto& s : *list) keys.push_back(*s->getKey());
    return keys;
}

}  // namespace

// The flag decides whether version ids are written, and the last argument goes into Quiet as
// given. The version id "null" is plain text like any other. An empty key loses its Key element
// but its Object stays, so four summaries still give four Object elements.
TEST(WdcXmlBodiesTest, MultiDeleteBodiesCarryKeysVersionsAndTheQuietText) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto objects = std::make_shared<WdcUtils::SummaryList>(
        WdcUtils::SummaryList{xmlSummary("a", "null"), xmlSummary("b"), xmlSummary(""), xmlSummary("a&b<c\"'>")});
    EXPECT_EQ(
        *WdcUtils::buildDeleteMultipleObjectsXml(ctx, objects, true, "true"),
        "<Delete><Quiet>true</Quiet><Object><Key>a</Key><VersionId>null</VersionId></Object>"
        "<Object><Key>b</Key></Object><Object/><Object><Key>a&amp;b&lt;c&quot;&apos;&gt;</Key></Object></Delete>");
    EXPECT_EQ(*WdcUtils::buildDeleteMultipleObjectsXml(ctx, objects, false, "false"),
              "<Delete><Quiet>false</Quiet><Object><Key>a</Key></Object><Object><Key>b</Key></Object><Object/>"
              "<Object><Key>a&amp;b&lt;c&quot;&apos;&gt;</Key></Object></Delete>");
    EXPECT_EQ(*WdcUtils::buildDeleteMultipleObjectsXml(ctx, std::make_shared<WdcUtils::SummaryList>(), true, "true"),
              "<Delete><Quiet>true</Quiet></Delete>");
    EXPECT_TRUE(ctx->isOk());
    // One null entry, here the second of five, makes the builder refuse the whole list instead of
    // writing the rest. The context was still ok before this point, so the status checked below
    // comes from this call.
    objects->insert(objects->begin() + 1, nullptr);
    EXPECT_FALSE(WdcUtils::buildDeleteMultipleObjectsXml(ctx, objects, true, "true"));
    EXPECT_EQ(ctx->getStatus()->code, 4120);
    EXPECT_EQ(*ctx->getStatus()->message, "delete multiple object is null");
}

// Parts come out in list order, 2 before 1, so a caller that needs them sorted must sort them
// first. Quotes around an ETag are escaped and kept. An empty or null ETag leaves out its element,
// and a number such as -3 is written without a check.
TEST(WdcXmlBodiesTest, CompleteMultipartBodiesKeepPartOrderAndETagsAsStored) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto part = [](int number, const char* etag) {
        auto p = std::make_shared<WdoObjectPartInfo>();
        p->partNumber = number;
        if (etag) p->etag = xmlStr(etag);
        return p;
    };
    auto parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>(
        std::vector<std::shared_ptr<WdoObjectPartInfo>>{part(2, "\"e2\""), part(1, "e1"), part(-3, ""),
                                                        part(4, nullptr)});
    EXPECT_EQ(*WdcUtils::buildMultipartsObjectsXml(ctx, parts),
              "<CompleteMultipartUpload><Part><PartNumber>2</PartNumber><ETag>&quot;e2&quot;</ETag></Part>"
              "<Part><PartNumber>1</PartNumber><ETag>e1</ETag></Part><Part><PartNumber>-3</PartNumber></Part>"
              "<Part><PartNumber>4</PartNumber></Part></CompleteMultipartUpload>");
    EXPECT_EQ(
        *WdcUtils::buildMultipartsObjectsXml(ctx, std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>()),
        "<CompleteMultipartUpload/>");
    parts->push_back(nullptr);
    EXPECT_FALSE(WdcUtils::buildMultipartsObjectsXml(ctx, parts));
    EXPECT_EQ(*ctx->getStatus()->message, "mpu object is null");
}

// Zero days leaves out Days, while 2, 7 and even -1 are written. A null or empty tier leaves out
// JobParameters. Tag values and the redundancy type behave differently: an empty one is still
// written, as an empty element.
TEST(WdcXmlBodiesTest, RestoreTaggingCopyArchiveAndBucketBodies) {
    EXPECT_EQ(*WdcKvyUtils::buildRestoreObjectXml(0, xmlStr("Expedited")),
              "<RestoreRequest><JobParameters><Tier>Expedited</Tier></JobParameters></RestoreRequest>");
    EXPECT_EQ(*WdcKvyUtils::buildRestoreObjectXml(2, xmlStr("")), "<RestoreRequest><Days>2</Days></RestoreRequest>");
    EXPECT_EQ(*WdcKvyUtils::buildRestoreObjectXml(-1, nullptr), "<RestoreRequest><Days>-1</Days></RestoreRequest>");
    EXPECT_EQ(*WdcS3Utils::buildRestoreObjectXml(0), "<RestoreRequest/>");
    EXPECT_EQ(*WdcS3Utils::buildRestoreObjectXml(7), "<RestoreRequest><Days>7</Days></RestoreRequest>");
    EXPECT_EQ(*WdcKvyUtils::buildPutArchiveDirectReadXml(false),
              "<ArchiveDirectReadConfiguration><Enabled>false</Enabled></ArchiveDirectReadConfiguration>");
    EXPECT_EQ(*WdcUtils::buildPutObjectTaggingXml(WdoStrUtil::asStringPairMapPtr({xmlStr("k"), xmlStr("v&")})),
              "<Tagging><TagSet><Tag><Key>k</Key><Value>v&amp;</Value></Tag></TagSet></Tagging>");
    EXPECT_EQ(*WdcUtils::buildPutObjectTaggingXml(std::make_shared<WdoStringPairMap>()),
              "<Tagging><TagSet/></Tagging>");
    EXPECT_EQ(*WdcUtils::buildPutObjectTaggingXml(WdoStrUtil::asStringPairMapPtr({xmlStr("flag"), xmlStr("")})),
              "<Tagging><TagSet><Tag><Key>flag</Key><Value/></Tag></TagSet></Tagging>");
    EXPECT_EQ(*WdcKvyUtils::buildBatchCopyObjectsXml(WdoStrUtil::asStringPairMapPtr({xmlStr("s"), xmlStr("t")})),
              "<Copy><Object><SourceKey>s</SourceKey><TargetKey>t</TargetKey></Object></Copy>");
    EXPECT_EQ(*WdcKvyUtils::buildBatchCopyObjectsXml(std::make_shared<WdoStringPairMap>()), "<Copy/>");
    EXPECT_EQ(*WdcUtils::buildBucketConfiguartionXml(xmlStr("Archive"), xmlStr("")),
              "<CreateBucketConfiguration><StorageClass>Archive</StorageClass><DataRedundancyType/>"
              "</CreateBucketConfiguration>");
    EXPECT_EQ(*WdcUtils::newXmlBuff(nullptr), "");
    EXPECT_EQ(*WdcKvyUtils::newXmlBuff(nullptr), "");
}

// accountId 123 and roleName role are joined into RoleArn as qzt:zul::123:role/role, and the
// bucket gets the prefix qzt:kvy:::. The reader has to undo both, so that role and dest come back.
// The encryption is written as the name of an empty element, not as text.
TEST(WdcXmlBodiesTest, InventoryBodyRoundTripsThroughItsReader) {
    auto config = std::make_shared<WdoBucketInventoryConfiguration>();
    config->id = xmlStr("rule1");
    config->isEnabled = true;
    config->accountId = xmlStr("123");
    config->roleName = xmlStr("role");
    config->format = xmlStr("CSV");
    config->bucket = xmlStr("dest");
    config->destinationPrefix = xmlStr("inv/");
    config->encryption = xmlStr("SSE-KMS");
    config->frequency = xmlStr("Daily");
    config->includedObjectVersions = xmlStr("All");
    // The null second field is written as an empty Field element and read back as an entry, so the
    // count stays 2.
    config->optionalFields = std::make_shared<std::vector<StringPtr>>(std::vector<StringPtr>{xmlStr("Size"), nullptr});
    const std::string body = *WdcUtils::buildPutBucketInventoryXml(config);
    EXPECT_EQ(body,
              "<InventoryConfiguration><Id>rule1</Id><IsEnabled>true</IsEnabled><Destination><KVYBucketDestination>"
              "<Format>CSV</Format><AccountId>123</AccountId><RoleArn>qzt:zul::123:role/role</RoleArn>"
              "<Bucket>qzt:kvy:::dest</Bucket><Prefix>inv/</Prefix><Encryption><SSE-KMS/></Encryption>"
              "</KVYBucketDestination></Destination><Schedule><Frequency>Daily</Frequency></Schedule>"
              "<IncludedObjectVersions>All</IncludedObjectVersions><OptionalFields><Field>Size</Field><Field/>"
              "</OptionalFields></InventoryConfiguration>");
    XmlUtDoc doc(body);
    auto back = WdcUtils::getInventoryConfiguration(doc.root());
    EXPECT_EQ(*back->id, "rule1");
    EXPECT_TRUE(back->isEnabled);
    EXPECT_EQ(*back->roleName, "role");
    EXPECT_EQ(*back->bucket, "dest");
    EXPECT_EQ(*back->encryption, "SSE-KMS");
    EXPECT_FALSE(back->filterPrefix);
    ASSERT_TRUE(back->optionalFields);
    EXPECT_EQ(back->optionalFields->size(), 2u);
    config->optionalFields = nullptr;
    EXPECT_EQ(WdcUtils::buildPutBucketInventoryXml(config)->find("OptionalFields"), std::string::npos);
}

TEST(WdcXmlReadersTest, ScalarsTruncationAndCommonPrefixes) {
    XmlUtDoc doc(
        "<R><IsTruncated>True</IsTruncated><A>x &amp; y</A><B/><CommonPrefixes><Prefix>p1</Prefix>"
        "</CommonPrefixes><CommonPrefixes/><CommonPrefixes><Prefix>p%202</Prefix></CommonPrefixes></R>");
    EXPECT_EQ(*WdcUtils::getXmlNodeValue(doc.root(), "A"), "x & y");
    // An empty element, a missing one and a null parent all read as an empty string, so a caller
    // of getXmlNodeValue cannot tell them apart.
    EXPECT_EQ(*WdcUtils::getXmlNodeValue(doc.root(), "B"), "");
    EXPECT_EQ(*WdcUtils::getXmlNodeValue(doc.root(), "Missing"), "");
    EXPECT_EQ(*WdcS3Utils::getXmlNodeValue(nullptr, "A"), "");
    bool truncated = false;
    EXPECT_TRUE(WdcUtils::getTruncatedFromXml(doc.root(), truncated));
    EXPECT_TRUE(truncated);
    auto prefixes = std::make_shared<std::vector<StringPtr>>();
    WdcS3Utils::getCommonPrefix(doc.root(), prefixes);
    // Three CommonPrefixes elements give two prefixes, because the one without a Prefix is
    // skipped. The text p%202 is left encoded.
    ASSERT_EQ(prefixes->size(), 2u);
    EXPECT_EQ(*prefixes->at(1), "p%202");
    // Here read is the return value and truncated the flag afterwards. Case and surrounding
    // whitespace do not matter. A missing element reads as not truncated, but an empty, unknown or
    // repeated one fails.
    struct TruncatedCase {
        const char* xml;
        bool read;
        bool truncated;
    };
    for (const TruncatedCase& c : std::vector<TruncatedCase>{
             {"<R><IsTruncated>true</IsTruncated></R>", true, true},
             {"<R><IsTruncated>TRUE</IsTruncated></R>", true, true},
             {"<R><IsTruncated>\n true </IsTruncated></R>", true, true},
             {"<R><IsTruncated>false</IsTruncated></R>", true, false},
             {"<R><IsTruncated>False</IsTruncated></R>", true, false},
             {"<R/>", true, false},
             // Neither true nor false: the page cannot say whether more follows.
             {"<R><IsTruncated></IsTruncated></R>", false, false},
             {"<R><IsTruncated>1</IsTruncated></R>", false, false},
             {"<R><IsTruncated>yes</IsTruncated></R>", false, false},
             {"<R><IsTruncated>truex</IsTruncated></R>", false, false},
             {"<R><IsTruncated>false</IsTruncated><IsTruncated>true</IsTruncated></R>", false, false}}) {
        XmlUtDoc d(c.xml);
        // Starts as true so that the rows expecting false show the reader clearing the flag, also
        // when the element is missing or the read fails.
        bool flag = true;
        EXPECT_EQ(WdcUtils::getTruncatedFromXml(d.root(), flag), c.read) << c.xml;
        EXPECT_EQ(flag, c.truncated) << c.xml;
    }
}

TEST(WdcXmlReadersTest, ListingEntriesReadRestoreStateWithoutOwnerAndUnknownTimes) {
    LogCapture log;
    XmlUtDoc doc(
        "<ListVersionsResult>"
        "<Version><Key>a</Key><VersionId>v1</VersionId><IsLatest>false</IsLatest><ETag>\"e\"</ETag>"
        "<LastModified>2023-01-02T03:04:05.678Z</LastModified><Size> 12 </Size><StorageClass>IA</StorageClass>"
        "<RestoreInfo>ongoing-request=\"false\", expiry-date=\"Fri, 23 Dec 2012 00:00:00 GMT\"</RestoreInfo>"
        "</Version>"
        "<Version><Key>b</Key><IsLatest>false</IsLatest><ETag>\"\"</ETag><LastModified>junk</LastModified>"
        "<RestoreInfo>ongoing-request=\"true\"</RestoreInfo><Owner><ID>o</ID></Owner></Version>"
        "<DeleteMarker><Key>c</Key><VersionId>v2</VersionId><LastModified>2023-01-02T03:04:05Z</LastModified>"
        "</DeleteMarker></ListVersionsResult>");
    auto list = std::make_shared<WdcUtils::SummaryList>();
    // Both calls append to the same list, so the two versions come first and the delete marker is
    // third.
    EXPECT_TRUE(WdcUtils::getObjectListWithKey(doc.root(), list, "Version"));
    EXPECT_TRUE(WdcUtils::getObjectListWithKey(doc.root(), list, "DeleteMarker"));
    ASSERT_EQ(list->size(), 3u);
    const auto& a = list->at(0);
    EXPECT_FALSE(a->isLatest());
    EXPECT_EQ(*a->getEtag(), "e");
    // This is 2023-01-02T03:04:05 UTC in milliseconds. The .678 is dropped, which is why the
    // delete marker, whose time has no fraction, gets the same value.
    EXPECT_EQ(a->getLastModified(), 1672628645000);
    EXPECT_EQ(a->getSize(), 12);
    // An ongoing-request of false gives status 2 and the expiry date; true, as in the second
    // entry, gives status 1, with a null expiry as none is stated.
    EXPECT_EQ(a->getRestoreStatus(), 2);  // read although the entry has no Owner
    EXPECT_EQ(*a->getRestoreExpires(), "Fri, 23 Dec 2012 00:00:00 GMT");
    const auto& b = list->at(1);
    EXPECT_TRUE(b->isLatest());  // IsLatest counts only with a VersionId
    EXPECT_EQ(*b->getEtag(), "\"\"");
    EXPECT_EQ(b->getLastModified(), WdoObjectSummary::UNKNOWN_TIME);
    // The entry has no Size element, which reads as 0 and logs no failure. A Size element that is
    // present but empty fails instead.
    EXPECT_EQ(b->getSize(), 0);
    EXPECT_EQ(b->getRestoreStatus(), 1);
    EXPECT_FALSE(b->getRestoreExpires());
    EXPECT_EQ(*b->getOwnerId(), "o");
    EXPECT_TRUE(list->at(2)->isDeleteMarker());
    EXPECT_FALSE(a->isDeleteMarker());
    EXPECT_EQ(list->at(2)->getLastModified(), 1672628645000);
    EXPECT_FALSE(log.contains("parse size failed"));
}

// 9223372036854775808 is one above the signed 64-bit maximum and is refused, as are a minus sign,
// an exponent and a hex form. Trailing letters are not cut off either, so 12abc does not become
// 12.
TEST(WdcXmlReadersTest, AnEntrySizeThatIsNoWholeSizeFailsTheEntries) {
    for (const char* size : {"12abc", "1e3", "18446744073709551616", "9223372036854775808", "", "-1", "abc", "0x10"}) {
        SCOPED_TRACE(size);
        LogCapture log;
        // The first entry is good, which shows that a single bad entry fails the listing as a
        // whole.
        XmlUtDoc doc(std::string("<ListBucketResult><Contents><Key>a</Key><Size>1</Size></Contents><Contents><Key>b"
                                 "</Key><Size>") +
                     size + "</Size></Contents></ListBucketResult>");
        auto list = std::make_shared<WdcUtils::SummaryList>();
        EXPECT_FALSE(WdcUtils::getObjectList(doc.root(), list));
        EXPECT_TRUE(log.contains(std::string("parse size failed ") + size));
        auto summary = std::make_shared<WdoObjectSummary>();
        EXPECT_FALSE(WdcUtils::parseObjectSummaryCommonElements(doc.root()->last_node("Contents"), summary));
    }
}

TEST(WdcXmlReadersTest, MultiDeleteFailuresAreTheErrorsAndTheUndeletedRequests) {
    XmlUtDoc doc(
        "<DeleteResult><Deleted><Key>a</Key><DeleteMarker></DeleteMarker><DeleteMarkerVersionId>m1"
        "</DeleteMarkerVersionId></Deleted><Deleted><Key>x%20y</Key></Deleted>"
        "<Error><Key>b</Key><Code>AccessDenied</Code><Message>no</Message></Error>"
        "<Deleted><Key>e</Key><DeleteMarker>false</DeleteMarker></Deleted></DeleteResult>");
    const auto deleted = WdcUtils::getDeleteResult(doc.root(), true);
    ASSERT_EQ(deleted->size(), 3u);
    // An empty DeleteMarker element counts as true; the text false and a missing element count as
    // false.
    EXPECT_TRUE(deleted->at(0)->deleteMarker);
    EXPECT_EQ(*deleted->at(0)->deleteMarkerVersionId, "m1");
    EXPECT_EQ(*deleted->at(1)->key, "x y");  // decoded under the url encoding type
    EXPECT_FALSE(deleted->at(1)->deleteMarker);
    EXPECT_FALSE(deleted->at(2)->deleteMarker);
    const auto errors = WdcUtils::getDeleteErrors(doc.root(), true);
    ASSERT_EQ(errors->size(), 1u);
    EXPECT_EQ(*errors->at(0)->key, "b");
    EXPECT_EQ(*errors->at(0)->errorCode, "AccessDenied");
    EXPECT_EQ(*errors->at(0)->errorMessage, "no");
    EXPECT_TRUE(WdcUtils::getDeleteResult(nullptr)->empty());

    auto requested = std::make_shared<WdcUtils::SummaryList>(
        WdcUtils::SummaryList{xmlSummary("c"), xmlSummary("a"), xmlSummary("b"), xmlSummary("x y"), xmlSummary("e")});
    // The last argument says whether the answer was quiet. In a verbose answer a request has
    // failed unless it was confirmed: b has an error and c is mentioned nowhere, so both are
    // returned, in the order of the request.
    EXPECT_EQ(xmlKeys(WdcUtils::getFailedDeleteResult(requested, deleted, errors, false)),
              (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(xmlKeys(requested),  // the inputs keep their order
              (std::vector<std::string>{"c", "a", "b", "x y", "e"}));
    // A quiet answer lists failures only: what it names failed, the rest was deleted.
    EXPECT_EQ(xmlKeys(WdcUtils::getFailedDeleteResult(requested, std::make_shared<WdcUtils::DeleteResultList>(), errors,
                                                      true)),
              (std::vector<std::string>{"b"}));
    // A verbose answer that confirms nothing leaves everything requested undeleted.
    EXPECT_EQ(xmlKeys(WdcUtils::getFailedDeleteResult(requested, std::make_shared<WdcUtils::DeleteResultList>(),
                                                      std::make_shared<WdcUtils::DeleteResultList>(), false)),
              (std::vector<std::string>{"c", "a", "b", "x y", "e"}));
    // A confirmed key that was not requested changes nothing for the others.
    auto other = std::make_shared<WdcUtils::DeleteResultList>(*deleted);
    // The vector was copied, so this insert leaves deleted as it was. The added key sorts before
    // the requested ones and stands first, so the matching must step over it and still find a, x y
    // and e.
    other->insert(other->begin(), std::make_shared<WdoObjectDeleteResult>());
    other->front()->key = xmlStr("0-not-requested");
    EXPECT_EQ(xmlKeys(WdcUtils::getFailedDeleteResult(requested, other, errors, false)),
              (std::vector<std::string>{"c", "b"}));
}

TEST(WdcXmlReadersTest, PartsUploadsBatchCopyTagsAndLogging) {
    XmlUtDoc parts(
        "<ListPartsResult><Part><PartNumber>1</PartNumber><ETag>\"e1\"</ETag><Size>5</Size></Part>"
        "<Part><PartNumber>2147483647</PartNumber><Size>0</Size></Part><Part/></ListPartsResult>");
    const auto partList = WdcUtils::getPartList(parts.root());
    ASSERT_EQ(partList->size(), 3u);
    EXPECT_EQ(partList->at(0)->partNumber, 1);
    EXPECT_EQ(*partList->at(0)->etag, "e1");
    EXPECT_EQ(partList->at(0)->size, 5);
    EXPECT_EQ(partList->at(1)->partNumber, INT32_MAX);
    EXPECT_EQ(partList->at(1)->size, 0);
    // An empty Part stays in the list with number 0: a missing number is no failure, unlike one
    // that cannot be read.
    EXPECT_EQ(partList->at(2)->partNumber, 0);
    // A part whose number or size is no such number: the list cannot be told.
    for (const char* part : {"<PartNumber>x</PartNumber>", "<PartNumber>-1</PartNumber>",
                             "<PartNumber>2147483648</PartNumber>", "<PartNumber>3x</PartNumber>", "<Size>-9</Size>",
                             "<Size>18446744073709551616</Size>", "<Size>1e3</Size>", "<Size></Size>"}) {
        // The good first part does not rescue the list. A shorter list would hide the unreadable
        // part from the caller, so the reader returns null.
        XmlUtDoc bad(std::string("<ListPartsResult><Part><PartNumber>1</PartNumber></Part><Part>") + part +
                     "</Part></ListPartsResult>");
        EXPECT_FALSE(WdcUtils::getPartList(bad.root())) << part;
    }

    XmlUtDoc uploads(
        "<R><Upload><Key>k</Key><UploadId>\"u1\"</UploadId><Initiated>2024</Initiated>"
        "<StorageClass>Standard</StorageClass></Upload><Upload/></R>");
    const auto uploadList = WdcUtils::getUploadList(uploads.root());
    ASSERT_EQ(uploadList->size(), 2u);
    // The quotes around the upload id are taken off. Initiated stays text and is not turned into a
    // time as LastModified is.
    EXPECT_EQ(*uploadList->at(0)->getUploadId(), "u1");
    EXPECT_EQ(*uploadList->at(0)->getInitiated(), "2024");
    // An empty Upload is kept as an entry with a null key, so callers must check the key before
    // use.
    EXPECT_FALSE(uploadList->at(1)->getKey());

    XmlUtDoc copy(
        "<R><Success><Object><SourceKey>s</SourceKey><TargetKey>t</TargetKey><ETag>\"e\"</ETag></Object>"
        "</Success><Failed><Object><SourceKey>s2</SourceKey><ErrorStatus>409</ErrorStatus></Object></Failed></R>");
    const auto ok = WdcUtils::getBatchCopySuccessList(copy.root());
    const auto failed = WdcUtils::getBatchCopyFailedList(copy.root());
    ASSERT_EQ(ok->size(), 1u);
    EXPECT_EQ(*ok->at(0)->etag, "e");
    ASSERT_EQ(failed->size(), 1u);
    EXPECT_EQ(*failed->at(0)->errorStatus, "409");
    EXPECT_FALSE(failed->at(0)->targetKey);
    XmlUtDoc none("<R/>");
    EXPECT_TRUE(WdcUtils::getBatchCopySuccessList(none.root())->empty());

    XmlUtDoc tags(
        "<Tagging><TagSet><Tag><Key>a%2Bb</Key><Value>1+2</Value></Tag><Tag><Key>a%2Bb</Key><Value>dup</Value>"
        "</Tag><Tag><Key>100%</Key><Value>v</Value></Tag><Tag><Key>k</Key></Tag>"
        "<Tag><Key>z</Key><Value>last</Value></Tag></TagSet></Tagging>");
    const auto tagMap = WdcUtils::getObjectTaggingList(tags.root());
    // Five tags become two. The second a%2Bb is ignored because the first one wins, 100% is left
    // out because it does not decode, and k because it has no Value.
    ASSERT_EQ(tagMap->size(), 2u);
    // A new string object finds the entry, so the map compares keys by text and not by pointer.
    // The plus in 1+2 is decoded to a space, and %2B to a plus.
    EXPECT_EQ(*tagMap->at(xmlStr("a+b")), "1 2");
    EXPECT_EQ(*tagMap->at(xmlStr("z")), "last");
    EXPECT_FALSE(WdcUtils::getObjectTaggingList(nullptr));
    // As the store keeps them: nothing decoded, the text that does not decode kept too.
    const auto asStored = WdcUtils::getObjectTaggingAsStored(tags.root());
    // The repeated key and the k without a Value are left out here too, but 100% is kept, which
    // makes three.
    ASSERT_EQ(asStored->size(), 3u);
    EXPECT_EQ(*asStored->at(xmlStr("a%2Bb")), "1+2");
    EXPECT_EQ(*asStored->at(xmlStr("100%")), "v");
    EXPECT_EQ(*asStored->at(xmlStr("z")), "last");
    EXPECT_FALSE(WdcUtils::getObjectTaggingAsStored(nullptr));

    XmlUtDoc logging(
        "<R><BucketLoggingStatus><LoggingEnabled><TargetBucket>tb</TargetBucket></LoggingEnabled>"
        "</BucketLoggingStatus></R>");
    // Both start with old text, to show that the reader overwrites them even when an element is
    // missing.
    StringPtr bucket = xmlStr("old"), prefix = xmlStr("old");
    WdcUtils::getBucketLoggingStatus(logging.root(), bucket, prefix);
    EXPECT_EQ(*bucket, "tb");
    EXPECT_EQ(*prefix, "");
    // Without a logging status both become null, whereas logging with a bucket but no prefix gave
    // an empty prefix above. A caller can tell the two cases apart by that.
    WdcUtils::getBucketLoggingStatus(none.root(), bucket, prefix);
    EXPECT_FALSE(bucket);
    EXPECT_FALSE(prefix);
}
