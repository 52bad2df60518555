#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/response/CommonPrefixes_t.h"
#include "wirax-cloud/core/object/response/WdcListingEntry.h"

class WdoObjectSummary;

// The result of one object listing: a ListObjects (version 1) answer read by parseXml, or
// an object-versions answer read by parseVersionsXml. The listing call makes one record per
// exchange, parses the body once and reads the getters.
//
// The members named like elements are filled by the reflection XML reader from the
// children of the body's root; every listed entry becomes a WdoObjectSummary as soon as it
// is read (ETag without its quotes, last-modified time in milliseconds or UNKNOWN_TIME,
// restore state and expiry, owner), so no view into the body outlives the parse. Entries
// and common prefixes are appended in document order, however they are interleaved. When
// the body names the url encoding type, keys, prefixes and markers are percent-decoded.
//
// A body that cannot be read makes the listing fail, as do a root of another name, a second
// IsTruncated, and an entry without Key or with a negative Size: the parse returns false,
// the response status becomes 3005 "cannot parse list result", and the record holds no
// entries and no prefixes, so a caller can never take a part of a listing for the whole of
// it. One thread at a time; not copyable (the members that
// collect entries point back at the record).
class WdcListObjectsInnerResponse : public WdcObjectHttpResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using SummaryList = std::vector<std::shared_ptr<WdoObjectSummary>>;

    enum EntryKind { CONTENTS, VERSION, DELETE_MARKER };

    // Members that take one listed entry or common prefix at a time from the reader.
    struct EntrySink {
        using record_type = WdcListingEntry;
        WdcListObjectsInnerResponse* owner;
        EntryKind kind;
        void accept(WdcListingEntry& entry) { owner->acceptEntry(entry, kind); }
    };
    struct PrefixSink {
        using record_type = CommonPrefixes_t;
        WdcListObjectsInnerResponse* owner;
        void accept(CommonPrefixes_t& item) { owner->acceptPrefix(item); }
    };
    // Takes the page's one IsTruncated flag into IsTruncated; a second flag fails the parse,
    // since which of two flags holds is no guess to make.
    struct TruncatedSink {
        using value_type = bool;
        WdcListObjectsInnerResponse* owner;
        bool seen = false;
        void accept(bool& flag);
    };

    WdcListObjectsInnerResponse();
    WdcListObjectsInnerResponse(const WdcListObjectsInnerResponse&) = delete;
    WdcListObjectsInnerResponse& operator=(const WdcListObjectsInnerResponse&) = delete;
    ~WdcListObjectsInnerResponse() override;

    // Read a ListBucketResult or ListVersionsResult body; false (and status 3005) when the
    // body cannot be read. The body is only read, and may be released afterwards. A versions
    // body puts its Version and DeleteMarker entries, in document order, after any Contents
    // entries; DeleteMarker entries are flagged as delete markers.
    bool parseXml(const std::string& body);
    bool parseVersionsXml(const std::string& body);

    // Empties the object list and the common prefixes; NextMarker becomes an empty string.
    void clear();

    // Fills NextMarker of a truncated ListObjects page that names none: the greater of the
    // last listed key and the last common prefix (a page may end with either). False for a
    // truncated page that gives no way on: neither NextMarker nor any key or prefix, or, for
    // a versions page, no NextKeyMarker. True and nothing changed for a complete page.
    bool resolveNextMarker();

    const std::shared_ptr<SummaryList>& getObjectList() const { return objectList; }
    const std::shared_ptr<std::vector<StringPtr>>& getCommonPrefix() const { return commonPrefix; }
    void setNextMarker(StringPtr marker) { NextMarker = std::move(marker); }
    StringPtr getNextMarker() const { return NextMarker; }
    StringPtr getNextKeyMarker() const { return NextKeyMarker; }
    StringPtr getNextVersionIdMarker() const { return NextVersionIdMarker; }
    bool isTruncated() const { return IsTruncated; }
    int64_t getMaxKeys() const { return MaxKeys; }
    // Common prefixes plus listed objects.
    int64_t getSize() const;
    StringPtr getMarker() const { return Marker; }
    StringPtr getBucket() const { return Name; }
    StringPtr getPrefix() const { return Prefix; }
    StringPtr getDelimiter() const { return Delimiter; }
    StringPtr getEncodingType() const { return EncodingType; }

    // Members named like the elements that fill them (the reader's descriptor lists them).
    StringPtr Name;
    StringPtr Prefix;
    StringPtr Marker;
    long MaxKeys = 0;
    StringPtr Delimiter;
    bool IsTruncated = false;
    TruncatedSink IsTruncatedFlag{this};
    StringPtr NextMarker;
    EntrySink Contents{this, CONTENTS};
    EntrySink Version{this, VERSION};
    EntrySink DeleteMarker{this, DELETE_MARKER};
    PrefixSink CommonPrefixes{this};
    StringPtr EncodingType;
    StringPtr NextKeyMarker;
    StringPtr NextVersionIdMarker;

private:
    bool parse(const std::string& body, const char* rootName, const char* entryPoint, bool versions);
    void acceptEntry(WdcListingEntry& entry, EntryKind kind);
    void acceptPrefix(const CommonPrefixes_t& item);
    // Percent-decodes the keys, prefixes and markers of a body with the url encoding type.
    void decodeUrlEncoding();

    std::shared_ptr<SummaryList> objectList = std::make_shared<SummaryList>();
    // Version and DeleteMarker entries in document order until a versions parse ends.
    SummaryList versionEntries;
    bool versionsListing = false;
    std::shared_ptr<std::vector<StringPtr>> commonPrefix = std::make_shared<std::vector<StringPtr>>();
};
