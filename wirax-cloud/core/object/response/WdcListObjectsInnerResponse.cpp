/*
 * Parses object and version listings by mapping XML elements to members through the descriptors
 * below. Both public parsers share parse, which reads the document, percent-decodes the names if
 * the page asks for it, and then joins the parked version entries to the object list. The accept
 * methods turn what was read into summaries and prefixes, and throw on a bad item; parse catches
 * that, empties the lists and sets status 3005. After a good parse, resolveNextMarker settles
 * where the next page starts. Call clear before parsing another page, because decoding walks the
 * whole lists and not just the new entries.
 */
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"

#include <exception>
#include <stdexcept>
#include <string_view>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoObjectSummaryDeleteMarker.h"
#include "wirax-store/core/WdoObjectSummaryVersion.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "zdqlibs/include/vorbek/xml_reader.h"
#include "zdqlibs/include/zdq/time_util.h"

template <>
struct zdq::reflection::descriptor<Owner_t> {
    static constexpr auto members =
        std::make_tuple(member("ID", &Owner_t::ID), member("DisplayName", &Owner_t::DisplayName));
};

template <>
struct zdq::reflection::descriptor<CommonPrefixes_t> {
    static constexpr auto members = std::make_tuple(member("Prefix", &CommonPrefixes_t::Prefix));
};

template <>
struct zdq::reflection::descriptor<WdcListingEntry> {
    using E = WdcListingEntry;
    static constexpr auto members =
        std::make_tuple(member("Key", &E::Key), member("ETag", &E::ETag), member("StorageClass", &E::StorageClass),
                        member("VersionId", &E::VersionId), member("RestoreInfo", &E::RestoreInfo),
                        member("Size", &E::Size), member("LastModified", &E::LastModified),
                        member("IsLatest", &E::IsLatest), member("Type", &E::Type), member("Owner", &E::Owner));
};

template <>
struct zdq::reflection::descriptor<WdcListObjectsInnerResponse> {
    using R = WdcListObjectsInnerResponse;
    // IsTruncated is bound to the IsTruncatedFlag sink and not to the plain bool, so that a
    // repeated element is noticed; the sink sets the bool.
    static constexpr auto members = std::make_tuple(
        member("Name", &R::Name), member("Prefix", &R::Prefix), member("Marker", &R::Marker),
        member("MaxKeys", &R::MaxKeys), member("Delimiter", &R::Delimiter), member("IsTruncated", &R::IsTruncatedFlag),
        member("NextMarker", &R::NextMarker), member("Contents", &R::Contents), member("Version", &R::Version),
        member("DeleteMarker", &R::DeleteMarker), member("CommonPrefixes", &R::CommonPrefixes),
        member("EncodingType", &R::EncodingType), member("NextKeyMarker", &R::NextKeyMarker),
        member("NextVersionIdMarker", &R::NextVersionIdMarker));
};

