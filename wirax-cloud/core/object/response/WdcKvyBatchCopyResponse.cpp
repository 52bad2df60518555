#include "wirax-cloud/core/object/response/WdcKvyBatchCopyResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"

bool WdcKvyBatchCopyResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "BatchCopy");
    if (WdoHttpResponse::getStatus()->code != 0) return false;
    copySuccessResult = WdcUtils::getBatchCopySuccessList(root);
    copyFailedResult = WdcUtils::getBatchCopyFailedList(root);
    return true;
}
