#include "wirax-cloud/core/object/response/WdcKvyBatchCopyResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"

bool WdcKvyBatchCopyResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    WdcInnerCallSteps::XmlNode* root = nullptr;
    if (!WdcInnerCallSteps::parseXmlBody(body, document, root)) return false;
    copySuccessResult = WdcUtils::getBatchCopySuccessList(root);
    copyFailedResult = WdcUtils::getBatchCopyFailedList(root);
    return true;
}