namespace {

using StringPtr = std::shared_ptr<std::string>;

// A text of the body as an owned string, its references decoded.
StringPtr decodedCopy(std::string_view text) {
    auto copy = std::make_shared<std::string>();
    vorbek::detail::append_decoded(*copy, text);
    return copy;
}

// Removes one pair of surrounding double quotes from a text longer than two characters.
void stripQuotePair(std::string& text) {
    // A text of just two quotes stays as it is, while "abc" in quotes becomes abc.
    if (text.size() > 2 && text.front() == '"' && text.back() == '"') {
        text.pop_back();
        text.erase(0, 1);
    }
}

// Restore state and expiry of a RestoreInfo text such as
// 'ongoing-request="false", expiry-date="Fri, 23 Dec 2012 00:00:00 GMT"'.
void applyRestoreInfo(std::string_view raw, WdoObjectSummary& summary) {
    if (raw.empty()) return;
    std::string text;
    vorbek::detail::append_decoded(text, raw);  // references decoded; a NUL fails the listing
    // The words are looked for anywhere in the text, "true" first; with neither, the restore
    // status is not set.
    if (text.find("true") != std::string::npos) {
        summary.setRestoreStatus(WDO_RESTORE_STATUS_RESTORING);
    } else if (text.find("false") != std::string::npos) {
        summary.setRestoreStatus(WDO_RESTORE_STATUS_COMPLETED);
    }
    WdoStrUtil::StringList pieces;
    WdoStrUtil::splitString(text, "expiry-date=", pieces);
    // For the example above, the second piece is the quoted date, which then loses its quotes. Any
    // other number of pieces leaves the expiry unset.
    if (pieces.size() == 2 && pieces[1] && !pieces[1]->empty()) {
        auto expiry = std::make_shared<std::string>(*pieces[1]);
        stripQuotePair(*expiry);
        summary.setRestoreExpires(std::move(expiry));
    }
}

int64_t lastModifiedMillis(std::string_view text) {
    const auto [ok, seconds] =
        zdq::time_util::get_timestamp<zdq::time_format::iso8601>(vorbek::detail::trim_blanks(text));
    // An unreadable date does not fail the page; it becomes UNKNOWN_TIME. A readable one goes from
    // seconds to milliseconds, 10 to 10000.
    return ok ? seconds * 1000 : WdoObjectSummary::UNKNOWN_TIME;
}

// In-place percent-decoding of an owned text; false on a bad escape.
bool urlDecodeInPlace(StringPtr& text) {
    // Null texts and those without % or + need no decoding and keep their string.
    if (!text || text->find_first_of("%+") == std::string::npos) return true;
    StringPtr decoded;
    // A key with a NUL byte would name another object wherever it becomes a C string.
    if (WdcUtils::urlDecode(text, decoded) != 0 || !decoded || decoded->find('\0') != std::string::npos) return false;
    // The pointer is swapped only after a full success, so a false return leaves the text
    // unchanged.
    text = std::move(decoded);
    return true;
}

}  // namespace

WdcListObjectsInnerResponse::WdcListObjectsInnerResponse() = default;

WdcListObjectsInnerResponse::~WdcListObjectsInnerResponse() = default;

bool WdcListObjectsInnerResponse::parseXml(const std::string& body) {
    return parse(body, "ListBucketResult", "parseXml", false);
}

bool WdcListObjectsInnerResponse::parseVersionsXml(const std::string& body) {
    return parse(body, "ListVersionsResult", "parseVersionsXml", true);
}

bool WdcListObjectsInnerResponse::parse(const std::string& body, const char* rootName, const char* entryPoint,
                                        bool versions) {
    // Remembered for resolveNextMarker, which follows different rules for the two kinds of
    // listing.
    versionsListing = versions;
    // Reset for each document, or the second page read into this object would fail as a repeated
    // IsTruncated.
    IsTruncatedFlag.seen = false;
    try {
        // Decoding stays inside the try, so a bad escape is handled like broken XML.
        vorbek::read_document(*this, body, rootName);
        decodeUrlEncoding();
    } catch (const std::exception& error) {
        LOG(INFO) << entryPoint << " cannot parse list result: " << WdcUtils::escapeControl(error.what());
        // The reader may have added entries before it failed; all are dropped so that no partial
        // page is taken for a listing.
        objectList->clear();
        versionEntries.clear();
        commonPrefix->clear();
        setStatus(3005, std::make_shared<std::string>("cannot parse list result"));
        return false;
    }
    // Version entries join the list only once the whole page has been read and decoded.
    if (versions) {
        objectList->insert(objectList->end(), std::make_move_iterator(versionEntries.begin()),
                           std::make_move_iterator(versionEntries.end()));
    }
    versionEntries.clear();
    return true;
}

void WdcListObjectsInnerResponse::TruncatedSink::accept(bool& flag) {
    if (seen) throw std::runtime_error("a second IsTruncated");
    seen = true;
    owner->IsTruncated = flag;
}

