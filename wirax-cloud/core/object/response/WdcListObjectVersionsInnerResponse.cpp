/*
 * Reads one page of object versions and adds it to the lists already held, so pages can gather in
 * one response until clear is called. Versions and delete markers share one list, in that order.
 * Nothing is returned: a failure shows only in the status, which callers must check after each
 * parse.
 */
#include "wirax-cloud/core/object/response/WdcListObjectVersionsInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/response/WdcListingDecoder.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

void WdcListObjectVersionsInnerResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "ListObjectVersions");
    if (!expectRoot(root, "ListObjectVersions", "ListVersionsResult")) return;
    if (!WdcUtils::getTruncatedFromXml(root, truncated)) {
        failStatus(WdoCode::IOError, "ListObjectVersions answered an IsTruncated that is neither true nor false");
        return;
    }
    nextVersionIdMarker = WdcUtils::getXmlNodeValue(root, "NextVersionIdMarker");
    nextKeyMarker = WdcUtils::getXmlNodeValue(root, "NextKeyMarker");
    // These mark where the new page starts, so that decoding skips names from earlier pages. A key
    // sent as a%2541 decodes to a%41; decoded a second time it would turn into aA and name another
    // object.
    const size_t firstEntry = objectList->size();
    const size_t firstPrefix = commonPrefix->size();
    if (!WdcUtils::getObjectListWithKey(root, objectList, "Version") ||
        !WdcUtils::getObjectListWithKey(root, objectList, "DeleteMarker")) {
        // Versions may already be in the list when a delete marker fails, so the list goes back to
        // its length before this page.
        objectList->resize(firstEntry);
        failStatus(WdoCode::IOError, "ListObjectVersions answered an entry whose Size is no size");
        return;
    }
    WdcUtils::getCommonPrefix(root, commonPrefix);
    if (*WdcUtils::getXmlNodeValue(root, "EncodingType") == "url") {
        WdcListingDecoder decoder;
        decoder.decode(nextKeyMarker);
        decoder.decodeEntries(*objectList, firstEntry);
        decoder.decodeAll(*commonPrefix, firstPrefix);
        if (!decoder.ok()) {
            failStatus(WdoCode::IOError, "ListObjectVersions answered url-encoded names that do not decode: " +
                                             WdcUtils::escapeControl(decoder.firstBad()));
            return;
        }
    }
    if (truncated && nextKeyMarker->empty()) {
        failStatus(WdoCode::IOError,
                   "ListObjectVersions answered a truncated page without NextKeyMarker; the listing cannot go on");
    }
}

void WdcListObjectVersionsInnerResponse::clear() {
    objectList->clear();
    commonPrefix->clear();
    // New strings, not emptied ones, so a marker pointer handed out earlier keeps its text.
    nextKeyMarker = std::make_shared<std::string>();
    nextVersionIdMarker = std::make_shared<std::string>();
}
