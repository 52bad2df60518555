/*
 * Turns the XML answer into one flag and keeps apart a failed parse, which fails the status, and
 * an answer without Enabled, which leaves the flag as it was.
 */
#include "wirax-cloud/core/object/response/WdcKvyGetArchiveDirectReadResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoStatus.h"

void WdcKvyGetArchiveDirectReadResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "GetArchiveDirectRead");
    if (getStatus()->code != 0) {
        failStatus(WdoCode::IOError, "cannot parse list result");
        return;
    }
    if (!root) return;
    auto* node = root->first_node("Enabled");
    if (!node) return;
    const std::string text(node->value(), node->value_size());
    enabled = text == "true" || text == "1" || text == "TRUE" || text == "True";
}
