// Feeds arbitrary bytes to the namespace reply reader as a whole body, then reads every
// kind of record from whatever parsed. Nothing may crash or read outside the body; a reply
// that parses must have a root element, and parse as the plain parser parses it.
#include <algorithm>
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

namespace {

void dumpTree(const rapidxml::xml_node<char>* node, std::string& out) {
    out.append(1, static_cast<char>('0' + node->type())).append(node->name(), node->name_size());
    out.append(1, '=').append(node->value(), node->value_size()).append(1, '{');
    for (auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        out.append(1, '@').append(a->name(), a->name_size()).append(1, '=').append(a->value(), a->value_size());
    }
    for (auto* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->parent() != node) abort();
        dumpTree(child, out);
    }
    out.append(1, '}');
}

// The reader parses common one-field elements itself: whatever it accepts, the plain parser
// (values in the elements, no text nodes) must accept alike, with the same tree and the same
// bytes left in the body. Deeply nested bodies are left out: the plain parser has no bound.
void compareWithThePlainParser(const std::string& text, const std::string& parsedBody, const WfsStatus& status,
                               const rapidxml::xml_node<char>* root) {
    if (std::count(text.begin(), text.end(), '<') > WfsResponseXml::kMaxDepth) return;
    std::string plainBody = text;
    auto plain = std::make_unique<rapidxml::xml_document<char>>();
    bool parsed = true;
    try {
        plain->parse<rapidxml::parse_no_data_nodes>(plainBody.data());
    } catch (const rapidxml::parse_error&) {
        parsed = false;
    }
    if (parsed != (status.getMessage() != "Bad Rest Response")) abort();
    if (!parsed) return;
    if (plainBody != parsedBody) abort();
    if (root == nullptr) return;
    std::string ours;
    std::string theirs;
    dumpTree(root->parent(), ours);
    dumpTree(plain.get(), theirs);
    if (ours != theirs) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reader = std::make_unique<WfsResponseXml>();
    const std::string input(reinterpret_cast<const char*>(data), size);
    auto body = std::make_shared<std::string>(input);
    auto status = reader->parseResponse(body);
    auto root = reader->getResponseNode();
    if (status->ok() != (root != nullptr)) abort();
    compareWithThePlainParser(input, *body, *status, root);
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
