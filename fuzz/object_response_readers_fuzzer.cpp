// Feeds arbitrary bytes, parsed as an XML document, to every reader of the object
// operations' answers. Nothing may crash or read outside the input. (The file meta info
// reader is left out: the packaged rapidjson 1.1.0 offsets a null stack pointer on its
// first push, which UBSan reports for any JSON document.)
#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "wirax-base/core/WcomXmlParse.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoBucketInventoryConfiguration.h"
#include "wirax-store/core/WdoObjectDeleteResult.h"
#include "wirax-store/core/WdoObjectSummary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<char> text(input.begin(), input.end());
    text.push_back('\0');
    rapidxml::xml_document<char> doc;
    try {
        WcomXmlParse::parse<0>(doc, text.data());
    } catch (const rapidxml::parse_error&) {
        return 0;
    }
    for (auto* root = doc.first_node(); root != nullptr; root = root->next_sibling()) {
        WdcUtils::getXmlNodeValue(root, "Key");
        bool truncated = false;
        if (!WdcUtils::getTruncatedFromXml(root, truncated) && truncated) abort();
        auto prefixes = std::make_shared<std::vector<std::shared_ptr<std::string>>>();
        WdcUtils::getCommonPrefix(root, prefixes);
        auto list = std::make_shared<WdcUtils::SummaryList>();
        WdcUtils::getObjectList(root, list);
        WdcUtils::getObjectListWithKey(root, list, "Version");
        WdcUtils::getObjectListWithKey(root, list, "DeleteMarker");
        auto deleted = WdcUtils::getDeleteResult(root, true);
        auto errors = WdcUtils::getDeleteErrors(root, false);
        auto failed = WdcUtils::getFailedDeleteResult(list, deleted, errors, size % 2 == 0);
        if (failed->size() > list->size()) abort();
        WdcUtils::getPartList(root);
        WdcUtils::getUploadList(root);
        WdcUtils::getBatchCopySuccessList(root);
        WdcUtils::getBatchCopyFailedList(root);
        WdcUtils::getObjectTaggingList(root);
        std::shared_ptr<std::string> bucket, prefix;
        WdcUtils::getBucketLoggingStatus(root, bucket, prefix);
        WdcUtils::getInventoryConfiguration(root);
    }
    return 0;
}
