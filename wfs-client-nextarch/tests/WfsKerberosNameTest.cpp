#include "wfs-client-nextarch/core/user/WfsKerberosName.h"

#include <gtest/gtest.h>

#include "wfs-client-nextarch/core/user/WfsUserInfo.h"

namespace {

TEST(WfsKerberosName, SplitsPrincipals) {
    struct Case {
        std::string name, service, host, realm;
    } cases[] = {
        {"alice", "alice", "", ""},
        {"alice@EXAMPLE", "alice", "", "EXAMPLE"},
        {"hdfs/node1@EXAMPLE", "hdfs", "node1", "EXAMPLE"},
        {"@EXAMPLE", "", "", "EXAMPLE"},
        {"a/b/c@d", "b", "c", "d"},
    };
    for (const auto& c : cases) {
        WfsKerberosName name;
        ASSERT_TRUE(name.parse(c.name)->ok()) << c.name;
        EXPECT_EQ(name.serviceName, c.service) << c.name;
        EXPECT_EQ(name.hostName, c.host) << c.name;
        EXPECT_EQ(name.realm, c.realm) << c.name;
    }
}

TEST(WfsKerberosName, MalformedAndEmpty) {
    WfsKerberosName name;
    name.serviceName = "keep";
    EXPECT_TRUE(name.parse("")->ok());
    EXPECT_EQ(name.serviceName, "keep");
    auto status = name.parse("a@b@c/");
    // The unanchored expression matches "a@b", so only a name with no match at all fails.
    EXPECT_TRUE(status->ok());
    WfsUserInfo left, right;
    left.kerberosName.serviceName = "x";
    left.kerberosName.realm = "y";
    right.kerberosName.serviceName = "y";
    right.kerberosName.realm = "x";
    EXPECT_EQ(left.hash_value(), right.hash_value());
}

}  // namespace
