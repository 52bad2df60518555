#include "wirax-cloud/core/object/response/WdcCompleteMultipartUploadInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include <string_view>

#include "wirax-cloud/core/WdcUtils.h"

bool WdcCompleteMultipartUploadInnerResponse::readBody(std::string& body, bool unquoteEtag, bool withLocation) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "CompleteMultipartUpload");
    if (WdoHttpResponse::getStatus()->code != 0) return false;
    // A store may answer a complete with 200 and report its failure in an error document.
    if (root != nullptr && std::string_view(root->name(), root->name_size()) == "Error") {
        failStatus(3005, "the answer of CompleteMultipartUpload is an error document: " +
                             WdcUtils::escapeControl(*WdcUtils::getXmlNodeValue(root, "Code")));
        return false;
    }
    if (!expectRoot(root, "CompleteMultipartUpload", "CompleteMultipartUploadResult")) return false;
    bucket = WdcUtils::getXmlNodeValue(root, "Bucket");
    object = WdcUtils::getXmlNodeValue(root, "Key");
    etag = WdcUtils::getXmlNodeValue(root, "ETag");
    if (unquoteEtag && etag->size() > 2 && etag->front() == '"' && etag->back() == '"') {
        etag = std::make_shared<std::string>(etag->substr(1, etag->size() - 2));
    }
    if (withLocation) location = WdcUtils::getXmlNodeValue(root, "Location");
    return true;
}

void WdcCompleteMultipartUploadInnerResponse::adoptObject(const StringPtr& bucketName, const StringPtr& key,
                                                          const StringPtr& objectEtag, const StringPtr& objectVersionId,
                                                          const StringPtr& crc64) {
    auto text = [](const StringPtr& value) { return std::make_shared<std::string>(value ? *value : std::string()); };
    bucket = text(bucketName);
    object = text(key);
    etag = text(objectEtag);
    versionId = text(objectVersionId);
    checksumCrc64 = text(crc64);
}
