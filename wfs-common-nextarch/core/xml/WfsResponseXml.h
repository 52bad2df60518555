#pragma once

#include <cstdint>
#include <memory>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsBatchJobResults.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

class WfsFileStatus;
class WfsLocatedBlock;
class WfsLocatedBlocksInfo;
class WfsDeltaBlocksInfo;
class WfsDeltaBlockInfo;
class WfsDirectoryStats;
class WfsQuotaUsage;
class WdoServerDefaults;
class WdoXAttr;
class WdoAclStatus;
struct WdoFileStatus;
class WdoDiffReportEntry;
class WdoSnapshotDiffReport;
struct WdoAccessPolicy;

// The reader of one namespace reply body: an XML document whose root element is "response"
// and whose fields are child elements holding their values as text. The body is parsed in
// place (names and values point into it), so the reader shares ownership of the body.
// Every operation returns WfsStatus::OK() or a failure, code 30002 unless stated; a failed
// read leaves its output as the operation says. One thread at a time; large (64 KiB pool
// inside), so always allocated on the heap.
//
// Numbers are refused, never cut down: a value outside the range of its field, a text with
// anything but digits (and surrounding blanks), or a negative value for an unsigned field
// fails with the getter's "Invalid ... value" status.
class WfsResponseXml {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using Node = rapidxml::xml_node<char>*;
    using StatusPtr = std::shared_ptr<WfsStatus>;
    using FileStatusList = std::vector<std::shared_ptr<WfsFileStatus>>;

    static const std::string RESPONSE_KEY;
    // Bodies nested deeper than this are refused while parsing (the parser recurses).
    static constexpr int kMaxDepth = 256;

    // The entries of a listing page or block list read while the body was parsed; defined
    // and used only by the reader's own source.
    struct PageRecords;

    WfsResponseXml();
    virtual ~WfsResponseXml();
    WfsResponseXml(const WfsResponseXml&) = delete;
    WfsResponseXml& operator=(const WfsResponseXml&) = delete;

    // Parses body in place; "Bad Rest Response" when it is no XML, "Missing response key"
    // when no top-level element is named "response". Every earlier element is invalid after.
    StatusPtr parseResponse(const StringPtr& body);
    Node getResponseNode() const { return parsed_ ? responseNode_ : nullptr; }

    // Scalar getters: the first direct child named `name` of node. Absent and required:
    // "Not Found required value : <name>"; absent or empty otherwise: the default.
    StatusPtr getNodeString(Node node, const char* name, StringPtr& out, const StringPtr& defaultValue, bool required);
    StatusPtr getNodeBool(Node node, const char* name, bool& out, bool defaultValue, bool required);
    StatusPtr getNodeShort(Node node, const char* name, int16_t& out, int16_t defaultValue, bool required);
    StatusPtr getNodeInt(Node node, const char* name, int32_t& out, int32_t defaultValue, bool required);
    StatusPtr getNodeLong(Node node, const char* name, int64_t& out, int64_t defaultValue, bool required);
    StatusPtr getNodeUint32(Node node, const char* name, uint32_t& out, uint32_t defaultValue, bool required);
    StatusPtr getNodeUint64(Node node, const char* name, uint64_t& out, uint64_t defaultValue, bool required);

    // A percent-encoded path element, decoded; a bad escape is code 30004.
    StatusPtr getPath(Node node, const char* name, StringPtr& out, const StringPtr& defaultValue, bool required);

    // File statuses: the fields of a "status" element; a "status" child; the "status"
    // entries of "fileStatuses" under the root (getFileStatuses) or under node.
    StatusPtr getFileInfo(Node node, std::shared_ptr<WfsFileStatus>& status);
    StatusPtr getFileStatus(Node node, std::shared_ptr<WfsFileStatus>& status);
    // The store-layer form (migration info): fills status in place; its type is 1 for a
    // directory, 3 when a "symlink" is present, 2 otherwise.
    StatusPtr getFileStatus(Node node, std::shared_ptr<WdoFileStatus>& status);
    // The store-layer forms on a status element itself and on a listing; a listing stops at
    // the first entry that does not read (the entries before it stay in the list).
    using WdoFileStatusList = std::vector<std::shared_ptr<WdoFileStatus>>;
    StatusPtr getFileInfo(Node node, std::shared_ptr<WdoFileStatus>& status);
    StatusPtr getFileStatuses(Node node, std::shared_ptr<WdoFileStatusList>& list);
    StatusPtr getNodeFileStatuses(Node node, std::shared_ptr<WdoFileStatusList>& list);
    StatusPtr getFileStatuses(Node node, std::shared_ptr<FileStatusList>& list);
    StatusPtr getNodeFileStatuses(Node node, std::shared_ptr<FileStatusList>& list);

