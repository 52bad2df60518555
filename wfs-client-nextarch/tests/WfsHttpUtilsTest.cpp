#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"

#include <gtest/gtest.h>

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr s(const std::string& text) { return std::make_shared<std::string>(text); }

TEST(WfsHttpUtilsEncoding, UrlEncodeKeepsOnlyUnreservedAndSafe) {
    EXPECT_EQ(*WfsHttpUtils::urlEncode(s("a b"), ""), "a%20b");
    EXPECT_EQ(*WfsHttpUtils::urlEncode(s("/x/"), "/"), "/x/");
    EXPECT_EQ(*WfsHttpUtils::urlEncode(s("/x"), ""), "%2Fx");
    EXPECT_EQ(*WfsHttpUtils::urlEncode(s("\xC3"), ""), "%C3");
    char out[16];
    EXPECT_EQ(WfsHttpUtils::urlDecode("a%2fb+c", out), 0);
    EXPECT_STREQ(out, "a/b c");
    EXPECT_EQ(WfsHttpUtils::urlDecode("a%2", out), -1);
}

TEST(WfsHttpUtilsQuery, SubResourceAndPlainTexts) {
    WfsHttpUtils::QueryMap dfs{{"dfs", s("")}};
    EXPECT_EQ(*WfsHttpUtils::buildQueryParams(dfs, true, '?'), "?dfs");
    WfsHttpUtils::QueryMap append{{"append", s("")}, {"position", s("100")}, {"uploadId", s("u")}};
    EXPECT_EQ(*WfsHttpUtils::buildQueryParams(append, true, '?'), "?append&position=100");
    WfsHttpUtils::QueryMap plain{{"dfs", s("")}, {"k", s("v w")}};
    EXPECT_EQ(*WfsHttpUtils::buildQueryParams(plain, false, '&'), "&k=v%20w");
    WfsHttpUtils::QueryMap big{{"k", s(std::string(1025, 'a'))}};
    EXPECT_EQ(*WfsHttpUtils::buildQueryParams(big, false, '?'), "");
    WfsHttpUtils::QueryMap limit{{"k", s(std::string(1024, 'a'))}};
    EXPECT_EQ(WfsHttpUtils::buildQueryParams(limit, false, '?')->size(), 1024u + 3u);
}

TEST(WfsHttpUtilsQuery, CanonicalV4Query) {
    WfsHttpUtils::QueryMap params{{"b", s("")}, {"a/x", s("")}, {"a", s(" ")}};
    EXPECT_EQ(*WfsHttpUtils::buildQueryParamsV4(params), "a=%20&a/x&b");
    EXPECT_EQ(*WfsHttpUtils::buildQueryParamsV4({}), "");
}

TEST(WfsHttpUtilsText, SpacesTimesAndRegion) {
    auto text = s("  a   b \t");
    auto stripped = WfsHttpUtils::stripExcessSpaces(text);
    EXPECT_EQ(*text, "a   b");
    EXPECT_EQ(*stripped, "a b");
    auto tabs = s("a\t\tb");
    EXPECT_EQ(WfsHttpUtils::stripExcessSpaces(tabs), tabs);
    EXPECT_EQ(*WfsHttpUtils::getISO8601Time(0, false), "19700101T000000Z");
    EXPECT_EQ(*WfsHttpUtils::getyyyymmddTime(0, false), "19700101");
    EXPECT_EQ(WfsHttpUtils::getGmtStrTime()->size(), 29u);
    const std::string domain = WfsHttpUtils::DATA_LAKE_ENDPOINT_DOMAIN;
    EXPECT_EQ(*WfsHttpUtils::getKvyRegionFromURL(s("cn-east." + domain)), "cn-east");
    EXPECT_EQ(*WfsHttpUtils::getKvyRegionFromURL(s("cn-east." + domain + ":80")), "");
    EXPECT_EQ(*WfsHttpUtils::getKvyRegionFromURL(nullptr), "");
}

TEST(WfsHttpUtilsDigest, HmacArgumentOrderIsDataThenKey) {
    // RFC 4231 test case 2.
    EXPECT_EQ(*WfsHttpUtils::HMAC_SHA256_HEX(s("what do ya want for nothing?"), s("Jefe"), false),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(*WfsHttpUtils::SHA256_HEX(std::string_view("abc"), false),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(*WfsHttpUtils::HMAC_SHA1(s("what do ya want for nothing?"), s("Jefe")), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
}

}  // namespace
