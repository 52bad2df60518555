#pragma once

// The namespace service emulator for the command framework's suites: reset before each case,
// with the access info a store needs to start, and a file-system store on it.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>

#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-tools-nextarch/common/WfsCommandBase.h"

namespace wfs_tools_testing {

using wirax::testing::text;

// Keys every store of these suites needs besides its URI; the tests write them under "fs.tqr.".
inline const std::map<std::string, std::string>& storeKeys() { return wirax::testing::namespaceStoreKeys(); }

// A command with no words and no work of its own, for calling the command base's helpers.
class BareCommand : public WfsCommandBase {
public:
    BareCommand() : WfsCommandBase(0) {}
    std::shared_ptr<WordList> getOptions() override { return makeWordList({}); }
    std::shared_ptr<WordList> getParams() override { return makeWordList({}); }
    std::shared_ptr<WfsStatus> doRun() override { return WfsStatus::OK(); }
};

class NamespaceSuite : public wirax::testing::WfsNamespaceStoreSuite {
protected:
    NamespaceSuite() : WfsNamespaceStoreSuite(true) {}

    void inodes(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }

    int rpcCount(const char* type) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
};

}  // namespace wfs_tools_testing
