#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

#include <exception>
#include <iterator>
#include <rapidxml/rapidxml_print.hpp>

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStoragePolicyInfo.h"
#include "wfs-common-nextarch/ccapi/WfsUserMappings.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoBatchTasks.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoXAttr.h"

const std::string WfsRequestXml::TRUE_STR = "true";
const std::string WfsRequestXml::FALSE_STR = "false";
const std::string WfsRequestXml::CLIENT_VERSION = "6.14.0";

namespace {

using ReqStringPtr = std::shared_ptr<std::string>;

ReqStringPtr reqName(const char* name) { return std::make_shared<std::string>(name); }

}  // namespace

bool WfsRequestXml::checkInitiated() const {
    if (parametersNode_ == nullptr) {
        LOG(WARNING) << "Request Haven't Initiated Parameter.";
        return false;
    }
    return true;
}

// An element whose name is a constant text of this builder and whose text, when given, is
// copied into the pool.
WfsRequestXml::Node WfsRequestXml::newElement(const char* name, const std::string* text) {
    if (text == nullptr) return document_.allocate_node(rapidxml::node_element, name);
    char* value = document_.allocate_string(text->data(), text->size());
    return document_.allocate_node(rapidxml::node_element, name, value, 0, text->size());
}

WfsRequestXml::Node WfsRequestXml::newCopiedElement(const std::string& name, const std::string* text) {
    char* copied = document_.allocate_string(name.data(), name.size());
    Node node = document_.allocate_node(rapidxml::node_element, copied, nullptr, name.size(), 0);
    if (text != nullptr) {
        char* value = document_.allocate_string(text->data(), text->size());
        node->value(value, text->size());
    }
    return node;
}

