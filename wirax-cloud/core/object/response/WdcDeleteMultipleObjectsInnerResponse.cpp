#include "wirax-cloud/core/object/response/WdcDeleteMultipleObjectsInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoObjectDeleteResult.h"

WdcDeleteMultipleObjectsInnerResponse::WdcDeleteMultipleObjectsInnerResponse()
    : deleteResults(std::make_shared<DeleteResultList>()), deleteErrors(std::make_shared<DeleteResultList>()) {}

bool WdcDeleteMultipleObjectsInnerResponse::parseXml(std::string& body, bool urlEncoded) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "DeleteMultipleObjects");
    // Even a quiet answer, which lists failures only, is a DeleteResult document: any other
    // body would report that nothing failed.
    if (!expectRoot(root, "DeleteMultipleObjects", "DeleteResult")) return false;
    deleteResults = WdcUtils::getDeleteResult(root, urlEncoded);
    deleteErrors = WdcUtils::getDeleteErrors(root, urlEncoded);
    return true;
}
