// WdcUtils: the readers of the object operations' XML answers and the builders of their
// XML request bodies.
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <iterator>
#include <unordered_set>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoBatchCopySummary.h"
#include "wirax-store/core/WdoBucketInventoryConfiguration.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoObjectDeleteResult.h"
#include "wirax-store/core/WdoObjectListPartResult.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "zdqlibs/include/zdq/time_util.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
using Node = rapidxml::xml_node<char>;
using Document = rapidxml::xml_document<char>;

StringPtr xmlString(std::string_view text = {}) { return std::make_shared<std::string>(text); }

StringPtr xmlText(Node* node) { return xmlString(std::string_view(node->value(), node->value_size())); }

Node* xmlChild(Node* node, const char* name) { return node != nullptr ? node->first_node(name) : nullptr; }

// A text longer than two characters loses one pair of surrounding double quotes.
StringPtr xmlStripQuotes(StringPtr text) {
    if (text->size() > 2 && text->front() == '"' && text->back() == '"') {
        text->pop_back();
        text->erase(0, 1);
    }
    return text;
}

StringPtr xmlDecodedKey(StringPtr key, bool urlEncoded) {
    if (!urlEncoded) return key;
    StringPtr decoded;
    return WdcUtils::urlDecode(key, decoded) == 0 && decoded ? decoded : key;
}

// Documents keep pointers to their texts: every text goes into the document's own pool.
Node* xmlAdd(Document& doc, Node* parent, const char* name, const StringPtr& text = nullptr) {
    const char* value = text ? doc.allocate_string(text->c_str()) : nullptr;
    Node* node = doc.allocate_node(rapidxml::node_element, name, value);
    parent->append_node(node);
    return node;
}

Node* xmlAddWhenPresent(Document& doc, Node* parent, const char* name, const StringPtr& text) {
    return text && !text->empty() ? xmlAdd(doc, parent, name, text) : nullptr;
}

}  // namespace

// --- readers ----------------------------------------------------------------------------------

StringPtr WdcUtils::getXmlNodeValue(XmlNode* node, const char* name) {
    Node* found = xmlChild(node, name);
    return found != nullptr ? xmlText(found) : xmlString();
}

bool WdcUtils::getTruncatedFromXml(XmlNode* node, bool& truncated) {
    truncated = false;
    Node* flag = xmlChild(node, "IsTruncated");
    if (flag == nullptr) return true;
    // Two flags could say both: which one holds is no guess to make.
    if (flag->next_sibling("IsTruncated") != nullptr) return false;
    std::string_view text(flag->value(), flag->value_size());
    const size_t first = text.find_first_not_of(" \t\r\n");
    text = first == std::string_view::npos ? std::string_view() : text.substr(first);
    text = text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
    if (WdoStrUtil::equalsIgnoreCase(std::string(text), std::string("true"))) {
        truncated = true;
        return true;
    }
    return WdoStrUtil::equalsIgnoreCase(std::string(text), std::string("false"));
}

WdcUtils::XmlNumber WdcUtils::getXmlNumber(XmlNode* node, const char* name, int64_t& out, int64_t min, int64_t max) {
    Node* child = xmlChild(node, name);
    if (child == nullptr) return XmlNumber::kAbsent;
    int64_t value = 0;
    if (!WdoStrUtil::stoll(xmlText(child), value) || value < min || value > max) return XmlNumber::kBad;
    out = value;
    return XmlNumber::kNumber;
}

void WdcUtils::getCommonPrefix(XmlNode* node, const std::shared_ptr<std::vector<StringPtr>>& prefixes) {
    for (Node* item = xmlChild(node, "CommonPrefixes"); item != nullptr; item = item->next_sibling("CommonPrefixes")) {
        if (Node* prefix = item->first_node("Prefix")) prefixes->push_back(xmlText(prefix));
    }
}

