// Feeds arbitrary bytes to the namespace reply reader as a whole body, then reads every
// kind of record from whatever parsed. Nothing may crash or read outside the body; a reply
// that parses must have a root element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsDirectoryStats.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsQuotaUsage.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-store/core/WdoAccessPolicy.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoServerDefaults.h"
#include "wirax-store/core/WdoSnapshotDiffReport.h"
#include "wirax-store/core/WdoXAttr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reader = std::make_unique<WfsResponseXml>();
    auto body = std::make_shared<std::string>(reinterpret_cast<const char*>(data), size);
    auto status = reader->parseResponse(body);
    auto root = reader->getResponseNode();
    if (status->ok() != (root != nullptr)) abort();
    if (root == nullptr) return 0;

    std::shared_ptr<std::string> text;
    int64_t number = 0;
    reader->getNodeString(root, "n", text, nullptr, false);
    reader->getNodeLong(root, "n", number, 0, false);
    auto statuses = std::make_shared<WfsResponseXml::FileStatusList>();
    reader->getFileStatuses(root, statuses);
    auto fileStatus = std::make_shared<WfsFileStatus>();
    reader->getFileStatus(root, fileStatus);
    std::shared_ptr<WfsLocatedBlocksInfo> blocks;
    reader->getLocatedBlocks(root, blocks);
    auto policies = std::make_shared<std::vector<std::shared_ptr<WdoAccessPolicy>>>();
    reader->getAccessPolicies(root, policies);
    std::shared_ptr<WdoServerDefaults> defaults;
    reader->getServerDefaults(root, defaults);
    std::shared_ptr<WfsDirectoryStats> stats;
    reader->getDirStats(root, stats);
    std::shared_ptr<WfsQuotaUsage> quota;
    reader->getQuotaUsage(root, quota);
    std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>> xattrs;
    reader->getXAttrs(root, "xAttrs", xattrs);
    std::shared_ptr<WdoAclStatus> acl;
    reader->getAclStatus(root, "result", acl);
    std::shared_ptr<WdoSnapshotDiffReport> report;
    reader->getDiffReport(root, "result", report);
    std::shared_ptr<WfsListDirBatchResult> listing;
    reader->getWfsListDirBatchResult(root, listing);
    std::shared_ptr<WdoGetContentSummaryBatchResult> summaries;
    reader->getWdoGetContentSummaryBatchResult(root, summaries);
    return 0;
}
