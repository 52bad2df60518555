#include "wirax-store/core/auth/WdoAuthStsAssumeRoleResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomXmlField.h"
#include "wirax-base/core/WcomXmlParse.h"
#include "wirax-store/core/auth/WdoAuthStsUtils.h"

void WdoAuthStsAssumeRoleResponse::parseXml(std::string& body) {
    size_t start = 0;
    if (body.size() >= 3 && static_cast<unsigned char>(body[0]) == 0xEF &&
        static_cast<unsigned char>(body[1]) == 0xBB && static_cast<unsigned char>(body[2]) == 0xBF) {
        start = 3;
    }
    // rapidxml parses a zero-terminated buffer in place; the string's own buffer is one.
    rapidxml::xml_document<char> doc;
    try {
        WcomXmlParse::parse<0>(doc, body.data() + start);
    } catch (const rapidxml::parse_error&) {
        LOG(INFO) << "parseXml"
                  << " Bad Rest Response";
        return;
    }
    rapidxml::xml_node<char>* root = doc.first_node(rootName_, 0, true);
    if (root == nullptr) {
        return;
    }
    WdoAuthStsUtils::getNodeString(root, "RequestId", requestId_, nullptr, true);
    // A missing field is logged and read as empty.
    auto required = [](rapidxml::xml_node<char>* parent, const char* name) {
        std::string_view text;
        WcomXmlField::text(parent, name, true, text);
        return std::make_shared<std::string>(text);
    };
    if (rapidxml::xml_node<char>* user = WcomXmlField::child(root, "AssumedRoleUser")) {
        auto arn = required(user, "Arn");
        auto id = required(user, "AssumedRoleId");
        assumedRole_ = std::make_shared<WdoAuthStsAssumedRole>(arn, id);
    }
    if (rapidxml::xml_node<char>* node = WcomXmlField::child(root, "Credentials")) {
        auto id = required(node, "AccessKeyId");
        auto secret = required(node, "AccessKeySecret");
        auto token = required(node, "SecurityToken");
        auto expiration = required(node, "Expiration");
        auto parsed = std::make_shared<WdoAuthCredentials>(id, secret, token, 0);
        parsed->expiration = expiration;
        credentials_ = parsed;
    }
}