// Uses up the entry: its owned texts are moved into a summary of the class that fits the kind.
// Contents go straight to objectList, while versions and delete markers wait in versionEntries in
// the order they are accepted. The checks come before anything is stored.
void WdcListObjectsInnerResponse::acceptEntry(WdcListingEntry& entry, EntryKind kind) {
    // An entry names an object: without a key it names none, and no object has a negative size.
    if (!entry.Key) throw std::runtime_error("a listed entry without Key");
    if (entry.Size < 0) throw std::runtime_error("a listed entry with a negative Size");
    std::shared_ptr<WdoObjectSummary> summary;
    switch (kind) {
        case CONTENTS:
            summary = std::make_shared<WdoObjectSummary>();
            break;
        case VERSION:
            summary = std::make_shared<WdoObjectSummaryVersion>();
            break;
        case DELETE_MARKER:
            summary = std::make_shared<WdoObjectSummaryDeleteMarker>();
            summary->setIsDeleteMarker(true);
            break;
    }
    if (entry.ETag) stripQuotePair(*entry.ETag);
    summary->setKey(std::move(entry.Key));
    summary->setEtag(std::move(entry.ETag));
    summary->setStorageClass(std::move(entry.StorageClass));
    summary->setVersionId(std::move(entry.VersionId));
    summary->setSize(entry.Size);
    summary->setIsLatest(entry.IsLatest);
    summary->setType(std::move(entry.Type));
    summary->setLastModified(lastModifiedMillis(entry.LastModified));
    applyRestoreInfo(entry.RestoreInfo, *summary);
    if (entry.Owner) {
        // Owner texts are copied into strings of their own, with references such as &amp; resolved
        // on the way.
        summary->setOwnerId(decodedCopy(entry.Owner->ID));
        summary->setOwnerDisplayName(decodedCopy(entry.Owner->DisplayName));
    }
    (kind == CONTENTS ? *objectList : versionEntries).push_back(std::move(summary));
}

void WdcListObjectsInnerResponse::acceptPrefix(const CommonPrefixes_t& item) {
    commonPrefix->push_back(decodedCopy(item.Prefix));
}

void WdcListObjectsInnerResponse::decodeUrlEncoding() {
    // The page's own EncodingType decides, in any letter case; without it, a % in a key is an
    // ordinary character.
    if (!EncodingType || !vorbek::detail::equals_ignore_case(*EncodingType, "url")) return;
    auto decodeOrFail = [](StringPtr& text) {
        if (!urlDecodeInPlace(text)) throw std::runtime_error("bad percent-encoding");
    };
    // NextVersionIdMarker is not in this list and stays as sent.
    for (StringPtr* text : {&Prefix, &Marker, &Delimiter, &NextMarker, &NextKeyMarker}) decodeOrFail(*text);
    for (auto& prefix : *commonPrefix) decodeOrFail(prefix);
    // This runs before parse joins the two lists, so the parked entries must be walked as well.
    for (SummaryList* list : {objectList.get(), &versionEntries}) {
        for (auto& summary : *list) {
            StringPtr key = summary->getKey();
            decodeOrFail(key);
            // Decoding replaces the local pointer, not the string behind it, so the key has to be
            // set again.
            summary->setKey(std::move(key));
        }
    }
}

void WdcListObjectsInnerResponse::clear() {
    objectList->clear();
    commonPrefix->clear();
    // A marker left over from the last page would be taken by resolveNextMarker as the next one.
    NextMarker = std::make_shared<std::string>();
}

// Returns false when the page is truncated but gives no point to go on from; a complete page is
// true without a marker. A versions listing needs the NextKeyMarker of the answer, whereas an
// object listing can work out its own.
bool WdcListObjectsInnerResponse::resolveNextMarker() {
    if (!IsTruncated) return true;
    if (versionsListing) return NextKeyMarker && !NextKeyMarker->empty();
    if (NextMarker && !NextMarker->empty()) return true;
    // Without a NextMarker, the last key and last prefix are compared: a.txt and b/ give b/, while
    // c.txt and b/ give c.txt. Taking the smaller one would list part of the page again.
    StringPtr lastKey = !objectList->empty() ? objectList->back()->getKey() : nullptr;
    StringPtr lastPrefix = !commonPrefix->empty() ? commonPrefix->back() : nullptr;
    // An empty name counts as absent, since an empty marker would start the listing over.
    if (lastKey && lastKey->empty()) lastKey = nullptr;
    if (lastPrefix && lastPrefix->empty()) lastPrefix = nullptr;
    if (!lastKey && !lastPrefix) return false;
    // Keys and prefixes come back in byte order, so the greater one is where the page ended.
    const StringPtr& marker = !lastPrefix || (lastKey && *lastKey > *lastPrefix) ? lastKey : lastPrefix;
    // A copy, so that changing the marker cannot alter the key or prefix in the lists.
    NextMarker = std::make_shared<std::string>(*marker);
    return true;
}

int64_t WdcListObjectsInnerResponse::getSize() const {
    // Prefixes count as well: 3 objects and 2 prefixes give 5.
    return static_cast<int64_t>(commonPrefix->size() + objectList->size());
}
