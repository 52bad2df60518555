// WdcKvyUtils: the XML twins and the Kvy-only request bodies.
#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"

namespace {

using Node = rapidxml::xml_node<char>;
using Document = rapidxml::xml_document<char>;

// Appends an element and returns it, so calls can be nested to build a path. The document stores
// pointers, not copies: the text is therefore copied into the document's own pool, while the name
// must outlive the document, as the string literals here do.
Node* kvyXmlAdd(Document& doc, Node* parent, const char* name, const std::string* text = nullptr) {
    Node* node = doc.allocate_node(rapidxml::node_element, name, text ? doc.allocate_string(text->c_str()) : nullptr);
    parent->append_node(node);
    return node;
}

}  // namespace

WdcKvyUtils::StringPtr WdcKvyUtils::getXmlNodeValue(rapidxml::xml_node<char>* node, const char* name) {
    return WdcUtils::getXmlNodeValue(node, name);
}

WdcKvyUtils::StringPtr WdcKvyUtils::newXmlBuff(rapidxml::xml_document<char>* document) {
    return WdcUtils::newXmlBuff(document);
}

// One Object per map entry, in map order; the map must not be null. An empty source or target only
// leaves out its own element, the Object stays.
WdcKvyUtils::StringPtr WdcKvyUtils::buildBatchCopyObjectsXml(const std::shared_ptr<WdoStringPairMap>& copies) {
    Document doc;
    Node* root = kvyXmlAdd(doc, &doc, "Copy");
    for (const auto& [source, target] : *copies) {
        Node* object = kvyXmlAdd(doc, root, "Object");
        if (source && !source->empty()) kvyXmlAdd(doc, object, "SourceKey", source.get());
        if (target && !target->empty()) kvyXmlAdd(doc, object, "TargetKey", target.get());
    }
    return newXmlBuff(&doc);
}

// With 3 days and tier "Bulk" the root gets Days = 3 and JobParameters/Tier = Bulk. Zero days or
// an empty tier leaves out that part, JobParameters included.
WdcKvyUtils::StringPtr WdcKvyUtils::buildRestoreObjectXml(int days, const StringPtr& tier) {
    Document doc;
    Node* root = kvyXmlAdd(doc, &doc, "RestoreRequest");
    const std::string daysText = std::to_string(days);
    if (days != 0) kvyXmlAdd(doc, root, "Days", &daysText);
    if (tier && !tier->empty()) kvyXmlAdd(doc, kvyXmlAdd(doc, root, "JobParameters"), "Tier", tier.get());
    return newXmlBuff(&doc);
}

WdcKvyUtils::StringPtr WdcKvyUtils::buildPutArchiveDirectReadXml(bool enabled) {
    Document doc;
    const std::string flag = enabled ? "true" : "false";
    // The inner call runs first and returns the root element, which becomes the parent of Enabled.
    kvyXmlAdd(doc, kvyXmlAdd(doc, &doc, "ArchiveDirectReadConfiguration"), "Enabled", &flag);
    return newXmlBuff(&doc);
}