bool WdcUtils::parseObjectSummaryCommonElements(XmlNode* entry, const std::shared_ptr<WdoObjectSummary>& summary) {
    if (Node* key = xmlChild(entry, "Key")) summary->setKey(xmlText(key));
    if (Node* version = xmlChild(entry, "VersionId")) {
        summary->setVersionId(xmlText(version));
        if (Node* latest = xmlChild(entry, "IsLatest")) summary->setIsLatest(*xmlText(latest) == "true");
    }
    if (Node* type = xmlChild(entry, "Type")) summary->setType(xmlText(type));
    if (Node* etag = xmlChild(entry, "ETag")) summary->setEtag(xmlStripQuotes(xmlText(etag)));
    summary->setLastModified(WdoObjectSummary::UNKNOWN_TIME);
    if (Node* modified = xmlChild(entry, "LastModified")) {
        const auto [ok, seconds] = zdq::time_util::get_timestamp<zdq::time_format::iso8601>(
            std::string_view(modified->value(), modified->value_size()));
        if (ok) summary->setLastModified(seconds * 1000);
    }
    int64_t size = 0;
    if (getXmlNumber(entry, "Size", size, 0) == XmlNumber::kBad) {
        LOG(ERROR) << "parse size failed " << escapeControl(*getXmlNodeValue(entry, "Size"));
        return false;
    }
    summary->setSize(size);
    if (Node* storageClass = xmlChild(entry, "StorageClass")) summary->setStorageClass(xmlText(storageClass));
    if (Node* owner = xmlChild(entry, "Owner")) {
        if (Node* id = owner->first_node("ID")) summary->setOwnerId(xmlText(id));
        if (Node* name = owner->first_node("DisplayName")) summary->setOwnerDisplayName(xmlText(name));
    }
    // The restore state does not depend on the owner: a listing without owners still
    // reports restored objects.
    if (Node* restore = xmlChild(entry, "RestoreInfo")) {
        const StringPtr text = xmlText(restore);
        if (text->find("true") != std::string::npos) {
            summary->setRestoreStatus(WDO_RESTORE_STATUS_RESTORING);
        } else if (text->find("false") != std::string::npos) {
            summary->setRestoreStatus(WDO_RESTORE_STATUS_COMPLETED);
        }
        WdoStrUtil::StringList pieces;
        WdoStrUtil::splitString(*text, "expiry-date=", pieces);
        if (pieces.size() == 2 && pieces[1] && !pieces[1]->empty()) {
            summary->setRestoreExpires(xmlStripQuotes(xmlString(*pieces[1])));
        }
    }
    return true;
}

bool WdcUtils::getObjectListWithKey(XmlNode* node, const std::shared_ptr<SummaryList>& list, const char* entryName) {
    const bool deleteMarker = std::string_view(entryName) == "DeleteMarker";
    for (Node* entry = xmlChild(node, entryName); entry != nullptr; entry = entry->next_sibling(entryName)) {
        auto summary = std::make_shared<WdoObjectSummary>();
        if (!parseObjectSummaryCommonElements(entry, summary)) return false;
        if (deleteMarker) summary->setIsDeleteMarker(true);
        list->push_back(std::move(summary));
    }
    return true;
}

bool WdcUtils::getObjectList(XmlNode* node, const std::shared_ptr<SummaryList>& list) {
    return getObjectListWithKey(node, list, "Contents");
}

std::shared_ptr<WdcUtils::DeleteResultList> WdcUtils::getDeleteResult(XmlNode* node, bool urlEncoded) {
    auto results = std::make_shared<DeleteResultList>();
    for (Node* entry = xmlChild(node, "Deleted"); entry != nullptr; entry = entry->next_sibling("Deleted")) {
        auto result = std::make_shared<WdoObjectDeleteResult>();
        if (Node* key = entry->first_node("Key")) result->key = xmlDecodedKey(xmlText(key), urlEncoded);
        if (Node* marker = entry->first_node("DeleteMarker")) result->deleteMarker = *xmlText(marker) != "false";
        if (Node* version = entry->first_node("DeleteMarkerVersionId"))
            result->deleteMarkerVersionId = xmlText(version);
        results->push_back(std::move(result));
    }
    return results;
}

std::shared_ptr<WdcUtils::DeleteResultList> WdcUtils::getDeleteErrors(XmlNode* node, bool urlEncoded) {
    auto errors = std::make_shared<DeleteResultList>();
    for (Node* entry = xmlChild(node, "Error"); entry != nullptr; entry = entry->next_sibling("Error")) {
        auto error = std::make_shared<WdoObjectDeleteResult>();
        if (Node* key = entry->first_node("Key")) error->key = xmlDecodedKey(xmlText(key), urlEncoded);
        error->errorCode = getXmlNodeValue(entry, "Code");
        error->errorMessage = getXmlNodeValue(entry, "Message");
        errors->push_back(std::move(error));
    }
    return errors;
}