int WfsRequestXml::initRequest(const StringPtr& requestType, const StringPtr& user, const StringPtr& instanceName,
                               bool useNewClientVersion, const StringPtr& callerContext,
                               const StringPtr& callerContextSignature) {
    try {
        static const std::string kEmpty;
        const std::string& type = requestType ? *requestType : kEmpty;
        bool hasUser = user && !user->empty();
        if (!useNewClientVersion) {
            document_.append_node(newElement("requestType", &type));
            if (hasUser) document_.append_node(newElement("user", user.get()));
            Node parameters = newElement("parameters", nullptr);
            document_.append_node(parameters);
            parametersNode_ = parameters;
            return 0;
        }
        Node request = newElement("request", nullptr);
        request->append_node(newElement("clientVersion", &CLIENT_VERSION));
        request->append_node(newElement("instanceName", instanceName ? instanceName.get() : &kEmpty));
        request->append_node(newElement("requestType", &type));
        if (hasUser) request->append_node(newElement("user", user.get()));
        bool hasContext = callerContext && !callerContext->empty();
        bool hasSignature = callerContextSignature && !callerContextSignature->empty();
        if (hasContext || hasSignature) {
            Node caller = newElement("callerContext", nullptr);
            if (hasContext) {
                auto encoded = WfsUtil::urlEncode(callerContext, "");
                caller->append_node(newElement("context", encoded.get()));
            }
            if (hasSignature) {
                auto encoded = WfsUtil::urlEncode(callerContextSignature, "");
                caller->append_node(newElement("signature", encoded.get()));
            }
            request->append_node(caller);
        }
        Node parameters = newElement("parameters", nullptr);
        request->append_node(parameters);
        document_.append_node(request);
        parametersNode_ = parameters;
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int WfsRequestXml::appendText(Node parent, const StringPtr& name, const std::string& text, bool copyText) {
    if (parent == nullptr || !name) return -1;
    try {
        char* copiedName = document_.allocate_string(name->data(), name->size());
        const char* value = copyText ? document_.allocate_string(text.data(), text.size()) : text.data();
        parent->append_node(
            document_.allocate_node(rapidxml::node_element, copiedName, value, name->size(), text.size()));
        return 0;
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add Request Node " << wcomOrNull(name) << ":" << text;
        return -1;
    }
}

int WfsRequestXml::addRequestNode(Node parent, const StringPtr& name, bool value) {
    return appendText(parent, name, value ? TRUE_STR : FALSE_STR, false);
}

int WfsRequestXml::addRequestNode(Node parent, const StringPtr& name, const StringPtr& value, bool keepEmpty) {
    if (!keepEmpty && (!value || value->empty())) return 1;
    return appendText(parent, name, value ? *value : std::string(), true);
}

int WfsRequestXml::addRequestNode(Node parent, const StringPtr& name, int8_t value) {
    return appendText(parent, name, std::to_string(static_cast<int>(value)), true);
}

int WfsRequestXml::addRequestNode(Node parent, const StringPtr& name, int32_t value) {
    return appendText(parent, name, std::to_string(value), true);
}

int WfsRequestXml::addRequestNode(Node parent, const StringPtr& name, int64_t value) {
    return appendText(parent, name, std::to_string(value), true);
}

int WfsRequestXml::addRequestNode(Node parent, const StringPtr& name, uint64_t value) {
    return appendText(parent, name, std::to_string(value), true);
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, bool value) {
    if (!checkInitiated()) return -1;
    return addRequestNode(parametersNode_, name, value);
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const StringPtr& value) {
    if (!checkInitiated()) return -1;
    return addRequestNode(parametersNode_, name, value, false);
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, int8_t value) {
    if (!checkInitiated()) return -1;
    return addRequestNode(parametersNode_, name, value);
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, int32_t value) {
    if (!checkInitiated()) return -1;
    return addRequestNode(parametersNode_, name, value);
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, int64_t value) {
    if (!checkInitiated()) return -1;
    return addRequestNode(parametersNode_, name, value);
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, uint64_t value) {
    if (!checkInitiated()) return -1;
    return addRequestNode(parametersNode_, name, value);
}

// ---- compound parameters ------------------------------------------------------------------

int WfsRequestXml::addRequestParameter(const StringPtr& name, const std::shared_ptr<WfsStoragePolicyInfo>& info) {
    if (!checkInitiated()) return -1;
    if (!info) return 0;
    try {
        Node element = newCopiedElement(*name, nullptr);
        addRequestNode(element, reqName("restoreDays"), static_cast<int32_t>(info->getRestoreDays()));
        parametersNode_->append_node(element);
        return 0;
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add WfsStoragePolicyInfo Request Parameter.";
        return -1;
    }
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const std::shared_ptr<WfsExtendedBlock>& block) {
    if (!checkInitiated()) return -1;
    if (!block) return 0;
    try {
        Node element = newCopiedElement(*name, nullptr);
        addRequestNode(element, reqName("poolId"), block->getPoolId(), false);
        addRequestNode(element, reqName("blockId"), static_cast<int64_t>(block->getBlockId()));
        addRequestNode(element, reqName("generationStamp"), static_cast<int64_t>(block->getGenerationStamp()));
        addRequestNode(element, reqName("numBytes"), static_cast<int64_t>(block->getNumBytes()));
        addRequestNode(element, reqName("backendType"), static_cast<int32_t>(block->getBackendType()));
        addRequestNode(element, reqName("backendLocation"), block->getBackendLocation(), false);
        addRequestNode(element, reqName("blockCrc64"), static_cast<uint64_t>(block->getBlockCrc64()));
        parametersNode_->append_node(element);
        return 0;
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add WfsExtendedBlock Request Parameter.";
        return -1;
    }
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const std::shared_ptr<WdoFileStatus>& status) {
    if (!checkInitiated()) return -1;
    if (!status) {
        LOG(WARNING) << "File Status is empty";
        return -1;
    }
    if (!status->permission) {
        LOG(WARNING) << "File Status has no permission";
        return -1;
    }
    try {
        Node element = newCopiedElement(*name, nullptr);
        addRequestNode(element, reqName("length"), static_cast<int64_t>(status->size));
        addRequestNode(element, reqName("permission"), static_cast<int32_t>(status->permission->toShort()));
        addRequestNode(element, reqName("owner"), status->owner, false);
        addRequestNode(element, reqName("ownerGroup"), status->group, false);
        addRequestNode(element, reqName("mtime"), static_cast<int64_t>(status->mtime));
        addRequestNode(element, reqName("atime"), static_cast<int64_t>(status->atime));
        addRequestNode(element, reqName("symlink"), status->symlink ? status->symlink->getPath() : nullptr, false);
        addRequestNode(element, reqName("fileType"), static_cast<int32_t>(status->type));
        addRequestNode(element, reqName("storagePolicy"), static_cast<int32_t>(status->storagePolicy));
        addRequestNode(element, reqName("fsState"), static_cast<int32_t>(status->fsState));
        addRequestNode(element, reqName("storageState"), static_cast<int32_t>(status->storageState));
        addRequestNode(element, reqName("blockSize"), static_cast<int64_t>(status->blockSize));
        addRequestNode(element, reqName("blockReplication"), static_cast<int32_t>(status->replication));
        addRequestNode(element, reqName("fileId"), status->fileId, false);
        addRequestNode(element, reqName("backendLocation"), status->backendLocation, false);
        parametersNode_->append_node(element);
        return 1;
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add WdoFileStatus Request Parameter.";
        return -1;
    }
}

int WfsRequestXml::addRequestParameter(Node element, const std::shared_ptr<WdoXAttr>& xAttr) {
    if (!checkInitiated()) return -1;
    if (!xAttr || element == nullptr) return 0;
    try {
        addRequestNode(element, reqName("namespace"), static_cast<int32_t>(xAttr->getNameSpace()));
        addRequestNode(element, reqName("name"), xAttr->getName(), false);
        addRequestNode(element, reqName("value"), xAttr->getValue(), false);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const std::shared_ptr<WdoXAttr>& xAttr) {
    if (!checkInitiated()) return -1;
    if (!xAttr) return 0;
    try {
        Node element = newCopiedElement(*name, nullptr);
        addRequestParameter(element, xAttr);
        parametersNode_->append_node(element);
        return 0;
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add WdoXAttr Request Parameter.";
        return -1;
    }
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WdoXAttr>& xAttrs) {
    if (!checkInitiated()) return -1;
    if (!xAttrs || xAttrs->empty()) return 0;
    try {
        Node list = newCopiedElement(*name, nullptr);
        parametersNode_->append_node(list);
        for (const auto& xAttr : *xAttrs) {
            if (!xAttr) continue;
            Node entry = newElement("xAttr", nullptr);
            list->append_node(entry);
            addRequestParameter(entry, xAttr);
        }
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add WdoXAttr list Request Parameter.";
    }
    return 1;
}

int WfsRequestXml::addRequestParameter(Node element, const std::shared_ptr<WdoAclEntry>& entry) {
    if (!checkInitiated()) return -1;
    if (!entry || element == nullptr) return 0;
    try {
        addRequestNode(element, reqName("scope"), static_cast<int32_t>(entry->getScope()));
        addRequestNode(element, reqName("name"), entry->getName(), false);
        addRequestNode(element, reqName("type"), static_cast<int32_t>(entry->getType()));
        addRequestNode(element, reqName("permission"), static_cast<int32_t>(entry->getPermission()));
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WdoAclEntry>& aclEntries) {
    if (!checkInitiated()) return -1;
    if (!aclEntries || aclEntries->empty()) return 0;
    try {
        Node list = newCopiedElement(*name, nullptr);
        parametersNode_->append_node(list);
        for (const auto& entry : *aclEntries) {
            if (!entry) continue;
            Node node = newElement("aclEntry", nullptr);
            list->append_node(node);
            addRequestParameter(node, entry);
        }
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add WdoAclEntry list Request Parameter.";
    }
    return 1;
}

namespace {

// Appends one "task" per task; fill writes a task's children.
template <class Task, class Fill>
int reqAddTasks(WfsRequestXml& xml, rapidxml::xml_document<char>& doc, const ReqStringPtr& name,
                const std::shared_ptr<std::vector<std::shared_ptr<Task>>>& tasks, Fill fill) {
    if (xml.getParametersNode() == nullptr) {
        LOG(WARNING) << "Request Haven't Initiated Parameter.";
        return -1;
    }
    if (!tasks || tasks->empty()) return 0;
    try {
        char* copied = doc.allocate_string(name->data(), name->size());
        auto* list = doc.allocate_node(rapidxml::node_element, copied, nullptr, name->size(), 0);
        xml.getParametersNode()->append_node(list);
        for (const auto& task : *tasks) {
            if (!task) continue;
            auto* node = doc.allocate_node(rapidxml::node_element, "task");
            list->append_node(node);
            fill(node, *task);
        }
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add batch task Request Parameter.";
    }
    return 1;
}

ReqStringPtr reqEncoded(const ReqStringPtr& path) {
    return WfsRequestXml::encodePath(path ? path : std::make_shared<std::string>());
}

}  // namespace

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WdoRenameBatchTask>& tasks) {
    return reqAddTasks(*this, document_, name, tasks, [this](Node node, const WdoRenameBatchTask& task) {
        addRequestNode(node, reqName("source"), reqEncoded(task.srcPath), false);
        addRequestNode(node, reqName("destination"), reqEncoded(task.dstPath), false);
    });
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WdoRemoveBatchTask>& tasks) {
    return reqAddTasks(*this, document_, name, tasks, [this](Node node, const WdoRemoveBatchTask& task) {
        addRequestNode(node, reqName("path"), reqEncoded(task.path), false);
        addRequestNode(node, reqName("recursive"), task.recursive);
    });
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WdoGetContentSummaryBatchTask>& tasks) {
    return reqAddTasks(*this, document_, name, tasks, [this](Node node, const WdoGetContentSummaryBatchTask& task) {
        addRequestNode(node, reqName("path"), reqEncoded(task.path), false);
    });
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WdoGetFileStatusBatchTask>& tasks) {
    return reqAddTasks(*this, document_, name, tasks, [this](Node node, const WdoGetFileStatusBatchTask& task) {
        addRequestNode(node, reqName("path"), reqEncoded(task.path), false);
    });
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WdoListDirBatchTask>& tasks) {
    return reqAddTasks(*this, document_, name, tasks, [this](Node node, const WdoListDirBatchTask& task) {
        addRequestNode(node, reqName("path"), reqEncoded(task.path), false);
        addRequestNode(node, reqName("needLocation"), task.needLocation);
    });
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WfsDeltaBlockInfo>& deltaBlocks) {
    if (!checkInitiated()) return -1;
    if (!deltaBlocks) return 1;
    try {
        Node list = newCopiedElement(*name, nullptr);
        for (const auto& block : *deltaBlocks) {
            if (!block) continue;
            Node node = newElement("deltaBlock", nullptr);
            addRequestNode(node, reqName("numBytes"), static_cast<int64_t>(block->getNumBytes()));
            addRequestNode(node, reqName("fileOffset"), static_cast<int64_t>(block->getFileOffset()));
            addRequestNode(node, reqName("dataType"), static_cast<int32_t>(block->getDataType()));
            addRequestNode(node, reqName("backendType"), static_cast<int32_t>(block->getBackendType()));
            addRequestNode(node, reqName("backendLocation"), block->getBackendLocation(), false);
            list->append_node(node);
        }
        parametersNode_->append_node(list);
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add WfsDeltaBlockInfo Request Parameter.";
        return -1;
    }
    return 1;
}

int WfsRequestXml::addRequestParameter(Node element, const std::shared_ptr<WdoConcatSource>& source) {
    if (!checkInitiated()) return -1;
    if (!source || element == nullptr) return 0;
    if (!source->path || source->path->empty()) return 1;
    try {
        element->append_node(newElement("source", source->path.get()));
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add WdoConcatSource Request Parameter.";
        return 0;
    }
    return 1;
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WdoConcatSource>& sources) {
    if (!checkInitiated()) return -1;
    if (!sources || sources->empty()) return 0;
    try {
        Node list = newCopiedElement(*name, nullptr);
        parametersNode_->append_node(list);
        for (const auto& source : *sources) addRequestParameter(list, source);
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add WdoConcatSource Request Parameter.";
    }
    return 0;
}

int WfsRequestXml::addRequestParameterRename2Types(const StringPtr& name, const std::shared_ptr<StringList>& types) {
    if (!checkInitiated()) return -1;
    if (!types || types->empty()) return 0;
    for (const auto& type : *types) {
        if (!type) continue;
        try {
            Node element = newCopiedElement(*name, nullptr);
            parametersNode_->append_node(element);
            addRequestNode(element, reqName("type"), type, false);
        } catch (const std::exception&) {
            LOG(WARNING) << "Failed to add rename2 type Request Parameter.";
        }
    }
    return 0;
}

namespace {

void reqAddNamedList(WfsRequestXml& xml, rapidxml::xml_node<char>* parent, rapidxml::xml_document<char>& doc,
                     const char* listName, const char* entryName,
                     const std::shared_ptr<std::vector<ReqStringPtr>>& items) {
    auto* list = doc.allocate_node(rapidxml::node_element, listName);
    parent->append_node(list);
    if (!items) return;
    for (const auto& item : *items) {
        if (!item || item->empty()) continue;
        xml.addRequestNode(list, reqName(entryName), item, false);
    }
}

}  // namespace

int WfsRequestXml::addRequestParameter(Node element, const std::shared_ptr<WfsUserGroupsMapping>& mapping) {
    if (!checkInitiated()) return -1;
    if (!mapping || element == nullptr) return 0;
    try {
        addRequestNode(element, reqName("user"), mapping->user, false);
        reqAddNamedList(*this, element, document_, "groups", "group", mapping->groups);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WfsUserGroupsMapping>& mappings) {
    if (!checkInitiated()) return -1;
    if (!mappings || mappings->empty()) return 0;
    for (const auto& mapping : *mappings) {
        if (!mapping) continue;
        try {
            Node element = newCopiedElement(*name, nullptr);
            parametersNode_->append_node(element);
            addRequestParameter(element, mapping);
        } catch (const std::exception&) {
            LOG(WARNING) << "Failed to add WfsUserGroupsMapping Request Parameter.";
        }
    }
    return 1;
}

int WfsRequestXml::addRequestParameter(Node element, const std::shared_ptr<WfsProxyUserRule>& rule) {
    if (!checkInitiated()) return -1;
    if (!rule || element == nullptr) return 0;
    try {
        addRequestNode(element, reqName("proxyUser"), rule->proxyUser, false);
        reqAddNamedList(*this, element, document_, "users", "user", rule->users);
        reqAddNamedList(*this, element, document_, "groups", "group", rule->groups);
        reqAddNamedList(*this, element, document_, "hosts", "host", rule->hosts);
        return 1;
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add WfsProxyUserRule Request Parameter.";
        return 0;
    }
}

int WfsRequestXml::addRequestParameter(const StringPtr& name, const ListPtr<WfsProxyUserRule>& rules) {
    if (!checkInitiated()) return -1;
    if (!rules) return 0;
    for (const auto& rule : *rules) {
        if (!rule) continue;
        try {
            Node element = newCopiedElement(*name, nullptr);
            parametersNode_->append_node(element);
            addRequestParameter(element, rule);
        } catch (const std::exception&) {
            LOG(WARNING) << "Failed to add WfsProxyUserRule Request Parameter.";
        }
    }
    return 0;
}

int WfsRequestXml::addRequestParameterForConfig(Node, const std::shared_ptr<ConfigMap>& config) {
    if (!checkInitiated()) return -1;
    if (!config || config->empty()) return 0;
    for (const auto& [key, value] : *config) {
        if (!key || !value) {
            LOG(WARNING) << "Invalid config: contain null parameter";
            return -1;
        }
    }
    try {
        Node element = newElement(WfsConstant::NAMESPACE_CONFIG_KEY, nullptr);
        for (const auto& [key, value] : *config) {
            Node property = newElement(WfsConstant::PROPERTY_KEY, nullptr);
            addRequestNode(property, reqName(WfsConstant::NAME_KEY), key, false);
            addRequestNode(property, reqName(WfsConstant::VALUE_KEY), value, true);
            element->append_node(property);
        }
        parametersNode_->append_node(element);
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add configuration Request Parameter.";
        return -1;
    }
    return 1;
}

int WfsRequestXml::addRequestParameterForNames(Node, const std::shared_ptr<StringList>& names) {
    if (!checkInitiated()) return -1;
    if (!names || names->empty()) return 0;
    for (const auto& item : *names) {
        if (!item || item->empty()) {
            LOG(WARNING) << "Invalid name: contain null parameter";
            return -1;
        }
    }
    try {
        Node element = newElement(WfsConstant::NAMESPACE_CONFIG_KEY, nullptr);
        for (const auto& item : *names) addRequestNode(element, reqName(WfsConstant::NAME_KEY), item, false);
        parametersNode_->append_node(element);
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add names Request Parameter.";
        return -1;
    }
    return 1;
}

int WfsRequestXml::addRequestParameterForDumpInventoryFields(Node, const std::shared_ptr<StringList>& fields) {
    if (!checkInitiated()) return -1;
    if (!fields) return 0;
    for (const auto& item : *fields) {
        if (!item || item->empty()) {
            LOG(WARNING) << "Invalid field: contain null parameter";
            return -1;
        }
    }
    try {
        Node element = newElement(WfsConstant::INVENTORY_FIELDS_KEY, nullptr);
        for (const auto& item : *fields) {
            addRequestNode(element, reqName(WfsConstant::INVENTORY_FIELD_ENTRY_KEY), item, false);
        }
        parametersNode_->append_node(element);
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to add inventory fields Request Parameter.";
        return -1;
    }
    return 1;
}

// ---- text ---------------------------------------------------------------------------------

WfsRequestXml::StringPtr WfsRequestXml::encodePath(const StringPtr& path) {
    if (!path) return std::make_shared<std::string>();
    const size_t n = path->size();
    std::string buffer(3 * n + 1, '\0');
    if (WfsUtil::encode(buffer.data(), path->c_str(), static_cast<int>(n)) != 0) {
        return std::make_shared<std::string>();
    }
    return std::make_shared<std::string>(buffer.c_str());
}

WfsRequestXml::StringPtr WfsRequestXml::getXmlString() const {
    try {
        auto text = std::make_shared<std::string>();
        rapidxml::print(std::back_inserter(*text), document_, rapidxml::print_no_indenting);
        if (VLOG_IS_ON(15)) LOG(INFO) << *text;
        return text;
    } catch (const std::exception&) {
        LOG(WARNING) << "Failed to get Request Parameter";
        return nullptr;
    }
}
