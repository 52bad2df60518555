#include "wirax-cloud/core/object/response/WdcPutObjectInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include <string_view>
#include <vector>

#include "wirax-base/core/WcomXmlParse.h"
#include "wirax-cloud/core/WdcUtils.h"

bool WdcPutObjectInnerResponse::checkBody() {
    if (WdoHttpResponse::getStatus()->code != 0) return false;
    auto body = getBody();
    if (!body || body->find("<Error") == std::string::npos) return true;
    std::vector<char> text(body->begin(), body->end());
    text.push_back('\0');
    rapidxml::xml_document<char> document;
    try {
        WcomXmlParse::parse<0>(document, text.data());
    } catch (const rapidxml::parse_error&) {
        return true;
    }
    auto* root = document.first_node();
    if (root == nullptr || std::string_view(root->name(), root->name_size()) != "Error") return true;
    failStatus(3005, "the answer of PutObject is an error document: " +
                         WdcUtils::escapeControl(*WdcUtils::getXmlNodeValue(root, "Code")));
    return false;
}
