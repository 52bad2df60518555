/*
 * Feeds hand-written XML to the listing record and checks what its getters return. The ut helpers
 * build a body from entry markup; a test then calls parseXml for a page of objects or
 * parseVersionsXml for a page of versions, and reads the lists, markers and status from the same
 * record. Where a page is truncated, resolveNextMarker runs after the parse and settles where the
 * next page starts. The failure tests fix the other side of the contract: a body that can't be
 * read leaves no entries behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wirax-base/tests/LogCapture.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {

using Listing = WdcListObjectsInnerResponse;

// The children go in as they are, without escaping, so a caller can pass nested markup, entities
// or deliberately broken text.
std::string utEntry(const std::string& tag, const std::string& children) {
    return "<" + tag + ">" + children + "</" + tag + ">";
}

std::string utListing(const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult "
           "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">" +
           children + "</ListBucketResult>";
}

// Has neither an XML declaration nor a namespace, unlike utListing, so the parser is shown to need
// neither.
std::string utVersions(const std::string& children) {
    return "<ListVersionsResult>" + children + "</ListVersionsResult>";
}

// The one entry of a listing with the given children.
std::shared_ptr<WdoObjectSummary> utOnly(const std::string& entryChildren) {
    Listing listing;
    // Only the non-fatal EXPECT forms work here: a fatal ASSERT returns without a value and
    // doesn't compile in a function that returns one.
    EXPECT_TRUE(listing.parseXml(utListing(utEntry("Contents", entryChildren))));
    EXPECT_EQ(listing.getObjectList()->size(), 1u);
    // The blank summary stands in when nothing was listed, so the caller's dereference doesn't
    // crash after the failure has been recorded.
    return listing.getObjectList()->empty() ? std::make_shared<WdoObjectSummary>() : listing.getObjectList()->at(0);
}

// Keeps an absent text apart from an empty one: null prints as "<null>", "" stays "". Tables rely
// on this to state that a field must be missing.
std::string utText(const std::shared_ptr<std::string>& text) { return text ? *text : "<null>"; }

}  // namespace

TEST(WdcListObjectsInnerResponseTest, ReadsAWholeListingPageWithItsEntriesAndPrefixes) {
    const std::string body = utListing(
        "<Name>bucket</Name><Prefix>dir/</Prefix><Marker>dir/0</Marker><MaxKeys>1000</MaxKeys>"
        "<Delimiter>/</Delimiter><IsTruncated>true</IsTruncated><NextMarker>dir/c</NextMarker>"
        "<Contents><Key>dir/a</Key><LastModified>2009-10-12T17:50:30.000Z</LastModified>"
        "<ETag>&quot;fba9dede5f27731c9771645a39863328&quot;</ETag><Size>434234</Size>"
        "<StorageClass>Archive</StorageClass><Type>Normal</Type>"
        "<Owner><ID>75aa57f09aa0c8caeab4f8c24e99d10f8e7faeebf76c078efc7c6caea54ba06a</ID>"
        "<DisplayName>mtd&amp;co</DisplayName></Owner>"
        "<RestoreInfo>ongoing-request=\"false\", expiry-date=\"Fri, 23 Dec 2012 00:00:00 GMT\"</RestoreInfo>"
        "</Contents>"
        "<Contents><Key>dir/b</Key><Size>0</Size></Contents>"
        "<CommonPrefixes><Prefix>dir/p1/</Prefix></CommonPrefixes>"
        "<CommonPrefixes><Prefix>dir/p2/</Prefix></CommonPrefixes>");
    Listing listing;
    ASSERT_TRUE(listing.parseXml(body));
    EXPECT_EQ(listing.getStatus()->code, 0);
    EXPECT_EQ(utText(listing.getBucket()), "bucket");
    EXPECT_EQ(utText(listing.getPrefix()), "dir/");
    EXPECT_EQ(utText(listing.getMarker()), "dir/0");
    EXPECT_EQ(utText(listing.getDelimiter()), "/");
    EXPECT_EQ(utText(listing.getNextMarker()), "dir/c");
    EXPECT_EQ(listing.getMaxKeys(), 1000);
    EXPECT_TRUE(listing.isTruncated());
    // Counts entries and common prefixes together: two objects and two prefixes make 4.
    EXPECT_EQ(listing.getSize(), 4);
    ASSERT_EQ(listing.getObjectList()->size(), 2u);
    const auto& a = listing.getObjectList()->at(0);
    EXPECT_EQ(utText(a->getKey()), "dir/a");
    // The quotes arrive as entities, so they must be decoded before the surrounding pair can be
    // taken off.
    EXPECT_EQ(utText(a->getEtag()), "fba9dede5f27731c9771645a39863328");
    EXPECT_EQ(a->getSize(), 434234);
    // Milliseconds since 1970 in UTC for 2009-10-12T17:50:30Z.
    EXPECT_EQ(a->getLastModified(), 1255369830000);
    EXPECT_EQ(utText(a->getStorageClass()), "Archive");
    EXPECT_EQ(utText(a->getType()), "Normal");
    EXPECT_EQ(utText(a->getOwnerId()), "75aa57f09aa0c8caeab4f8c24e99d10f8e7faeebf76c078efc7c6caea54ba06a");
    EXPECT_EQ(utText(a->getOwnerDisplayName()), "mtd&co");
    EXPECT_EQ(a->getRestoreStatus(), WDO_RESTORE_STATUS_COMPLETED);
    EXPECT_EQ(utText(a->getRestoreExpires()), "Fri, 23 Dec 2012 00:00:00 GMT");
    // The entry carries no IsLatest element, and an entry without one counts as the latest.
    EXPECT_TRUE(a->isLatest());
    EXPECT_FALSE(a->isDeleteMarker());
    const auto& b = listing.getObjectList()->at(1);
    // The second entry has only a key and a size. A missing time becomes the UNKNOWN_TIME
    // constant, while missing texts stay null, so callers must check those before dereferencing.
    EXPECT_EQ(b->getLastModified(), WdoObjectSummary::UNKNOWN_TIME);
    EXPECT_FALSE(b->getOwnerId());
    EXPECT_FALSE(b->getEtag());
    std::vector<std::string> prefixes;
    for (const auto& p : *listing.getCommonPrefix()) prefixes.push_back(*p);
    EXPECT_EQ(prefixes, (std::vector<std::string>{"dir/p1/", "dir/p2/"}));
}

// The record must own its texts, because an in-place XML reader hands out pointers into the buffer
// it parsed. The test ruins the body after the parse and frees it at the end of the inner block,
// before reading the fields.
TEST(WdcListObjectsInnerResponseTest, NoViewIntoTheBodyOutlivesTheParse) {
    Listing listing;
    {
        auto body = std::make_unique<std::string>(utListing(
            "<Contents><Key>k</Key><LastModified>2024-01-01T00:00:00Z</LastModified><Owner><ID>id</ID>"
            "<DisplayName>dn</DisplayName></Owner><RestoreInfo>ongoing-request=\"true\"</RestoreInfo></Contents>"
            "<CommonPrefixes><Prefix>p/</Prefix></CommonPrefixes>"));
        ASSERT_TRUE(listing.parseXml(*body));
        // Assigning the same number of characters reuses the existing buffer, so the old bytes
        // themselves are overwritten rather than left in a released block.
        body->assign(body->size(), 'X');  // a reader of a kept view would now see X's (or freed memory, under ASan)
    }
    const auto& entry = listing.getObjectList()->at(0);
    EXPECT_EQ(utText(entry->getOwnerId()), "id");
    EXPECT_EQ(utText(entry->getOwnerDisplayName()), "dn");
    EXPECT_EQ(entry->getLastModified(), 1704067200000);
    EXPECT_EQ(entry->getRestoreStatus(), WDO_RESTORE_STATUS_RESTORING);
    EXPECT_EQ(*listing.getCommonPrefix()->at(0), "p/");
}

// Versions and delete markers are two element names that form one history, so reading all of one
// name and then all of the other would lose the order. The body alternates between them and puts a
// comment node in between, which must neither end the walk nor appear as an entry.
TEST(WdcListObjectsInnerResponseTest, VersionsAndDeleteMarkersKeepDocumentOrderAcrossRuns) {
    const std::string body =
        utVersions("<Name>b</Name><IsTruncated>false</IsTruncated>" +
                   utEntry("Version", "<Key>a</Key><VersionId>v3</VersionId><IsLatest>true</IsLatest>") +
                   utEntry("DeleteMarker", "<Key>a</Key><VersionId>v2</VersionId><IsLatest>false</IsLatest>") +
                   utEntry("Version", "<Key>a</Key><VersionId>v1</VersionId><IsLatest>false</IsLatest>") +
                   "<!-- a comment between entries -->" +
                   utEntry("DeleteMarker", "<Key>b</Key><VersionId>v9</VersionId><IsLatest>true</IsLatest>") +
                   utEntry("Version", "<Key>c</Key><VersionId>null</VersionId><ETag>\"e\"</ETag>"));
    Listing listing;
    ASSERT_TRUE(listing.parseVersionsXml(body));
    std::vector<std::string> seen;
    for (const auto& s : *listing.getObjectList()) {
        // Folds key, version id and both flags into one text, so a single comparison covers order
        // and content. The second entry, for example, becomes "a@v2-dm". The last one has no
        // IsLatest and so ends in "-latest"; its version id is the literal word null.
        seen.push_back(*s->getKey() + "@" + *s->getVersionId() + (s->isDeleteMarker() ? "-dm" : "") +
                       (s->isLatest() ? "-latest" : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a@v3-latest", "a@v2-dm", "a@v1", "b@v9-dm-latest", "c@null-latest"}));
    EXPECT_EQ(utText(listing.getObjectList()->at(4)->getEtag()), "e");
}

// Entries of one name may come in several runs, split by prefixes or by a processing instruction.
// The later runs must add to the list: replacing it would leave only "4", and stopping at the
// first gap only "1" and "2".
TEST(WdcListObjectsInnerResponseTest, RunsOfContentsAreAppendedNeverReplaced) {
    Listing listing;
    ASSERT_TRUE(listing.parseXml(utListing(utEntry("Contents", "<Key>1</Key>") + utEntry("Contents", "<Key>2</Key>") +
                                           "<CommonPrefixes><Prefix>p</Prefix></CommonPrefixes>" +
                                           utEntry("Contents", "<Key>3</Key>") + "<?pi?>" +
                                           utEntry("Contents", "<Key>4</Key>"))));
    std::vector<std::string> keys;
    for (const auto& s : *listing.getObjectList()) keys.push_back(*s->getKey());
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "3", "4"}));
    // A ListObjects body's version entries are no objects of that listing.
    Listing v1;
    ASSERT_TRUE(v1.parseXml(utListing(utEntry("Version", "<Key>v</Key>") + utEntry("Contents", "<Key>c</Key>"))));
    ASSERT_EQ(v1.getObjectList()->size(), 1u);
    EXPECT_EQ(*v1.getObjectList()->at(0)->getKey(), "c");
}

// A listing cut short must not pass for a complete one, since a caller would take the absent
// objects as not existing. The table mixes truncated text, the wrong root element for the method
// called, and single values that can't be read; one bad value fails the whole page.
TEST(WdcListObjectsInnerResponseTest, ABodyThatCannotBeReadFailsTheListingInsteadOfShorteningIt) {
    // The first row keeps seven characters from "<Key>c" on, so the text stops at "<Key>c<" with
    // two complete entries before the cut. The second row loses only the last five characters of
    // the root's end tag.
    const std::string full = utListing("<IsTruncated>false</IsTruncated>" + utEntry("Contents", "<Key>a</Key>") +
                                       utEntry("Contents", "<Key>b</Key>") + utEntry("Contents", "<Key>c</Key>"));
    // The bodies are std::string and not char pointers because one row holds a NUL byte, at which
    // a C string would end.
    struct Case {
        std::string name, body;
        bool versions;
    };
    for (const Case& c : std::vector<Case>{
             {"cut inside the third entry", full.substr(0, full.find("<Key>c") + 7), false},
             {"cut before the root's end tag", full.substr(0, full.size() - 5), false},
             {"empty", "", false},
             {"blank", " \n", false},
             {"an error document", "<Error><Code>AccessDenied</Code></Error>", false},
             {"a versions body read as a page of objects", utVersions("<Name>b</Name>"), false},
             {"a page of objects read as versions", utListing("<Name>b</Name>"), true},
             {"a bad flag", utListing("<IsTruncated>maybe</IsTruncated>"), false},
             {"a bad size", utListing(utEntry("Contents", "<Key>a</Key><Size>1e3</Size>")), false},
             {"a NUL reference in a key", utListing(utEntry("Contents", "<Key>a&#0;b</Key>")), false},
             {"a NUL byte in a restore text",
              utListing(utEntry("Contents", std::string("<RestoreInfo>a") + '\0' + "b</RestoreInfo>")), false},
         }) {
        // Created before the parse, so that the message written during it can be found, and anew
        // for each row.
        LogCapture log;
        Listing listing;
        const bool ok = c.versions ? listing.parseVersionsXml(c.body) : listing.parseXml(c.body);
        EXPECT_FALSE(ok) << c.name;
        // The causes in the table share one status code; the size check after it shows that
        // entries read before the fault are dropped as well.
        EXPECT_EQ(listing.getStatus()->code, 3005) << c.name;
        EXPECT_EQ(listing.getSize(), 0) << c.name;
        EXPECT_TRUE(
            log.contains(std::string(c.versions ? "parseVersionsXml" : "parseXml") + " cannot parse list result"))
            << c.name << ": " << log.text();
    }
}

// Quotes go only as a pair with something between them. The two-character text of bare quotes
// stays as it is, a single quote at either end stays, and "a"b" loses the outer pair but keeps the
// inner quote.
TEST(WdcListObjectsInnerResponseTest, ETagsLoseOnlyAMatchingPairOfQuotes) {
    struct Case {
        std::string xml, etag;
    };
    for (const Case& c : std::vector<Case>{{"\"abc\"", "abc"},
                                           {"&quot;abc&quot;", "abc"},
                                           {"\"\"", "\"\""},
                                           {"\"abc", "\"abc"},
                                           {"abc\"", "abc\""},
                                           {"abc", "abc"},
                                           {"\"a\"b\"", "a\"b"}}) {
        EXPECT_EQ(utText(utOnly("<Key>k</Key><ETag>" + c.xml + "</ETag>")->getEtag()), c.etag) << c.xml;
    }
}

// The fraction is accepted but dropped: 03:04:05.678 gives the same 1672628645000 as 03:04:05. An
// offset is subtracted, so 11:04:05+08:00 is that moment too, and blanks around the text are
// ignored. A time in another format doesn't fail the page, unlike a bad size or flag; it only
// becomes unknown.
TEST(WdcListObjectsInnerResponseTest, TimesWithoutFractionOrWithOffsetAreReadAndUnreadableOnesAreUnknown) {
    struct Case {
        std::string xml;
        int64_t millis;
    };
    for (const Case& c : std::vector<Case>{
             {"<LastModified>2023-01-02T03:04:05.678Z</LastModified>", 1672628645000},
             {"<LastModified>2023-01-02T03:04:05Z</LastModified>", 1672628645000},
             {"<LastModified>2023-01-02T11:04:05+08:00</LastModified>", 1672628645000},
             {"<LastModified>\n  2023-01-02T03:04:05.000Z\n</LastModified>", 1672628645000},
             {"<LastModified>1970-01-01T00:00:00.000Z</LastModified>", 0},
             {"<LastModified>Mon, 02 Jan 2023 03:04:05 GMT</LastModified>", WdoObjectSummary::UNKNOWN_TIME},
             {"<LastModified></LastModified>", WdoObjectSummary::UNKNOWN_TIME},
             {"", WdoObjectSummary::UNKNOWN_TIME},
         }) {
        EXPECT_EQ(utOnly("<Key>k</Key>" + c.xml)->getLastModified(), c.millis) << c.xml;
    }
}

// The status follows the ongoing-request flag: "true" gives 1, "false" gives 2, and a missing or
// unreadable text gives 0. An expiry date that occurs twice is ambiguous and is left null, yet the
// status 2 still stands.
TEST(WdcListObjectsInnerResponseTest, RestoreInfoIsReadWithOrWithoutOwner) {
    struct Case {
        std::string xml;
        int status;
        std::string expiry;
    };
    for (const Case& c : std::vector<Case>{
             {"<RestoreInfo>ongoing-request=\"true\"</RestoreInfo>", 1, "<null>"},
             {"<RestoreInfo>ongoing-request=\"false\", expiry-date=\"Fri, 23 Dec 2012 00:00:00 GMT\"</RestoreInfo>", 2,
              "Fri, 23 Dec 2012 00:00:00 GMT"},
             {"<RestoreInfo>ongoing-request=&quot;false&quot;, expiry-date=&quot;Sat, 01 Jan 2033 00:00:00 "
              "GMT&quot;</RestoreInfo><Owner><ID>o</ID></Owner>",
              2, "Sat, 01 Jan 2033 00:00:00 GMT"},
             {"<RestoreInfo>ongoing-request=\"false\", expiry-date=\"a\" expiry-date=\"b\"</RestoreInfo>", 2, "<null>"},
             {"<RestoreInfo>unknown</RestoreInfo>", 0, "<null>"},
             {"<RestoreInfo></RestoreInfo>", 0, "<null>"},
             {"", 0, "<null>"},
         }) {
        const auto entry = utOnly("<Key>k</Key>" + c.xml);
        EXPECT_EQ(entry->getRestoreStatus(), c.status) << c.xml;
        EXPECT_EQ(utText(entry->getRestoreExpires()), c.expiry) << c.xml;
    }
    // With an Owner present, a missing DisplayName reads as empty, not as null.
    const auto owner = utOnly("<Key>k</Key><Owner><ID>only-id</ID></Owner>");
    EXPECT_EQ(utText(owner->getOwnerId()), "only-id");
    EXPECT_EQ(utText(owner->getOwnerDisplayName()), "");
}

// EncodingType stands last in this body, so decoding can't depend on having seen it before the
// keys. A bare plus becomes a space and %2B becomes a plus. Decoding happens once: "n%25" gives
// "n%", and a second pass would meet a broken escape.
TEST(WdcListObjectsInnerResponseTest, UrlEncodedListingsAreDecoded) {
    Listing listing;
    ASSERT_TRUE(listing.parseXml(utListing(
        "<Prefix>dir%20x/</Prefix><Delimiter>%2F</Delimiter><Marker>a+b</Marker><NextMarker>n%25</NextMarker>" +
        utEntry("Contents", "<Key>dir%20x/a%2Bb%26c</Key>") +
        "<CommonPrefixes><Prefix>dir%20x/sub%3F/</Prefix></CommonPrefixes><EncodingType>url</EncodingType>")));
    EXPECT_EQ(utText(listing.getPrefix()), "dir x/");
    EXPECT_EQ(utText(listing.getDelimiter()), "/");
    EXPECT_EQ(utText(listing.getMarker()), "a b");
    EXPECT_EQ(utText(listing.getNextMarker()), "n%");
    EXPECT_EQ(utText(listing.getEncodingType()), "url");
    EXPECT_EQ(*listing.getObjectList()->at(0)->getKey(), "dir x/a+b&c");
    EXPECT_EQ(*listing.getCommonPrefix()->at(0), "dir x/sub?/");

    Listing plain;  // without the encoding type nothing is decoded
    ASSERT_TRUE(plain.parseXml(utListing(utEntry("Contents", "<Key>a%20b+c</Key>"))));
    EXPECT_EQ(*plain.getObjectList()->at(0)->getKey(), "a%20b+c");

    // Three escapes that must fail the whole page: a percent sign with no digits, one that decodes
    // to a NUL, and one with a single digit.
    for (const char* key : {"100%", "a%00b", "%4"}) {
        Listing bad;
        EXPECT_FALSE(bad.parseXml(
            utListing(utEntry("Contents", std::string("<Key>") + key + "</Key>") + "<EncodingType>url</EncodingType>")))
            << key;
        EXPECT_EQ(bad.getSize(), 0);
    }
}

// A server may leave out NextMarker on a truncated page, and the next request then has to start
// after the last thing listed, be it a key or a prefix. With key "a" and prefix "d/" the marker is
// "d/"; with prefix "d/" and key "e" it is "e". Taking the smaller one would list some items
// twice.
TEST(WdcListObjectsInnerResponseTest, NextMarkerOfATruncatedPageIsTheGreaterOfLastKeyAndLastPrefix) {
    struct Case {
        std::string name, children;
        bool ok;
        std::string marker;
    };
    // A complete page resolves to true with the marker still null, so a true result doesn't
    // promise a marker. With nothing listed there is no place to continue from: the result is
    // false and the marker stays as it was, empty or null.
    for (const Case& c : std::vector<Case>{
             {"complete page", "<IsTruncated>false</IsTruncated>" + utEntry("Contents", "<Key>a</Key>"), true,
              "<null>"},
             {"marker given", "<IsTruncated>true</IsTruncated><NextMarker>m</NextMarker>", true, "m"},
             {"keys only",
              "<IsTruncated>true</IsTruncated>" + utEntry("Contents", "<Key>a</Key>") +
                  utEntry("Contents", "<Key>b</Key>"),
              true, "b"},
             {"prefix after the last key",
              "<IsTruncated>true</IsTruncated>" + utEntry("Contents", "<Key>a</Key>") +
                  "<CommonPrefixes><Prefix>d/</Prefix></CommonPrefixes>",
              true, "d/"},
             {"key after the last prefix",
              "<IsTruncated>true</IsTruncated><CommonPrefixes><Prefix>d/</Prefix></CommonPrefixes>" +
                  utEntry("Contents", "<Key>e</Key>"),
              true, "e"},
             {"prefixes only", "<IsTruncated>true</IsTruncated><CommonPrefixes><Prefix>p/</Prefix></CommonPrefixes>",
              true, "p/"},
             {"empty marker and nothing listed", "<IsTruncated>true</IsTruncated><NextMarker></NextMarker>", false, ""},
             {"nothing at all", "<IsTruncated>true</IsTruncated>", false, "<null>"},
         }) {
        Listing listing;
        ASSERT_TRUE(listing.parseXml(utListing(c.children))) << c.name;
        EXPECT_EQ(listing.resolveNextMarker(), c.ok) << c.name;
        EXPECT_EQ(utText(listing.getNextMarker()), c.marker) << c.name;
    }
    // For versions the last key is no substitute for a missing marker, because one key can have
    // several versions spread over pages. So this page fails to resolve although it lists "a".
    Listing versions;
    ASSERT_TRUE(
        versions.parseVersionsXml(utVersions("<IsTruncated>true</IsTruncated>" + utEntry("Version", "<Key>a</Key>"))));
    EXPECT_FALSE(versions.resolveNextMarker());
    Listing paged;
    ASSERT_TRUE(paged.parseVersionsXml(
        utVersions("<IsTruncated>true</IsTruncated><NextKeyMarker>a</NextKeyMarker><NextVersionIdMarker>v1"
                   "</NextVersionIdMarker>")));
    EXPECT_TRUE(paged.resolveNextMarker());
    EXPECT_EQ(utText(paged.getNextVersionIdMarker()), "v1");
}

// After clear the next marker is an empty string, where it was null before, so code that looks for
// a marker has to treat both as none. The bucket name survives.
TEST(WdcListObjectsInnerResponseTest, ClearEmptiesTheListsAndLeavesAnEmptyNextMarker) {
    Listing listing;
    ASSERT_TRUE(listing.parseXml(utListing("<Name>b</Name>" + utEntry("Contents", "<Key>a</Key>") +
                                           "<CommonPrefixes><Prefix>p</Prefix></CommonPrefixes>")));
    EXPECT_FALSE(listing.getNextMarker());
    listing.clear();
    EXPECT_EQ(listing.getSize(), 0);
    EXPECT_EQ(utText(listing.getNextMarker()), "");
    EXPECT_EQ(utText(listing.getBucket()), "b");
}
