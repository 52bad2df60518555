/*
 * Pins the constants in WfsConstant to literal values, so that an edit to a request name, a limit
 * or the default checksum header fails here. The texts are compared by content, and the header is
 * compared as raw bytes and then decoded field by field.
 */
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(WfsConstantTest, RequestTypeNamesAreTheServicesWords) {
    struct Case {
        const char* constant;
        const char* expected;
    };
    // The values don't follow from the constant names: REQUEST_TYPE_DEL_ACL is "removeAcl" and
    // REQUEST_TYPE_RECOVER_LEASE is "recoveryLease", so a value can't be rebuilt from its name.
    const Case cases[] = {
        {WfsConstant::REQUEST_TYPE_TUNCATE_FILE, "truncateFile"},
        {WfsConstant::REQUEST_TYPE_RECOVER_LEASE, "recoveryLease"},
        {WfsConstant::REQUEST_TYPE_GET_ACCESS_INFO, "getNamespaceAccessInfo"},
        {WfsConstant::REQUEST_TYPE_ADD_DELTA_BLOCK, "deltaAddBlock"},
        {WfsConstant::REQUEST_TYPE_COMPLETE_DELTA_FILE, "deltaCompleteFile"},
        {WfsConstant::REQUEST_TYPE_CREATE_MIG_FILE, "createMigFileInfo"},
        {WfsConstant::REQUEST_TYPE_DEL_ACL, "removeAcl"},
        {WfsConstant::REQUEST_TYPE_UNSET_STORAGE_POLICY, "unsetStoragePolicy"},
        {WfsConstant::DFS_REQUEST_TYPE, "x-kvy-hdfs-extend-field"},
        {WfsConstant::DFS_REQUEST_ID, "x-spantracer-traceid"},
        {WfsConstant::KVY_DEFAULT_BACKEND_LOCATION, ".tqrdata"},
    };
    for (const auto& c : cases) {
        // Compares characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(c.constant, c.expected);
    }
}

TEST(WfsConstantTest, NumbersAndStartUpTexts) {
    EXPECT_EQ(WfsConstant::QUOTA_DONT_SET, INT64_MAX);
    EXPECT_EQ(WfsConstant::QUOTA_RESET, -1);
    EXPECT_EQ(WfsConstant::MAX_PATH_LINKS, 32);
    EXPECT_EQ(WfsConstant::DFS_NAMENODE_RPC_PORT_DEFAULT, 8020);
    EXPECT_STREQ(WfsConstant::ANALYZER_JOB_STATE, "state");
    EXPECT_STREQ(WfsConstant::BACKEND_DB_SNAPSHOT_STATE, "state");
    // The two constants share the text "state" but must remain separate objects, hence the
    // comparison of their addresses.
    EXPECT_NE(static_cast<const void*>(&WfsConstant::ANALYZER_JOB_STATE),
              static_cast<const void*>(&WfsConstant::BACKEND_DB_SNAPSHOT_STATE));
    EXPECT_EQ(WfsConstant::BLOCK_FILE_PREFIX, "blk_");
    EXPECT_EQ(WfsConstant::BLOCK_TOKEN_HEADER, "x-kvy-hdfs-block-token");
    ASSERT_TRUE(WfsConstant::EMPTY_STRING);
    EXPECT_EQ(*WfsConstant::EMPTY_STRING, "");
    ASSERT_TRUE(WfsConstant::KVY_DEFAULT_BACKEND_LOCATION_PTR);
    EXPECT_EQ(*WfsConstant::KVY_DEFAULT_BACKEND_LOCATION_PTR, ".tqrdata");
}

TEST(WfsConstantTest, ChecksumHeaderIsVersionOneCrc32cEvery512Bytes) {
    // Two bytes of version, one of checksum type, four of chunk size, all big-endian.
    const unsigned char expected[] = {0x00, 0x01, 0x02, 0x00, 0x00, 0x02, 0x00};
    ASSERT_EQ(WfsConstant::CHECKSUM_HEADER_SIZE, 7);
    EXPECT_EQ(std::memcmp(WfsConstant::CHECKSUM_HEADER_DEFAULT, expected, sizeof(expected)), 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(WfsConstant::CHECKSUM_HEADER_DEFAULT);
    EXPECT_EQ((bytes[0] << 8) | bytes[1], 1);
    EXPECT_EQ(bytes[2], 2);
    // 00 00 02 00 decodes as 2 << 8 = 512.
    EXPECT_EQ((bytes[3] << 24) | (bytes[4] << 16) | (bytes[5] << 8) | bytes[6],
              WfsConstant::BYTES_PER_CHECKSUM_DEFAULT);
}

}  // namespace
