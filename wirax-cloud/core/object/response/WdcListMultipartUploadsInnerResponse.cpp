/*
 * Turns one page of an upload listing from XML into the response's fields. The encoding type is
 * read first, since it decides whether the names read after it are percent-decoded. The checks
 * stand between the reads, so a false return can leave some fields already filled beside the
 * failed status. Callers must therefore go by the return value before they use a field.
 */
#include "wirax-cloud/core/object/response/WdcListMultipartUploadsInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoObjectListPartResult.h"

namespace {
// A text the store percent-encoded; one that does not decode stays as sent.
std::shared_ptr<std::string> uploadsDecoded(const std::shared_ptr<std::string>& text, bool encoded) {
    // On an encoded page a%2Fb becomes a/b; a null text or a plain page passes through as the same
    // pointer.
    if (!encoded || !text) return text;
    std::shared_ptr<std::string> decoded;
    return WdcUtils::urlDecode(text, decoded) == 0 && decoded ? decoded : text;
}
}  // namespace

bool WdcListMultipartUploadsInnerResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "ListMultipartUploads");
    if (!expectRoot(root, "ListMultipartUploads", "ListMultipartUploadsResult")) return false;
    encodingType = WdcUtils::getXmlNodeValue(root, "EncodingType");
    const bool encoded = *encodingType == "url";
    bucket = WdcUtils::getXmlNodeValue(root, "Bucket");
    keyMarker = uploadsDecoded(WdcUtils::getXmlNodeValue(root, "KeyMarker"), encoded);
    // Upload id markers are kept as sent even on an encoded page; only names are decoded.
    uploadIdMarker = WdcUtils::getXmlNodeValue(root, "UploadIdMarker");
    nextKeyMarker = uploadsDecoded(WdcUtils::getXmlNodeValue(root, "NextKeyMarker"), encoded);
    nextUploadIdMarker = WdcUtils::getXmlNodeValue(root, "NextUploadIdMarker");
    delimiter = uploadsDecoded(WdcUtils::getXmlNodeValue(root, "Delimiter"), encoded);
    prefix = uploadsDecoded(WdcUtils::getXmlNodeValue(root, "Prefix"), encoded);
    maxUploads = 0;
    // A missing MaxUploads is only logged, while one that is no number ends the parse.
    switch (WdcUtils::getXmlNumber(root, "MaxUploads", maxUploads)) {
        case WdcUtils::XmlNumber::kAbsent:
            LOG(INFO) << "parseXml cannot parse maxUploads";
            break;
        case WdcUtils::XmlNumber::kNumber:
            break;
        case WdcUtils::XmlNumber::kBad:
            failStatus(3005, "the answer of ListMultipartUploads holds a MaxUploads that is no number");
            return false;
    }
    if (!WdcUtils::getTruncatedFromXml(root, truncated)) {
        failStatus(3005, "the answer of ListMultipartUploads holds an IsTruncated that is neither true nor false");
        return false;
    }
    uploadList = WdcUtils::getUploadList(root);
    // A new list for each parse, so parsing again replaces the prefixes instead of adding to them.
    auto prefixes = std::make_shared<PrefixList>();
    WdcUtils::getCommonPrefix(root, prefixes);
    // The two list readers are not told of the encoding, so their names are decoded afterwards.
    if (encoded) {
        for (auto& upload : *uploadList) upload->setKey(uploadsDecoded(upload->getKey(), true));
        for (auto& entry : *prefixes) entry = uploadsDecoded(entry, true);
    }
    commonPrefix = prefixes;
    if (truncated && nextKeyMarker->empty()) {
        // Paging from an empty marker would start the listing again.
        failStatus(3005, "the answer of ListMultipartUploads is truncated but names no next key marker");
        return false;
    }
    return true;
}
