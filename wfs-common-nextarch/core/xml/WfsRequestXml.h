#pragma once

#include <cstdint>
#include <memory>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "wirax-store/core/WdoStrUtil.h"

class WfsStoragePolicyInfo;
class WfsExtendedBlock;
class WfsDeltaBlockInfo;
class WdoXAttr;
class WdoAclEntry;
struct WdoFileStatus;
struct WdoRenameBatchTask;
struct WdoRemoveBatchTask;
struct WdoGetContentSummaryBatchTask;
struct WdoGetFileStatusBatchTask;
struct WdoListDirBatchTask;
struct WdoConcatSource;
struct WfsUserGroupsMapping;
struct WfsProxyUserRule;

// The body builder of one namespace request: an envelope (client version, instance name,
// request type, user, caller context) and a "parameters" element holding the RPC's
// parameters in call order, every value as element text. Caller strings are copied into
// the document's pool, so they may change afterwards. One builder per request, one thread
// at a time; large (64 KiB pool inside), so always on the heap.
//
// Results of the add operations: 0 written, 1 a string left out because it was empty
// (for the compound forms, as each states), -1 not written (no envelope yet, memory).
class WfsRequestXml {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using Node = rapidxml::xml_node<char>*;
    using StringList = std::vector<StringPtr>;
    template <class T>
    using ListPtr = std::shared_ptr<std::vector<std::shared_ptr<T>>>;
    using ConfigMap = WdoStringPairMap;

    static const std::string TRUE_STR;
    static const std::string FALSE_STR;
    // The client version the envelope announces.
    static const std::string CLIENT_VERSION;

    WfsRequestXml() = default;
    virtual ~WfsRequestXml() = default;
    WfsRequestXml(const WfsRequestXml&) = delete;
    WfsRequestXml& operator=(const WfsRequestXml&) = delete;

    // requestType and instanceName must not be null. The old envelope (useNewClientVersion
    // false) puts requestType, user and parameters side by side at the top level.
    int initRequest(const StringPtr& requestType, const StringPtr& user, const StringPtr& instanceName,
                    bool useNewClientVersion, const StringPtr& callerContext, const StringPtr& callerContextSignature);
    Node getParametersNode() const { return parametersNode_; }

    int addRequestParameter(const StringPtr& name, bool value);
    int addRequestParameter(const StringPtr& name, const StringPtr& value);
    int addRequestParameter(const StringPtr& name, int8_t value);
    int addRequestParameter(const StringPtr& name, int32_t value);
    int addRequestParameter(const StringPtr& name, int64_t value);
    int addRequestParameter(const StringPtr& name, uint64_t value);
    // A string literal would silently pick the bool form.
    int addRequestParameter(const StringPtr& name, const char* value) = delete;

    int addRequestNode(Node parent, const StringPtr& name, bool value);
    int addRequestNode(Node parent, const StringPtr& name, const StringPtr& value, bool keepEmpty);
    int addRequestNode(Node parent, const StringPtr& name, int8_t value);
    int addRequestNode(Node parent, const StringPtr& name, int32_t value);
    int addRequestNode(Node parent, const StringPtr& name, int64_t value);
    int addRequestNode(Node parent, const StringPtr& name, uint64_t value);

    // Compound parameters.
    int addRequestParameter(const StringPtr& name, const std::shared_ptr<WfsStoragePolicyInfo>& info);
    int addRequestParameter(const StringPtr& name, const std::shared_ptr<WfsExtendedBlock>& block);
    int addRequestParameter(const StringPtr& name, const std::shared_ptr<WdoFileStatus>& status);
    int addRequestParameter(const StringPtr& name, const std::shared_ptr<WdoXAttr>& xAttr);
    int addRequestParameter(const StringPtr& name, const ListPtr<WdoXAttr>& xAttrs);
    int addRequestParameter(const StringPtr& name, const ListPtr<WdoAclEntry>& aclEntries);
    int addRequestParameter(const StringPtr& name, const ListPtr<WdoRenameBatchTask>& tasks);
    int addRequestParameter(const StringPtr& name, const ListPtr<WdoRemoveBatchTask>& tasks);
    int addRequestParameter(const StringPtr& name, const ListPtr<WdoGetContentSummaryBatchTask>& tasks);
    int addRequestParameter(const StringPtr& name, const ListPtr<WdoGetFileStatusBatchTask>& tasks);
    int addRequestParameter(const StringPtr& name, const ListPtr<WdoListDirBatchTask>& tasks);
    int addRequestParameter(const StringPtr& name, const ListPtr<WfsDeltaBlockInfo>& deltaBlocks);
    int addRequestParameter(const StringPtr& name, const ListPtr<WdoConcatSource>& sources);
    int addRequestParameterRename2Types(const StringPtr& name, const std::shared_ptr<StringList>& types);
    int addRequestParameter(const StringPtr& name, const ListPtr<WfsUserGroupsMapping>& mappings);
    int addRequestParameter(const StringPtr& name, const ListPtr<WfsProxyUserRule>& rules);
    int addRequestParameterForConfig(Node element, const std::shared_ptr<ConfigMap>& config);
    int addRequestParameterForNames(Node element, const std::shared_ptr<StringList>& names);
    int addRequestParameterForDumpInventoryFields(Node element, const std::shared_ptr<StringList>& fields);

    // Element forms: fill the given element.
    int addRequestParameter(Node element, const std::shared_ptr<WdoXAttr>& xAttr);
    int addRequestParameter(Node element, const std::shared_ptr<WdoAclEntry>& aclEntry);
    int addRequestParameter(Node element, const std::shared_ptr<WdoConcatSource>& source);
    int addRequestParameter(Node element, const std::shared_ptr<WfsUserGroupsMapping>& mapping);
    int addRequestParameter(Node element, const std::shared_ptr<WfsProxyUserRule>& rule);

    // The path percent-encoded ("/" too); empty when encoding fails.
    static StringPtr encodePath(const StringPtr& path);
    // The document printed on one line, without declaration; null when printing failed.
    StringPtr getXmlString() const;

private:
    bool checkInitiated() const;
    Node newElement(const char* name, const std::string* text);
    Node newCopiedElement(const std::string& name, const std::string* text);
    int appendText(Node parent, const StringPtr& name, const std::string& text, bool copyText);
    int appendConst(Node parent, const char* name, const std::string& text);
    int appendConstString(Node parent, const char* name, const StringPtr& value);

    rapidxml::xml_document<char> document_;
    Node parametersNode_ = nullptr;
};