std::shared_ptr<std::vector<std::shared_ptr<WdoObjectPartInfo>>> WdcUtils::getPartList(XmlNode* node) {
    auto parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
    for (Node* entry = xmlChild(node, "Part"); entry != nullptr; entry = entry->next_sibling("Part")) {
        auto part = std::make_shared<WdoObjectPartInfo>();
        int64_t number = 0;
        int64_t size = 0;
        // No part number or size is negative. A part number 0, like an absent one, is left to
        // the caller, who finds no such part among those it uploaded.
        if (getXmlNumber(entry, "PartNumber", number, 0, INT32_MAX) == XmlNumber::kBad ||
            getXmlNumber(entry, "Size", size, 0) == XmlNumber::kBad) {
            return nullptr;
        }
        part->partNumber = static_cast<int32_t>(number);
        part->size = size;
        if (Node* etag = entry->first_node("ETag")) part->etag = xmlStripQuotes(xmlText(etag));
        parts->push_back(std::move(part));
    }
    return parts;
}

std::shared_ptr<std::vector<std::shared_ptr<WdoObjectListPartResult>>> WdcUtils::getUploadList(XmlNode* node) {
    auto uploads = std::make_shared<std::vector<std::shared_ptr<WdoObjectListPartResult>>>();
    for (Node* entry = xmlChild(node, "Upload"); entry != nullptr; entry = entry->next_sibling("Upload")) {
        auto upload = std::make_shared<WdoObjectListPartResult>();
        if (Node* key = entry->first_node("Key")) upload->setKey(xmlText(key));
        if (Node* id = entry->first_node("UploadId")) upload->setUploadId(xmlStripQuotes(xmlText(id)));
        if (Node* initiated = entry->first_node("Initiated")) upload->setInitiated(xmlText(initiated));
        if (Node* storageClass = entry->first_node("StorageClass")) upload->setStorageClass(xmlText(storageClass));
        uploads->push_back(std::move(upload));
    }
    return uploads;
}

std::shared_ptr<std::vector<std::shared_ptr<WdoBatchCopySummary>>> WdcUtils::getBatchCopySuccessList(XmlNode* node) {
    auto list = std::make_shared<std::vector<std::shared_ptr<WdoBatchCopySummary>>>();
    if (Node* success = xmlChild(node, "Success")) parseBatchCopyList(success, list, true);
    return list;
}

std::shared_ptr<std::vector<std::shared_ptr<WdoBatchCopySummary>>> WdcUtils::getBatchCopyFailedList(XmlNode* node) {
    auto list = std::make_shared<std::vector<std::shared_ptr<WdoBatchCopySummary>>>();
    if (Node* failed = xmlChild(node, "Failed")) parseBatchCopyList(failed, list, false);
    return list;
}

void WdcUtils::parseBatchCopyList(XmlNode* node,
                                  const std::shared_ptr<std::vector<std::shared_ptr<WdoBatchCopySummary>>>& list,
                                  bool success) {
    for (Node* entry = xmlChild(node, "Object"); entry != nullptr; entry = entry->next_sibling("Object")) {
        auto summary = std::make_shared<WdoBatchCopySummary>();
        if (Node* source = entry->first_node("SourceKey")) summary->sourceKey = xmlText(source);
        if (Node* target = entry->first_node("TargetKey")) summary->targetKey = xmlText(target);
        if (success) {
            if (Node* etag = entry->first_node("ETag")) summary->etag = xmlStripQuotes(xmlText(etag));
        } else if (Node* status = entry->first_node("ErrorStatus")) {
            summary->errorStatus = xmlText(status);
        }
        list->push_back(std::move(summary));
    }
}

namespace {

// The Tag pairs of a tagging document, the first of equal keys kept; `decode` percent-decodes
// each key and value and drops a pair that does not decode.
std::shared_ptr<WdoStringPairMap> tagPairs(Node* node, bool decode) {
    if (node == nullptr) return nullptr;
    auto tags = std::make_shared<WdoStringPairMap>();
    Node* tagSet = node->first_node("TagSet");
    for (Node* tag = xmlChild(tagSet, "Tag"); tag != nullptr; tag = tag->next_sibling("Tag")) {
        Node* key = tag->first_node("Key");
        Node* value = tag->first_node("Value");
        if (key == nullptr || value == nullptr) continue;
        if (!decode) {
            tags->emplace(xmlText(key), xmlText(value));
            continue;
        }
        WdcUtils::StringPtr decodedKeyText, decodedValue;
        if (WdcUtils::urlDecode(xmlText(key), decodedKeyText) != 0 ||
            WdcUtils::urlDecode(xmlText(value), decodedValue) != 0) {
            continue;
        }
        tags->emplace(decodedKeyText, decodedValue);
    }
    return tags;
}

}  // namespace

std::shared_ptr<WdoStringPairMap> WdcUtils::getObjectTaggingList(XmlNode* node) { return tagPairs(node, true); }