    // Blocks: info is replaced only on success; block always by a new record.
    StatusPtr getLocatedBlocks(Node node, std::shared_ptr<WfsLocatedBlocksInfo>& info);
    StatusPtr getLocatedBlock(Node node, std::shared_ptr<WfsLocatedBlock>& block);
    StatusPtr getDeltaBlocksInfos(Node node, std::shared_ptr<std::vector<std::shared_ptr<WfsDeltaBlocksInfo>>>& list);
    StatusPtr getDeltaBlocksInfo(Node node, std::shared_ptr<WfsDeltaBlocksInfo>& info);
    StatusPtr getDeltaBlock(Node node, std::shared_ptr<WfsDeltaBlockInfo>& block);

    // Namespace records, read from the root element (node is not consulted except where noted).
    StatusPtr getAccessPolicy(Node node, std::shared_ptr<WdoAccessPolicy>& policy);
    StatusPtr getAccessPolicies(Node node, std::shared_ptr<std::vector<std::shared_ptr<WdoAccessPolicy>>>& policies);
    StatusPtr getServerDefaults(Node node, std::shared_ptr<WdoServerDefaults>& defaults);
    StatusPtr getDirStats(Node node, std::shared_ptr<WfsDirectoryStats>& stats);
    StatusPtr getQuotaUsage(Node node, std::shared_ptr<WfsQuotaUsage>& usage);
    StatusPtr getXAttrs(Node node, const char* name, std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>>& xattrs);
    StatusPtr getAclStatus(Node node, const char* name, std::shared_ptr<WdoAclStatus>& status);
    StatusPtr getJobList(Node node, std::shared_ptr<std::vector<StringPtr>>& states);
    // The outcome of one batch task element ("errCode", "errMsg"), as a store-layer status.
    StatusPtr getNodeBatchJobWdoError(Node node, const StringPtr& jobId, std::shared_ptr<WdoStatus>& status);

    // Snapshot diffs.
    static StatusPtr getDiffReportTypeFromStr(StringPtr text, int32_t& type);
    StatusPtr getDiffReportEntry(Node node, std::shared_ptr<WdoDiffReportEntry>& entry);
    StatusPtr getDiffList(Node node, std::shared_ptr<std::vector<std::shared_ptr<WdoDiffReportEntry>>>& entries);
    StatusPtr getDiffReport(Node node, const char* name, std::shared_ptr<WdoSnapshotDiffReport>& report);

    // Batch job results: result is replaced by a new one as soon as the reply is parsed.
    StatusPtr getWdoRenameBatchResult(Node node, std::shared_ptr<WdoRenameBatchResult>& result);
    StatusPtr getWdoRemoveBatchResult(Node node, std::shared_ptr<WdoRemoveBatchResult>& result);
    StatusPtr getWdoGetContentSummaryBatchResult(Node node, std::shared_ptr<WdoGetContentSummaryBatchResult>& result);
    StatusPtr getWfsGetFileStatusBatchResult(Node node, std::shared_ptr<WfsGetFileStatusBatchResult>& result);
    StatusPtr getWfsListDirBatchResult(Node node, std::shared_ptr<WfsListDirBatchResult>& result);

private:
    template <typename T>
    StatusPtr readInteger(Node node, const char* name, const char* getter, const char* what, T& out, T defaultValue,
                          bool required);
    // A required number that has no default: present, not empty and within [min, max].
    template <typename T>
    StatusPtr readBounded(Node node, const char* name, const char* getter, T& out, T min, T max);
    // The field's text (empty when absent) and, when asked, whether the field is there.
    StatusPtr findText(Node node, const char* name, bool required, std::string_view& text, bool* present = nullptr);
    Node findRootChild(const char* reader, const char* element, const char* message, StatusPtr& failure);
    StatusPtr readBatchBase(Node node, WdoBatchJobResult& result);

    bool parsed_ = false;
    std::unique_ptr<PageRecords> pageRecords_;
    StringPtr body_;
    rapidxml::xml_document<char> document_;
    Node responseNode_ = nullptr;
};
