/*
 * Checks the conversion of file meta info to and from its stored form, compact JSON wrapped in
 * Base64. Expected texts are built and results unwrapped with OpenSSL's block codec, so the code
 * under test is not measured against itself. The first test writes and then reads back the same
 * info, while the second feeds the reader malformed and odd input. Errors are read from the status
 * of the context passed to the conversion, not from its return value.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoXAttr.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
StringPtr metaStr(const std::string& text) { return std::make_shared<std::string>(text); }

// Independent Base64 model: OpenSSL's block encoder and decoder.
std::string utB64(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends: 2 bytes need 4 * (4 / 3) + 1 = 5.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // The returned length leaves out the NUL, so this cuts it off.
    out.resize(static_cast<size_t>(n));
    return out;
}

// Takes well-formed Base64 only: EVP_DecodeBlock returns -1 for anything else, which is no usable
// length for the resize.
std::string utUnB64(const std::string& text) {
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // For "e30=" the decoder reports 3 bytes; one padding character leaves the 2 bytes of "{}".
    const size_t pad = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(static_cast<size_t>(n) - pad);  // the block decoder counts the padding as zero bytes
    return out;
}

std::shared_ptr<WdcStoreHandleCtx> metaCtx() { return std::make_shared<WdcStoreHandleCtx>(); }

}  // namespace

TEST(WdcFileMetaInfoTest, WritesCompactJsonInBase64WithOnlyTheSetMembers) {
    auto ctx = metaCtx();
    auto info = std::make_shared<WdoFileMetaInfo>();
    EXPECT_EQ(utUnB64(*WdcKvyUtils::fileMetaInfoToJsonString(ctx, info)), "{}");
    info->setOwner(metaStr("hdfs"));
    // An empty group counts as unset, so the JSON expected below has no group member.
    info->setGroup(metaStr(""));
    // Permissions are written as decimal numbers: octal 0755 is 448 + 40 + 5 = 493.
    info->setPermission(std::make_shared<WdoFilePermission>(0755));
    info->setMtime(17);
    EXPECT_EQ(*WdcKvyUtils::fileMetaInfoToJsonString(ctx, info),
              utB64("{\"owner\":\"hdfs\",\"permission\":493,\"mtime\":17}"));
    // The sticky bit adds 512, so 493 becomes 1005.
    info->setPermission(std::make_shared<WdoFilePermission>(01755));
    EXPECT_EQ(utUnB64(*WdcKvyUtils::fileMetaInfoToJsonString(ctx, info)),
              "{\"owner\":\"hdfs\",\"permission\":1005,\"mtime\":17}");

    auto full = std::make_shared<WdoFileMetaInfo>();
    // A quote, a backslash and a newline, which must be escaped to keep the JSON valid.
    full->setGroup(metaStr("g\"\\\n"));
    // A negative time is still a set value and must be written.
    full->setAtime(-5);
    // 2^40 does not fit in 32 bits, so a narrowed time would show.
    full->setMtime(1LL << 40);
    full->setReplication(3);
    full->setBlockSize(134217728);
    full->setAclSpec(metaStr("user::rwx"));
    // The second attribute has an empty name and is left out; the third has no value and is
    // written with an empty one.
    full->setXAttrs(std::make_shared<WdoFileMetaInfo::XAttrList>(
        WdoFileMetaInfo::XAttrList{std::make_shared<WdoXAttr>(1, metaStr("n1"), metaStr("v1")),
                                   std::make_shared<WdoXAttr>(2, metaStr(""), metaStr("dropped")),
                                   std::make_shared<WdoXAttr>(-3, metaStr("n3"), nullptr)}));
    EXPECT_EQ(
        utUnB64(*WdcKvyUtils::fileMetaInfoToJsonString(ctx, full)),
        "{\"group\":\"g\\\"\\\\\\n\",\"atime\":-5,\"mtime\":1099511627776,\"replication\":3,\"blockSize\":134217728,"
        "\"acls\":\"user::rwx\",\"xattrs\":[{\"xattrname\":\"n1\",\"xattrns\":1,\"xattrvalue\":\"v1\"},"
        "{\"xattrname\":\"n3\",\"xattrns\":-3,\"xattrvalue\":\"\"}]}");
    EXPECT_TRUE(ctx->isOk());

    auto back = WdcKvyUtils::fileMetaInfoFromJsonString(ctx, WdcKvyUtils::fileMetaInfoToJsonString(ctx, full));
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(*back->getGroup(), "g\"\\\n");
    EXPECT_FALSE(back->getOwner());
    EXPECT_EQ(back->getAtime(), -5);
    EXPECT_EQ(back->getMtime(), 1LL << 40);
    EXPECT_EQ(back->getReplication(), 3);
    EXPECT_EQ(back->getBlockSize(), 134217728);
    // Two, since the nameless attribute was never written; index 1 is therefore "n3".
    ASSERT_EQ(back->getXAttrs()->size(), 2u);
    EXPECT_EQ(back->getXAttrs()->at(1)->getNameSpace(), -3);
    ASSERT_TRUE(back->getXAttrs()->at(1)->getValue());
    EXPECT_EQ(*back->getXAttrs()->at(1)->getValue(), "");  // an unset value comes back empty, not unset
}

TEST(WdcFileMetaInfoTest, ReadsWhatItCanAndReportsWhatItCannot) {
    struct Case {
        std::string name;
        StringPtr value;
        int code;
        std::string message;
    };
    // Raw JSON already fails at the Base64 step with its own code, while absent and empty values
    // get as far as the JSON step. An array as root is no error and gives an info with nothing
    // set.
    for (const Case& c : std::vector<Case>{
             {"plain JSON is no Base64", metaStr("{\"owner\":\"x\"}"), 4120, "Failed to decode meta info."},
             {"Base64 of no JSON", metaStr(utB64("not json")), 4001, "failed to parse the json WdoString"},
             {"Base64 of JSON with a tail", metaStr(utB64("{} x")), 4001, "failed to parse the json WdoString"},
             {"a root that is no object", metaStr(utB64("[1]")), 0, ""},
             {"an absent value", nullptr, 4001, "failed to parse the json WdoString"},
             {"an empty value", metaStr(""), 4001, "failed to parse the json WdoString"},
         }) {
        // A new context for each case, so an error from an earlier one cannot be mistaken for this
        // one's.
        auto ctx = metaCtx();
        const auto info = WdcKvyUtils::fileMetaInfoFromJsonString(ctx, c.value);
        ASSERT_TRUE(info) << c.name;
        EXPECT_FALSE(info->getOwner()) << c.name;
        // -1 is what an unset modification time reads as.
        EXPECT_EQ(info->getMtime(), -1) << c.name;
        EXPECT_EQ(ctx->getStatus()->code, c.code) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(*ctx->getStatus()->message, c.message) << c.name;
        }
    }
    auto ctx = metaCtx();
    const auto info = WdcKvyUtils::fileMetaInfoFromJsonString(
        ctx, metaStr(utB64("{\"foo\":1,\"mtime\":1,\"mtime\":2,\"owner\":5,\"permission\":66541,\"xattrs\":[7,{}],"
                           "\"replication\":65539}")));
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(info->getMtime(), 2);                      // the last of repeated members wins
    EXPECT_FALSE(info->getOwner());                      // a member of the wrong type is ignored
    EXPECT_EQ(info->getPermission()->toShort(), 01755);  // low 16 bits: 66541 = 65536 + 1005
    // Cut to 16 bits as well: 65539 = 65536 + 3.
    EXPECT_EQ(info->getReplication(), 3);
    // The 7 is no object and is dropped; the empty object stays, with namespace 0 and no name.
    ASSERT_EQ(info->getXAttrs()->size(), 1u);
    EXPECT_EQ(info->getXAttrs()->at(0)->getNameSpace(), 0);
    EXPECT_FALSE(info->getXAttrs()->at(0)->getName());
}
