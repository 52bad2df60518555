/*
 * Looks up child elements of a rapidxml node and sorts each lookup into text found, optional and
 * absent, required and missing, or no node at all.
 */
#include "wirax-base/core/WcomXmlField.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

WcomXmlField::Node WcomXmlField::child(Node node, const char* name) {
    if (node == nullptr) {
        return nullptr;
    }
    return name == nullptr ? node->first_node() : node->first_node(name, 0, true);
}

WcomXmlField::Found WcomXmlField::text(Node node, const char* name, bool required, std::string_view& out,
                                       const char* reader) {
    out = {};
    if (node == nullptr) {
        LOG(INFO) << reader << " Bad Rest Response";
        return Found::kNoNode;
    }
    if (Node field = name != nullptr ? child(node, name) : nullptr) {
        // The view copies nothing and takes its length from value_size, so it is valid only while
        // the document and its parsed buffer live.
        out = std::string_view(field->value(), field->value_size());
        return Found::kText;
    }
    if (!required) {
        return Found::kAbsent;
    }
    LOG(WARNING) << reader << " Not Found required value : " << (name != nullptr ? name : "");
    return Found::kMissing;
}