std::shared_ptr<WdoStringPairMap> WdcUtils::getObjectTaggingAsStored(XmlNode* node) { return tagPairs(node, false); }

void WdcUtils::getBucketLoggingStatus(XmlNode* node, StringPtr& targetBucket, StringPtr& targetPrefix) {
    targetBucket = nullptr;
    targetPrefix = nullptr;
    Node* enabled = xmlChild(xmlChild(node, "BucketLoggingStatus"), "LoggingEnabled");
    if (enabled == nullptr) return;
    targetBucket = getXmlNodeValue(enabled, "TargetBucket");
    targetPrefix = getXmlNodeValue(enabled, "TargetPrefix");
}

std::shared_ptr<WdoBucketInventoryConfiguration> WdcUtils::getInventoryConfiguration(XmlNode* node) {
    auto config = std::make_shared<WdoBucketInventoryConfiguration>();
    config->id = getXmlNodeValue(node, "Id");
    if (Node* enabled = xmlChild(node, "IsEnabled"))
        config->isEnabled = WdoStrUtil::equalsIgnoreCase(xmlText(enabled), "true");
    if (Node* filter = xmlChild(node, "Filter")) config->filterPrefix = getXmlNodeValue(filter, "Prefix");
    if (Node* destination = xmlChild(xmlChild(node, "Destination"), "KVYBucketDestination")) {
        config->accountId = getXmlNodeValue(destination, "AccountId");
        const StringPtr role = getXmlNodeValue(destination, "RoleArn");
        config->roleName = xmlString(std::string_view(*role).substr(role->rfind('/') + 1));
        config->format = getXmlNodeValue(destination, "Format");
        const StringPtr bucket = getXmlNodeValue(destination, "Bucket");
        config->bucket = xmlString(std::string_view(*bucket).substr(bucket->rfind(':') + 1));
        config->destinationPrefix = getXmlNodeValue(destination, "Prefix");
        if (Node* encryption = destination->first_node("Encryption")) {
            if (encryption->first_node("SSE-KVY") != nullptr) {
                config->encryption = xmlString("SSE-KVY");
            } else if (encryption->first_node("SSE-KMS") != nullptr) {
                config->encryption = xmlString("SSE-KMS");
            }
        }
    }
    if (Node* schedule = xmlChild(node, "Schedule")) config->frequency = getXmlNodeValue(schedule, "Frequency");
    config->includedObjectVersions = getXmlNodeValue(node, "IncludedObjectVersions");
    if (Node* fields = xmlChild(node, "OptionalFields")) {
        config->optionalFields = std::make_shared<std::vector<StringPtr>>();
        for (Node* field = fields->first_node(); field != nullptr; field = field->next_sibling()) {
            config->optionalFields->push_back(xmlText(field));
        }
    }
    return config;
}

std::shared_ptr<WdcUtils::SummaryList> WdcUtils::getFailedDeleteResult(const std::shared_ptr<SummaryList>& requested,
                                                                       const std::shared_ptr<DeleteResultList>& results,
                                                                       const std::shared_ptr<DeleteResultList>& errors,
                                                                       bool quiet) {
    auto failed = std::make_shared<SummaryList>();
    if (!requested) return failed;
    auto keysOf = [](const std::shared_ptr<DeleteResultList>& list) {
        std::unordered_set<std::string> keys;
        if (list) {
            for (const auto& entry : *list) {
                if (entry && entry->key) keys.insert(*entry->key);
            }
        }
        return keys;
    };
    const auto deleted = keysOf(results);
    const auto refused = keysOf(errors);
    for (const auto& summary : *requested) {
        if (!summary) continue;
        const std::string key = summary->getKey() ? *summary->getKey() : std::string();
        // A quiet answer lists only failures; a verbose one also lists what it deleted.
        if (refused.contains(key) || (!quiet && !deleted.contains(key))) failed->push_back(summary);
    }
    return failed;
}

// --- bodies -----------------------------------------------------------------------------------

StringPtr WdcUtils::newXmlBuff(XmlDocument* document) {
    auto out = xmlString();
    if (document != nullptr) rapidxml::print(std::back_inserter(*out), *document, rapidxml::print_no_indenting);
    return out;
}

