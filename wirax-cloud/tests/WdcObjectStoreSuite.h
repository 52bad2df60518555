#pragma once

// The emulator suite of the object-store call tests: the object-store emulator running, the
// built-in store kinds registered, a store of either dialect on it, and a plain signed PUT to
// lay out objects without the calls under test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoStore.h"

namespace wirax::testing {

class ObjectStoreSuite : public EmulatorSuite<kObjectStoreEmulator> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
    }
    std::shared_ptr<WdoStore> store(const std::string& scheme) { return objectStore(scheme, emulator().endpoint()); }
    // Kvy objects are put with the Kvy V4 signer, S3 ones with the S3 V4 signer.
    void put(const std::string& scheme, const std::string& key, const std::string& body,
             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        const auto& signer = kCallSigners[scheme == "kvy" ? 0 : 3];
        auto status = rawPut(callOptions(emulator().endpoint(), signer), key, body, headers);
        ASSERT_EQ(status->code, 0) << status->toString();
    }
};

}  // namespace wirax::testing
