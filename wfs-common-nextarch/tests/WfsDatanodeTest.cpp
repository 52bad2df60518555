/*
 * Checks the datanode model: network locations, node names, identity, addresses, usage figures,
 * admin states and the copy that adds storage. Each test builds its own objects through the two
 * helpers below, so no state passes between tests and their order is free. Expected texts and
 * numbers are exact, so rewording an error message or changing a fallback value breaks a test
 * here. The location rules come first because later tests build on them: a datanode's location
 * goes through the same trimming as a plain node's.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "wfs-common-nextarch/ccapi/WfsDatanodeInfoWithStorage.h"
#include "wfs-common-nextarch/ccapi/WfsDfsUtilClient.h"
#include "wfs-common-nextarch/ccapi/WfsNodeBase.h"

namespace {

// Null text becomes a null pointer while "" becomes an empty string object, so a test can tell an
// absent value from an empty one.
std::shared_ptr<std::string> dnStr(const char* text) { return text ? std::make_shared<std::string>(text) : nullptr; }

// The constructor takes ip, host and uuid in that order, unlike this helper. The three fixed ports
// come back as the info, secure info and IPC addresses in AddressesFollowIpAndPorts.
WfsDatanodeID makeDatanodeID(const char* ip, int32_t port, const char* uuid, const char* host = "h") {
    return WfsDatanodeID(dnStr(ip), dnStr(host), dnStr(uuid), port, 9864, 9865, 9867);
}

TEST(WfsNodeBase, NormalizesLocations) {
    struct Row {
        const char* location;
        bool ok;
        const char* result;  // normalized text, or the end of the message
    };
    // Only one trailing slash is removed, so "/a//" keeps one and "/" shrinks to the empty root
    // location.
    const Row rows[] = {
        {"", true, ""},
        {"/", true, ""},
        {"/r1/", true, "/r1"},
        {"/a//", true, "/a/"},
        {"/d/r", true, "/d/r"},
        {"r1", false, "Network Location path does not start with /:r1"},
        {nullptr, false, "Network Location is null"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location ? row.location : "<null>");
        // The output starts with a marker so that the failing rows can prove that a refused
        // location leaves the caller's string alone.
        auto normalized = dnStr("untouched");
        auto status = WfsNodeBase::normalize(dnStr(row.location), normalized);
        EXPECT_EQ(status->ok(), row.ok);
        if (row.ok) {
            EXPECT_EQ(*normalized, row.result);
        } else {
            EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument);
            EXPECT_EQ(status->getMessage(), row.result);
            EXPECT_EQ(*normalized, "untouched");
        }
    }
    EXPECT_EQ(WfsNodeBase::locationToDepth(dnStr("/d1/r1")), 2);
    // The trailing slash adds no level: "/d1/r1/" has depth 2, like "/d1/r1". Null and a path
    // without a leading slash both count as depth 0 and raise no error.
    EXPECT_EQ(WfsNodeBase::locationToDepth(dnStr("/d1/r1/")), 2);
    EXPECT_EQ(WfsNodeBase::locationToDepth(dnStr("r1")), 0);
    EXPECT_EQ(WfsNodeBase::locationToDepth(nullptr), 0);
}

TEST(WfsNodeBase, SetRefusesNamesWithASeparator) {
    auto node = std::make_shared<WfsNodeBase>();
    ASSERT_TRUE(node->set(dnStr("n1"), dnStr("/rack"))->ok());
    // A refused name must change nothing: the location "/other" passed in the same call is dropped
    // too, so the node still prints "/rack/n1".
    auto status = node->set(dnStr("a/b"), dnStr("/other"));
    EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument);
    EXPECT_EQ(status->getMessage(), "Network Location path contains /:a/b");
    EXPECT_EQ(node->toString(), "/rack/n1");
    // A null name is accepted and stored as an empty string, so getName() can be dereferenced
    // afterwards.
    ASSERT_TRUE(node->set(nullptr, dnStr("/r"))->ok());
    EXPECT_EQ(*node->getName(), "");
    // toString() needs the node to be owned by a shared_ptr. A node on the stack has no owner, so
    // the call throws std::bad_weak_ptr.
    WfsNodeBase unowned;
    unowned.set(dnStr("x"), dnStr("/r"));
    EXPECT_THROW(unowned.toString(), std::bad_weak_ptr);
}

TEST(WfsDatanodeID, IdentityIsTransferAddressAndUuid) {
    // Only the host names differ here, and they take no part in equality.
    EXPECT_EQ(makeDatanodeID("10.0.0.1", 50010, nullptr, "a"), makeDatanodeID("10.0.0.1", 50010, nullptr, "b"));
    EXPECT_EQ(makeDatanodeID("10.0.0.1", 50010, "u1"), makeDatanodeID("10.0.0.1", 50010, "u1"));
    EXPECT_NE(makeDatanodeID("10.0.0.1", 50010, "u1"), makeDatanodeID("10.0.0.1", 50010, "u2"));
    // A missing uuid is no wildcard: an id with a uuid differs from one without, even at the same
    // address.
    EXPECT_NE(makeDatanodeID("10.0.0.1", 50010, "u1"), makeDatanodeID("10.0.0.1", 50010, nullptr));
    EXPECT_NE(makeDatanodeID("10.0.0.1", 50010, nullptr), makeDatanodeID("10.0.0.1", 50011, nullptr));
    // An empty uuid counts as none.
    EXPECT_EQ(makeDatanodeID("10.0.0.1", 1, ""), makeDatanodeID("10.0.0.1", 1, nullptr));
}

TEST(WfsDatanodeID, AddressesFollowIpAndPorts) {
    auto id = makeDatanodeID("10.0.0.1", 50010, "u1");
    EXPECT_EQ(*id.getXferAddr(), "10.0.0.1:50010");
    EXPECT_EQ(*id.getInfoAddr(), "10.0.0.1:9864");
    EXPECT_EQ(*id.getInfoSecureAddr(), "10.0.0.1:9865");
    EXPECT_EQ(*id.getIpcAddr(true), "10.0.0.1:9867");
    // Both temporaries live until the comparison ends, so different pointers prove that each of
    // the two calls built its own string.
    EXPECT_NE(id.getInfoAddr().get(), id.getInfoAddr().get());
    // The transfer address must follow the new ip at once, because toString() prints it.
    id.setIpAddr(dnStr("10.0.0.2"));
    EXPECT_EQ(id.toString(), "10.0.0.2:50010");
    // Registration data replaces ip and port, but the uuid "u1" stays although the argument
    // carries "other".
    id.updateRegInfo(makeDatanodeID("10.0.0.3", 1004, "other"));
    EXPECT_EQ(*id.getXferAddr(), "10.0.0.3:1004");
    EXPECT_EQ(*id.getDatanodeUuid(), "u1");
}

TEST(WfsDatanodeInfo, DefaultsFromAnIdAndFigures) {
    WfsDatanodeInfo info(makeDatanodeID("10.0.0.1", 50010, "u1"));
    EXPECT_EQ(*info.getNetworkLocation(), "/default-rack");
    EXPECT_EQ(info.getAdminState(), WfsDatanodeAdminStates::NORMAL);
    EXPECT_EQ(info.getCapacity(), 0);
    EXPECT_EQ(info.getXceiverCount(), 0);
    EXPECT_EQ(*info.getName(), "10.0.0.1:50010");

    // The setter normalizes its input. A location that normalization refuses, such as "rack1",
    // becomes empty; the earlier "/rack1" is not kept.
    info.setNetworkLocation(dnStr("/rack1/"));
    EXPECT_EQ(*info.getNetworkLocation(), "/rack1");
    info.setNetworkLocation(dnStr("rack1"));
    EXPECT_EQ(*info.getNetworkLocation(), "");

    // Zero capacity would divide by zero, so it is reported as completely full: 100 percent used
    // and 0 percent remaining, whatever the first argument is.
    EXPECT_FLOAT_EQ(WfsDfsUtilClient::getPercentUsed(5, 0), 100.0f);
    EXPECT_FLOAT_EQ(WfsDfsUtilClient::getPercentRemaining(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(WfsDfsUtilClient::getPercentUsed(1, 3), 33.333332f);
    info.setCacheCapacity(200);
    info.setCacheUsed(50);
    // 200 - 50 leaves 150, and 150 * 100 / 200 gives 75 percent.
    EXPECT_FLOAT_EQ(info.getCacheRemainingPercent(), 75.0f);
    EXPECT_EQ(info.getCacheRemaining(), 150);

    info.startDecommission();
    EXPECT_TRUE(info.isDecommissionInProgress());
    info.setDecommissioned();
    EXPECT_TRUE(info.isDecommissioned());
    // Stopping also works from the finished state, not only while decommissioning is in progress,
    // and leads back to NORMAL.
    info.stopDecommission();
    EXPECT_EQ(info.getAdminState(), WfsDatanodeAdminStates::NORMAL);
}

TEST(WfsDatanodeInfo, StalenessUsesTheMonotonicClock) {
    WfsDatanodeInfo info(makeDatanodeID("10.0.0.1", 1, nullptr));
    const int64_t nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    info.setLastUpdateMonotonic(nowMs);
    EXPECT_FALSE(info.isStale(60000));
    // The age is now at least 60000 ms, and exactly that if the clock has not ticked since nowMs
    // was taken, so the limit itself must count as stale.
    info.setLastUpdateMonotonic(nowMs - 60000);
    EXPECT_TRUE(info.isStale(60000));
}

TEST(WfsDatanodeInfo, WithStorageCopiesTheSourceAndItsTopology) {
    // The figures are positional and mostly distinct, so two swapped arguments show up below: 5 is
    // the non-DFS use, 80 the remaining space and 2000 the monotonic update time.
    auto source = std::make_shared<WfsDatanodeInfo>(dnStr("10.0.0.1"), dnStr("h"), dnStr("u"), 1, 2, 3, 4, 100, 10, 5,
                                                    80, 7, 8, 9, 1000, 2000, 3, dnStr("/r"),
                                                    WfsDatanodeAdminStates::DECOMMISSIONED, dnStr("ud"));
    source->setSoftwareVersion(dnStr("3.3"));
    source->addDependentHostName(dnStr("dep"));
    source->setLevel(2);
    auto parent = std::make_shared<WfsNodeBase>();
    source->setParent(parent);

    // Besides the figures, this copy takes over the software version, dependent host names, level
    // and parent, which were set after construction.
    WfsDatanodeInfoWithStorage located(source, dnStr("DS-1"), 3);
    EXPECT_EQ(*located.getStorageID(), "DS-1");
    EXPECT_EQ(located.getStorageType(), 3);
    EXPECT_EQ(located.getNonDfsUsed(), 5);
    EXPECT_EQ(located.getRemaining(), 80);
    EXPECT_EQ(located.getLastUpdateMonotonic(), 2000);
    EXPECT_EQ(*located.getNetworkLocation(), "/r");
    EXPECT_EQ(located.getAdminState(), WfsDatanodeAdminStates::DECOMMISSIONED);
    EXPECT_EQ(*located.getSoftwareVersion(), "3.3");
    EXPECT_EQ(located.getDependentHostNames(), source->getDependentHostNames());
    EXPECT_EQ(located.getLevel(), 2);
    EXPECT_EQ(located.getParent(), parent);
    EXPECT_TRUE(static_cast<const WfsDatanodeID&>(located) == static_cast<const WfsDatanodeID&>(*source));

    // The plain copy from the same source leaves out the software version and the parent, so the
    // two copy paths are not interchangeable.
    WfsDatanodeInfo plainCopy(source);
    EXPECT_EQ(plainCopy.getSoftwareVersion(), nullptr);
    EXPECT_EQ(plainCopy.getParent(), nullptr);
}

TEST(WfsDfsUtilClient, NameTablesAreExact) {
    EXPECT_EQ(WfsDfsUtilClient::parseAclEntryTypeFromString(dnStr("MASK")), 2);
    EXPECT_EQ(WfsDfsUtilClient::parseAclEntryTypeFromString(dnStr("OTHER")), 3);
    // Names match by exact case. An unknown or null name gives 0 and no error, so a caller can't
    // detect a misspelling from the result alone.
    EXPECT_EQ(WfsDfsUtilClient::parseAclEntryTypeFromString(dnStr("user")), 0);
    EXPECT_EQ(WfsDfsUtilClient::parseAclEntryTypeFromString(nullptr), 0);
    EXPECT_EQ(WfsDfsUtilClient::getFsAction(dnStr("READ_WRITE")), 6);
    EXPECT_EQ(WfsDfsUtilClient::getFsAction(dnStr("ALL")), 7);
    EXPECT_EQ(WfsDfsUtilClient::getFsAction(dnStr("RW")), 0);
}

TEST(WfsDfsUtilClient, NodeEquality) {
    auto a = std::make_shared<WfsDatanodeInfo>(makeDatanodeID("10.0.0.1", 1, "u"), dnStr("/r"));
    auto b = std::make_shared<WfsDatanodeInfo>(makeDatanodeID("10.0.0.1", 1, "u"), dnStr("/other"));
    // Two datanodes are compared by identity, so their different locations don't matter.
    EXPECT_TRUE(WfsDfsUtilClient::nodeEquals(a, b));
    auto plain = std::make_shared<WfsNodeBase>();
    plain->set(dnStr("10.0.0.1:1"), dnStr("/r"));
    EXPECT_TRUE(WfsDfsUtilClient::nodeEquals(a, plain));
    EXPECT_FALSE(WfsDfsUtilClient::nodeEquals(b, plain));
}

}  // namespace
