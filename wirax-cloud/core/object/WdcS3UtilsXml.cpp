// WdcS3Utils: the XML twins and the S3 restore body.
#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"

WdcS3Utils::StringPtr WdcS3Utils::getXmlNodeValue(rapidxml::xml_node<char>* node, const char* name) {
    return WdcUtils::getXmlNodeValue(node, name);
}

WdcS3Utils::StringPtr WdcS3Utils::newXmlBuff(rapidxml::xml_document<char>* document) {
    return WdcUtils::newXmlBuff(document);
}

void WdcS3Utils::getCommonPrefix(rapidxml::xml_node<char>* node,
                                 const std::shared_ptr<std::vector<StringPtr>>& prefixes) {
    WdcUtils::getCommonPrefix(node, prefixes);
}

// Zero days leaves the Days element out, while 3 gives <Days>3</Days> inside the root.
WdcS3Utils::StringPtr WdcS3Utils::buildRestoreObjectXml(int days) {
    rapidxml::xml_document<char> doc;
    auto* root = doc.allocate_node(rapidxml::node_element, "RestoreRequest");
    doc.append_node(root);
    if (days != 0) {
        // rapidxml nodes keep pointers to their text, so the number is copied into the document's
        // pool; the temporary string is gone after this statement.
        root->append_node(
            doc.allocate_node(rapidxml::node_element, "Days", doc.allocate_string(std::to_string(days).c_str())));
    }
    // The text is made while doc still lives, since its pool owns the nodes.
    return newXmlBuff(&doc);
}