StringPtr WdcUtils::buildDeleteMultipleObjectsXml(const std::shared_ptr<WdoHandleCtx>& ctx,
                                                  const std::shared_ptr<SummaryList>& objects, bool withVersionIds,
                                                  const char* quiet) {
    Document doc;
    Node* root = xmlAdd(doc, &doc, "Delete");
    xmlAdd(doc, root, "Quiet", xmlString(quiet != nullptr ? quiet : ""));
    for (const auto& object : *objects) {
        if (!object) {
            ctx->setError(4120, "delete multiple object is null");
            return nullptr;
        }
        Node* entry = xmlAdd(doc, root, "Object");
        xmlAddWhenPresent(doc, entry, "Key", object->getKey());
        if (withVersionIds) xmlAddWhenPresent(doc, entry, "VersionId", object->getVersionId());
    }
    return newXmlBuff(&doc);
}

StringPtr WdcUtils::buildMultipartsObjectsXml(
    const std::shared_ptr<WdoHandleCtx>& ctx,
    const std::shared_ptr<std::vector<std::shared_ptr<WdoObjectPartInfo>>>& parts) {
    for (const auto& part : *parts) {
        if (!part) {
            ctx->setError(4120, "mpu object is null");
            return nullptr;
        }
    }
    Document doc;
    Node* root = xmlAdd(doc, &doc, "CompleteMultipartUpload");
    for (const auto& part : *parts) {
        Node* entry = xmlAdd(doc, root, "Part");
        xmlAdd(doc, entry, "PartNumber", xmlString(std::to_string(part->partNumber)));
        xmlAddWhenPresent(doc, entry, "ETag", part->etag);
    }
    return newXmlBuff(&doc);
}

StringPtr WdcUtils::buildPutObjectTaggingXml(const std::shared_ptr<WdoStringPairMap>& tags) {
    Document doc;
    Node* tagSet = xmlAdd(doc, xmlAdd(doc, &doc, "Tagging"), "TagSet");
    for (const auto& [key, value] : *tags) {
        // A tag with an empty value ("flag=") is a Value element without text: a Tag
        // without its Value is no tag to the store, nor to the reader above.
        Node* tag = xmlAdd(doc, tagSet, "Tag");
        if (key) xmlAdd(doc, tag, "Key", key);
        if (value) xmlAdd(doc, tag, "Value", value);
    }
    return newXmlBuff(&doc);
}

StringPtr WdcUtils::buildBucketConfiguartionXml(const StringPtr& storageClass, const StringPtr& dataRedundancyType) {
    Document doc;
    Node* root = xmlAdd(doc, &doc, "CreateBucketConfiguration");
    xmlAdd(doc, root, "StorageClass", storageClass ? storageClass : xmlString());
    xmlAdd(doc, root, "DataRedundancyType", dataRedundancyType ? dataRedundancyType : xmlString());
    return newXmlBuff(&doc);
}

StringPtr WdcUtils::buildPutBucketInventoryXml(const std::shared_ptr<WdoBucketInventoryConfiguration>& config) {
    auto orEmpty = [](const StringPtr& text) { return text ? text : xmlString(); };
    auto joined = [&](std::initializer_list<StringPtr> parts) {
        auto text = xmlString();
        for (const auto& part : parts) text->append(*orEmpty(part));
        return text;
    };
    Document doc;
    Node* root = xmlAdd(doc, &doc, "InventoryConfiguration");
    xmlAdd(doc, root, "Id", orEmpty(config->id));
    xmlAdd(doc, root, "IsEnabled", xmlString(config->isEnabled ? "true" : "false"));
    Node* destination = xmlAdd(doc, xmlAdd(doc, root, "Destination"), "KVYBucketDestination");
    xmlAdd(doc, destination, "Format", orEmpty(config->format));
    xmlAdd(doc, destination, "AccountId", orEmpty(config->accountId));
    xmlAdd(doc, destination, "RoleArn",
           joined({xmlString("qzt:zul::"), config->accountId, xmlString(":role/"), config->roleName}));
    xmlAdd(doc, destination, "Bucket", joined({xmlString("qzt:kvy:::"), config->bucket}));
    xmlAdd(doc, destination, "Prefix", orEmpty(config->destinationPrefix));
    if (config->encryption) {
        Node* encryption = xmlAdd(doc, destination, "Encryption");
        Node* kind = doc.allocate_node(rapidxml::node_element, doc.allocate_string(config->encryption->c_str()));
        encryption->append_node(kind);
    }
    xmlAdd(doc, xmlAdd(doc, root, "Schedule"), "Frequency", orEmpty(config->frequency));
    xmlAdd(doc, root, "IncludedObjectVersions", orEmpty(config->includedObjectVersions));
    if (config->optionalFields) {
        Node* fields = xmlAdd(doc, root, "OptionalFields");
        for (const auto& field : *config->optionalFields) xmlAdd(doc, fields, "Field", orEmpty(field));
    }
    return newXmlBuff(&doc);
}
