#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "testing/cpp/ScratchDir.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/signer/WdcAwsSignerV2.h"
#include "wirax-cloud/core/signer/WdcAwsSignerV4.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-cloud/core/signer/WdcTavlonSignerV1.h"
#include "wirax-cloud/core/signer/WdcTavlonSignerV4.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
StringPtr sigStr(const std::string& text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WdcObjectHttpRequest> sigRequest(WdcObjectType dialect, const std::string& bucket,
                                                 const std::string& key, const std::string& token = "") {
    auto request = std::make_shared<WdcObjectHttpRequest>();
    request->setObjectType(dialect);
    request->setBucket(sigStr(bucket));
    request->setObject(sigStr(key));
    request->setEndpoint(sigStr("127.0.0.1:9000"));
    request->setSecondLevelDomain(true);
    request->setAuthCredentials(std::make_shared<WdoAuthCredentials>(sigStr("AKID"), sigStr("SECRET"), sigStr(token)));
    return request;
}

std::string sigHeader(const std::shared_ptr<WdcObjectHttpRequest>& request, const std::string& name) {
    auto it = request->getHeaders().find(name);
    return it == request->getHeaders().end() ? "<absent>" : *it->second;
}

const int64_t kSigTime = 1704164645;  // 2024-01-02 03:04:05 UTC

}  // namespace

TEST(WdcTavlonSignerV1Test, StringToSignAndAuthorization) {
    auto request = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k", "token");
    request->setSignerVersion(1);
    request->setHeader(sigStr("X-Kvy-Meta-A"), sigStr("upper"));
    request->setHeader(sigStr("x-kvy-meta-b"), sigStr(" spaced "));
    request->internalPrepareRequest();
    const std::string date = sigHeader(request, "Date");
    EXPECT_EQ(*request->getSigningContext()->stringToSign,
              "GET\n\ntext/plain\n" + date + "\nx-kvy-meta-b: spaced \nx-kvy-security-token:token\n/b/k");
    const std::string auth = sigHeader(request, "Authorization");
    ASSERT_EQ(auth.rfind("KVY AKID:", 0), 0u) << auth;
    EXPECT_EQ(auth.size(), std::string("KVY AKID:").size() + 28);
    EXPECT_EQ(auth.back(), '=');

    // An empty key, sub-resources and no bucket.
    auto acl = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "");
    acl->setSignerVersion(1);
    acl->addQueryParam(sigStr("acl"), sigStr(""));
    acl->internalPrepareRequest();
    EXPECT_TRUE(acl->getSigningContext()->stringToSign->ends_with("\n/b/?acl"));
    LogCapture log;
    auto noBucket = sigRequest(WDC_OBJECT_TYPE_KVY, "", "k");
    noBucket->setSignerVersion(1);
    noBucket->internalPrepareRequest();
    EXPECT_TRUE(noBucket->getSigningContext()->stringToSign->ends_with("\n//k"));
    EXPECT_TRUE(log.contains("bucket is empty"));
}

// The V1 and V2 header lines are written into texts that start empty and grow: for one to
// twelve headers of growing names and values, each line set must come out exactly, with
// nothing left past its end.
TEST(WdcTavlonSignerV1Test, HeaderLinesOfGrowingRequests) {
    for (size_t count = 1; count <= 12; ++count) {
        auto kvy = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k");
        auto s3 = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
        std::string kvyLines;
        std::string s3Lines;
        for (size_t i = 0; i < count; ++i) {
            // Names and values of 1 to 3 * count bytes, in order of their names.
            const std::string tail = std::string(1, static_cast<char>('a' + i)).append(i * 3, 'n');
            const std::string value(1 + i * 3, 'v');
            kvy->setHeader(sigStr("x-kvy-" + tail), sigStr(value));
            s3->setHeader(sigStr("X-Amz-" + tail), sigStr(value));
            kvyLines += "x-kvy-" + tail + ":" + value + "\n";
            s3Lines += "x-amz-" + tail + ":" + value + "\n";
        }
        EXPECT_EQ(*WdcTavlonSignerV1::getCanonicalHeaderStr(kvy), kvyLines) << count << " headers";
        EXPECT_EQ(*WdcAwsSignerV2::getCanonicalHeader(s3), s3Lines) << count << " headers";
    }
}

TEST(WdcTavlonSignerV4Test, CanonicalHeadersAreMergedTrimmedAndCollapsed) {
    auto request = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "a/b c");
    auto shared = sigStr(" a  b ");  // a value other requests may hold too
    request->setHeader(sigStr("x-kvy-meta-a"), sigStr("2"));
    request->setHeader(sigStr("X-Kvy-Meta-A"), sigStr("1"));
    request->setHeader(sigStr("x-kvy-meta-s"), shared);
    request->setHeader(sigStr("x-kvy-meta-w"), sigStr(" \t "));
    request->setHeader(sigStr("Range"), sigStr("bytes=0-1"));
    request->setHeader(sigStr("CONTENT-MD5"), sigStr("md5"));
    request->setService(KVY_SERVICE_TYPE);
    request->setRegion(sigStr("r"));
    const std::string block = *WdcTavlonSignerV4::getCanonicalHeader(request);
    EXPECT_EQ(block, "content-md5:md5\nx-kvy-meta-a:1,2\nx-kvy-meta-s:a b\nx-kvy-meta-w:");
    EXPECT_EQ(*shared, " a  b ");  // never written: the request got a trimmed copy
    EXPECT_EQ(sigHeader(request, "x-kvy-meta-s"), "a  b");
    EXPECT_EQ(sigHeader(request, "x-kvy-meta-w"), "");

    auto canonical = *WdcTavlonSignerV4::getCanonicalRequest(request, sigStr(""), KVY_UNSIGNED_PAYLOAD);
    EXPECT_EQ(canonical, "GET\n/b/a/b%20c\n\n" + block + "\n\n\nUNSIGNED-PAYLOAD");
    EXPECT_EQ(*WdcTavlonSignerV4::getScope(request, kSigTime, false), "20240102/r/kvy/tavlon_v4_request");
    EXPECT_EQ(*WdcTavlonSignerV4::getSignedHeader(request), "");

    auto bare = sigRequest(WDC_OBJECT_TYPE_KVY, "", "k");
    EXPECT_TRUE(
        WdcTavlonSignerV4::getCanonicalRequest(bare, sigStr(""), KVY_UNSIGNED_PAYLOAD)->starts_with("GET\n/k\n"));
    auto bucketOnly = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "");
    EXPECT_TRUE(WdcTavlonSignerV4::getCanonicalRequest(bucketOnly, sigStr(""), KVY_UNSIGNED_PAYLOAD)
                    ->starts_with("GET\n/b/\n"));
}

// The signers lower names, order them and look for runs of spaces a word at a time: every
// byte value in every place of a word and of the tail must come out as the byte-by-byte
// rules give it.
TEST(WdcSignerUtilTest, WordAtATimeTextRulesAgreeWithByteByByte) {
    auto byteLower = [](std::string text) {
        for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return text;
    };
    // Every length up to five words: the word loop, the last word that overlaps the one before
    // it, the two half words of four to seven bytes and the single bytes below four.
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text(length, 'Q');
                text[at] = static_cast<char>(byte);
                const std::string expected = byteLower(text);
                std::string lowered = text;
                WdcSignerUtil::lowerAsciiInPlace(lowered.data(), lowered.size());
                ASSERT_EQ(lowered, expected) << "in place, length " << length << ", byte " << byte << " at " << at;
                // Copied into a buffer whose bytes around the copy must stay as they were.
                std::string copied(length + 2, '#');
                WdcSignerUtil::copyLowerAscii(copied.data() + 1, text.data(), length);
                ASSERT_EQ(copied, "#" + expected + "#")
                    << "copied, length " << length << ", byte " << byte << " at " << at;
                std::string same = text;
                WdcSignerUtil::copyLowerAscii(same.data(), same.data(), length);
                ASSERT_EQ(same, expected) << "copied onto itself, length " << length << ", byte " << byte;
            }
        }
    }

    const std::vector<std::string> texts = {"",      std::string("a\0", 2),  "a",        "ab",       "host",
                                            "hosta", "x-amz-date",           "x-amz-da", "x-amz-dz", "\xff",
                                            "\x7f",  std::string("ab\0c", 4)};
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            const uint64_t ka = WdcSignerUtil::orderKey(a.data(), a.size());
            const uint64_t kb = WdcSignerUtil::orderKey(b.data(), b.size());
            if (ka != kb) {
                EXPECT_EQ(ka < kb, a < b) << "'" << a << "' against '" << b << "'";
            }
            if (a == b) {
                EXPECT_EQ(ka, kb);
            }
        }
    }

    // A run of two spaces in every place of a value folds into one; single spaces stay.
    for (size_t at = 0; at < 20; ++at) {
        auto request = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k");
        const std::string head(at, 'v');
        request->setHeader(sigStr("x-kvy-meta-a"), sigStr("<" + head + "  " + "z>"));
        request->setHeader(sigStr("x-kvy-meta-b"), sigStr("<" + head + " " + "z z>"));
        EXPECT_EQ(*WdcTavlonSignerV4::getCanonicalHeader(request),
                  "x-kvy-meta-a:<" + head + " z>\nx-kvy-meta-b:<" + head + " z z>")
            << at;
    }

    // Values of every length up to 40 (below eight bytes, two overlapping words, sixteen-byte
    // chunks and the chunk that ends the value), each with a pair of spaces, a single space, a
    // space and a tab, in every place; a line of two values of the same name, the pair in the
    // second; and the pair in a name. Each line must read as the byte-by-byte rule makes it:
    // the ends trimmed, every run of spaces one space.
    auto byteRule = [](const std::string& line) {
        const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        size_t begin = 0;
        size_t end = line.size();
        while (begin < end && isSpace(line[begin])) ++begin;
        while (end > begin && isSpace(line[end - 1])) --end;
        std::string out;
        for (size_t i = begin; i < end; ++i) {
            if (line[i] == ' ' && !out.empty() && out.back() == ' ') continue;
            out.push_back(line[i]);
        }
        return out;
    };
    for (size_t length = 2; length <= 40; ++length) {
        for (size_t at = 0; at + 1 < length; ++at) {
            for (const char* pair : {"  ", " x", " \t"}) {
                std::string value(length, 'v');
                value[at] = pair[0];
                value[at + 1] = pair[1];
                auto request = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k");
                // Kept untrimmed by the value's own ends: the pair is inside, between letters.
                request->setHeader(sigStr("x-kvy-meta-a"), sigStr("<" + value + ">"));
                request->setHeader(sigStr("x-kvy-meta-b"), sigStr("first"));
                request->setHeader(sigStr("X-Kvy-Meta-B"), sigStr("<" + value + ">"));
                const std::string expectA = byteRule("x-kvy-meta-a:<" + value + ">");
                const std::string expectB = byteRule("x-kvy-meta-b:<" + value + ">,first");
                ASSERT_EQ(*WdcTavlonSignerV4::getCanonicalHeader(request), expectA + "\n" + expectB)
                    << "length " << length << ", pair '" << pair << "' at " << at;
                // The same pair in a name.
                auto named = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k");
                named->setHeader(sigStr("x-kvy-" + value + "z"), sigStr("1"));
                ASSERT_EQ(*WdcTavlonSignerV4::getCanonicalHeader(named), byteRule("x-kvy-" + value + "z:1"))
                    << "name, length " << length << ", pair '" << pair << "' at " << at;
            }
        }
    }
}

// The hex and Base64 the signatures are written in, for every count of bytes up to 40 and
// every byte value in every place (the sixteen-byte steps of the hex, the groups of three
// and the one or two bytes left of the Base64), against the plain definitions.
TEST(WdcSignerUtilTest, HexAndBase64OfEveryByteInEveryPlace) {
    auto plainHex = [](const std::string& bytes) {
        std::string out;
        for (unsigned char c : bytes) {
            out.push_back("0123456789abcdef"[c >> 4]);
            out.push_back("0123456789abcdef"[c & 15]);
        }
        return out;
    };
    auto plainBase64 = [](const std::string& bytes) {
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        uint32_t bits = 0;
        int count = 0;
        for (unsigned char c : bytes) {
            bits = bits << 8 | c;
            count += 8;
            while (count >= 6) {
                count -= 6;
                out.push_back(alphabet[(bits >> count) & 63]);
            }
        }
        if (count > 0) out.push_back(alphabet[(bits << (6 - count)) & 63]);
        while (out.size() % 4 != 0) out.push_back('=');
        return out;
    };
    for (size_t count = 0; count <= 40; ++count) {
        for (size_t at = 0; at < std::max<size_t>(count, 1); ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string bytes(count, '\x5a');
                if (count > 0) bytes[at] = static_cast<char>(byte);
                const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
                std::string hex = "pre";
                WdcSignerUtil::appendHex(hex, data, count);
                ASSERT_EQ(hex, "pre" + plainHex(bytes)) << "count " << count << ", byte " << byte << " at " << at;
                std::string base64 = "pre";
                WdcSignerUtil::appendBase64(base64, data, count);
                ASSERT_EQ(base64, "pre" + plainBase64(bytes)) << "count " << count << ", byte " << byte << " at " << at;
                if (count == 0) break;
            }
        }
    }
}

// The canonical URI keeps the unreserved bytes and '/' and writes every other byte as '%' and
// two upper-case digits: every byte value in every place of keys and buckets up to 40 bytes.
TEST(WdcTavlonSignerV4Test, CanonicalUriEncodesEveryByteInEveryPlace) {
    auto plainEncode = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
                out.push_back(static_cast<char>(c));
            } else {
                out.push_back('%');
                out.push_back("0123456789ABCDEF"[c >> 4]);
                out.push_back("0123456789ABCDEF"[c & 15]);
            }
        }
        return out;
    };
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (int byte = 1; byte < 256; ++byte) {
                std::string key(length, 'k');
                key[at] = static_cast<char>(byte);
                const std::string bucket = std::string("b").append(key, 0, at);
                auto request = sigRequest(WDC_OBJECT_TYPE_KVY, bucket, key);
                const std::string canonical =
                    *WdcTavlonSignerV4::getCanonicalRequest(request, sigStr("q=1"), KVY_UNSIGNED_PAYLOAD);
                ASSERT_EQ(canonical.substr(0, canonical.find("\n\n")),
                          "GET\n/" + plainEncode(bucket) + "/" + plainEncode(key) + "\nq=1")
                    << "length " << length << ", byte " << byte << " at " << at;
            }
        }
    }
}

TEST(WdcTavlonSignerV4Test, AuthorizationShapeAndKeyChain) {
    auto request = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k", "tok");
    request->internalPrepareRequest();
    const std::string auth = sigHeader(request, "Authorization");
    const std::string day = sigHeader(request, "X-Kvy-Date").substr(0, 8);
    const std::string prefix = "KVY4-HMAC-SHA256 Credential=AKID/" + day + "//kvy/tavlon_v4_request,Signature=";
    ASSERT_EQ(auth.rfind(prefix, 0), 0u) << auth;
    EXPECT_EQ(auth.size(), prefix.size() + 64);
    EXPECT_EQ(sigHeader(request, "X-Kvy-Content-Sha256"), "UNSIGNED-PAYLOAD");
    EXPECT_EQ(request->getSigningContext()->signedHeaders, nullptr);

    // The key chain, step by step from the secret.
    request->setRegion(sigStr("r"));
    auto key = WdcKvyUtils::HMAC_SHA256(sigStr("20240102"), sigStr("tavlon_v4SECRET"));
    for (const char* part : {"r", "kvy", "tavlon_v4_request"}) key = WdcKvyUtils::HMAC_SHA256(sigStr(part), key);
    EXPECT_EQ(*WdcTavlonSignerV4::getSigningKey(request, kSigTime, false), *key);
}

// A thread formats its UTC stamp once per second and keeps it: every stamp must still be the
// one of its own time, whatever time came before it on the thread. Times in the order met:
// the kept stamp's initial time, the same second again, the next second, the same time of
// day a day later, a time before, years the C library writes, and local times between UTC
// ones (the zone is set so that local differs from UTC). Both V4 signers sign with it.
TEST(WdcSignerUtilTest, V4StampIsAlwaysTheStampOfItsOwnTime) {
    struct Case {
        int64_t time;
        bool local;
        const char* utc;  // the stamp expected of a UTC case
    };
    const Case cases[] = {
        {0, false, "19700101T000000Z"},
        {0, false, "19700101T000000Z"},
        {kSigTime, false, "20240102T030405Z"},
        {kSigTime, false, "20240102T030405Z"},
        {kSigTime + 1, false, "20240102T030406Z"},
        {kSigTime + 86400, false, "20240103T030405Z"},
        {kSigTime, true, nullptr},
        {kSigTime, false, "20240102T030405Z"},
        {kSigTime + 86400, true, nullptr},
        {-1, false, "19691231T235959Z"},
        {253402300799, false, "99991231T235959Z"},
        {253402300800, false, nullptr},
        {kSigTime - 1, false, "20240102T030404Z"},
    };
    const char* const savedZone = std::getenv("TZ");
    const std::string saved = savedZone ? savedZone : "";
    setenv("TZ", "XST-8", 1);
    tzset();
    for (const auto& c : cases) {
        char oracleText[32];
        const std::string oracle(WdcKvyUtils::formatISO8601Time(c.time, c.local, oracleText));
        if (c.utc) {
            EXPECT_EQ(oracle, c.utc);
        }
        char text[32];
        EXPECT_EQ(WdcSignerUtil::v4Stamp(c.time, c.local, text), oracle) << c.time << " local " << c.local;
        for (const auto dialect : {WDC_OBJECT_TYPE_KVY, WDC_OBJECT_TYPE_S3}) {
            auto request = sigRequest(dialect, "b", "k");
            const auto query = sigStr("");
            if (dialect == WDC_OBJECT_TYPE_KVY) {
                WdcTavlonSignerV4::setAuthorizeHeader(request, query, c.time, c.local);
            } else {
                WdcAwsSignerV4::setAuthorizeHeader(request, query, c.time, c.local);
            }
            const std::string& toSign = *request->getSigningContext()->stringToSign;
            const size_t at = toSign.find('\n') + 1;
            EXPECT_EQ(toSign.substr(at, toSign.find('\n', at) - at), oracle)
                << c.time << " local " << c.local << " dialect " << dialect;
        }
    }
    if (savedZone) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// Each signer's Authorization is the MAC of the string to sign it records, and a V4 string
// to sign holds the hash of the canonical request: recomputed here, step by step, with the
// dialects' digest helpers, for requests with headers to trim, merge and sort.
TEST(WdcObjectSignerTest, SignaturesAreTheMacsOfWhatTheyRecord) {
    struct V4Case {
        WdcObjectType dialect;
        const char* algorithm;
        const char* service;
        const char* terminator;
        const char* signedHeaders;  // "" for none
    };
    const V4Case v4Cases[] = {
        {WDC_OBJECT_TYPE_KVY, "KVY4-HMAC-SHA256", "kvy", "tavlon_v4_request", ""},
        {WDC_OBJECT_TYPE_S3, "AWS4-HMAC-SHA256", "s3", "aws4_request",
         "content-length;content-type;host;x-amz-content-sha256;x-amz-meta-a;x-kvy-meta-b;x-kvy-meta-c"},
    };
    for (const auto& c : v4Cases) {
        const bool kvy = c.dialect == WDC_OBJECT_TYPE_KVY;
        auto request = sigRequest(c.dialect, "b", "dir/a b");
        request->setMethod(PUT);
        request->setRegion(sigStr("r"));
        request->setService(sigStr(c.service));
        request->setHeader(sigStr("Content-Type"), sigStr(" text/plain "));
        request->setHeader(sigStr("X-Amz-Meta-A"), sigStr("2"));
        request->setHeader(sigStr("x-amz-meta-a"), sigStr("1"));
        request->setHeader(sigStr("x-kvy-meta-b"), sigStr("x  y"));
        request->setHeader(sigStr("X-Kvy-Meta-C"), nullptr);
        const auto query = sigStr("partNumber=1&uploadId=u");
        if (kvy) {
            WdcTavlonSignerV4::setAuthorizeHeader(request, query, kSigTime, false);
        } else {
            WdcAwsSignerV4::setAuthorizeHeader(request, query, kSigTime, false);
        }
        const auto payload = kvy ? KVY_UNSIGNED_PAYLOAD : S3_EMPTY_PAYLOAD;
        const auto canonical = kvy ? WdcTavlonSignerV4::getCanonicalRequest(request, query, payload)
                                   : WdcAwsSignerV4::getCanonicalRequest(request, query, payload);
        const std::string scope = std::string("20240102/r/") + c.service + "/" + c.terminator;
        const std::string toSign = std::string(c.algorithm) + "\n20240102T030405Z\n" + scope + "\n" +
                                   *WdcKvyUtils::SHA256_HEX(canonical, false);
        EXPECT_EQ(*request->getSigningContext()->stringToSign, toSign) << c.algorithm;
        const auto key = kvy ? WdcTavlonSignerV4::getSigningKey(request, kSigTime, false)
                             : WdcAwsSignerV4::getSigningKey(request, kSigTime, false);
        const std::string signature = *WdcKvyUtils::HMAC_SHA256_HEX(sigStr(toSign), key, false);
        const std::string listed = kvy ? "" : std::string(", SignedHeaders=") + c.signedHeaders;
        EXPECT_EQ(sigHeader(request, "Authorization"), std::string(c.algorithm) + " Credential=AKID/" + scope + listed +
                                                           (kvy ? "," : ", ") + "Signature=" + signature)
            << canonical;
        EXPECT_EQ(sigHeader(request, "Content-Type"), "text/plain");  // sent as signed
        if (!kvy) {
            EXPECT_EQ(*request->getSigningContext()->signedHeaders, c.signedHeaders);
        }
    }

    struct V1Case {
        WdcObjectType dialect;
        const char* prefix;
    };
    for (const auto& c : {V1Case{WDC_OBJECT_TYPE_KVY, "KVY AKID:"}, V1Case{WDC_OBJECT_TYPE_S3, "AWS AKID:"}}) {
        const bool kvy = c.dialect == WDC_OBJECT_TYPE_KVY;
        auto request = sigRequest(c.dialect, "b", "k");
        request->setHeader(sigStr("Date"), sigStr("Tue, 02 Jan 2024 03:04:05 GMT"));
        request->setHeader(sigStr(kvy ? "x-kvy-meta-b" : "X-Amz-Meta-B"), sigStr("2"));
        request->setHeader(sigStr(kvy ? "x-kvy-meta-a" : "x-amz-meta-a"), sigStr("1"));
        if (kvy) {
            WdcTavlonSignerV1::setAuthorizeHeader(request, sigStr("?acl"));
        } else {
            WdcAwsSignerV2::setAuthorizeHeader(request, sigStr("?acl"));
        }
        const std::string toSign =
            kvy ? "GET\n\n\nTue, 02 Jan 2024 03:04:05 GMT\nx-kvy-meta-a:1\nx-kvy-meta-b:2\n/b/k?acl"
                : "GET\n\n\nTue, 02 Jan 2024 03:04:05 GMT\nx-amz-meta-a:1\nx-amz-meta-b:2\n/b/k?acl";
        EXPECT_EQ(*request->getSigningContext()->stringToSign, toSign);
        EXPECT_EQ(sigHeader(request, "Authorization"),
                  c.prefix + *WdcKvyUtils::HMAC_SHA1(sigStr(toSign), sigStr("SECRET")));
    }
}

// A name set more than once (names differing in case, a configured user header beside the one
// preparation computes) signs its values trimmed, sorted and joined with ',' leaving the empty
// ones out; a name whose values are all empty keeps its line, "name:", and its place in the
// signed-header list. The canonical requests and signatures are literals computed apart from
// this code from the published scheme (the S3 ones agree with botocore's signature of the same
// request without its empty values); the signed-header list names the canonical lines.
TEST(WdcObjectSignerTest, RepeatedNamesSignTheirNonEmptyValuesOnly) {
    using Headers = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        const char* what;
        WdcObjectType dialect;
        Headers headers;
        const char* canonical;
        const char* signature;
    };
    const std::string sha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const std::string kvyHead =
        "PUT\n/b/dir/k\npartNumber=1&uploadId=u\ncontent-type:text/plain\n"
        "x-kvy-content-sha256:UNSIGNED-PAYLOAD\nx-kvy-date:20240102T030405Z\n";
    const std::string s3Head =
        "PUT\n/dir/k\npartNumber=1&uploadId=u\ncontent-length:0\ncontent-type:text/plain\n"
        "host:b.signed.example\nx-amz-content-sha256:" +
        sha + "\nx-amz-date:20240102T030405Z\n";
    const std::string s3List = "content-length;content-type;host;x-amz-content-sha256;x-amz-date";
    const std::string canonicals[] = {
        kvyHead.substr(0, kvyHead.size() - 1) + "\n\n\nUNSIGNED-PAYLOAD",
        kvyHead + "x-kvy-meta-a:1,3\n\n\nUNSIGNED-PAYLOAD",
        kvyHead + "x-kvy-meta-e:\n\n\nUNSIGNED-PAYLOAD",
        s3Head + "\n" + s3List + "\n" + sha,
        s3Head + "x-amz-meta-a:1,3\n\n" + s3List + ";x-amz-meta-a\n" + sha,
        s3Head + "x-amz-meta-e:\n\n" + s3List + ";x-amz-meta-e\n" + sha,
    };
    const Case cases[] = {
        {"an empty user Content-Type",
         WDC_OBJECT_TYPE_KVY,
         {{"Content-Type", "text/plain"}, {"content-type", ""}, {"X-Kvy-Date", "20240102T030405Z"}},
         canonicals[0].c_str(),
         "a4836c56695d61895ac3337f85a61606f9217f073f7f264e2b7288a94c60df94"},
        {"an empty value among several",
         WDC_OBJECT_TYPE_KVY,
         {{"Content-Type", "text/plain"},
          {"x-kvy-meta-a", "1"},
          {"X-Kvy-Meta-A", ""},
          {"X-KVY-META-A", " 3 "},
          {"X-Kvy-Date", "20240102T030405Z"}},
         canonicals[1].c_str(),
         "b81c2e8d024c6901a393b0a82ca8c39207db33dc575b84672b0de4d8d8679107"},
        {"only empty values",
         WDC_OBJECT_TYPE_KVY,
         {{"Content-Type", "text/plain"},
          {"x-kvy-meta-e", ""},
          {"X-Kvy-Meta-E", "  "},
          {"X-Kvy-Date", "20240102T030405Z"}},
         canonicals[2].c_str(),
         "4dce06c5d68800df21884c241721ccf5680d289dcf5946add358b732b7d3bc7b"},
        {"an empty user Content-Type",
         WDC_OBJECT_TYPE_S3,
         {{"Content-Type", "text/plain"}, {"content-type", ""}, {"X-Amz-Date", "20240102T030405Z"}},
         canonicals[3].c_str(),
         "140e9e61a11fd51ca05f13ee1794578685e4f01c80dd038b5c8ec3ce5be10d40"},
        {"an empty value among several",
         WDC_OBJECT_TYPE_S3,
         {{"Content-Type", "text/plain"},
          {"x-amz-meta-a", "1"},
          {"X-Amz-Meta-A", ""},
          {"X-AMZ-META-A", " 3 "},
          {"X-Amz-Date", "20240102T030405Z"}},
         canonicals[4].c_str(),
         "6928b74325002d5ec0d2738902453f293d35843a5bf2160385eac4f66fa41f4a"},
        {"only empty values",
         WDC_OBJECT_TYPE_S3,
         {{"Content-Type", "text/plain"},
          {"x-amz-meta-e", ""},
          {"X-Amz-Meta-E", "  "},
          {"X-Amz-Date", "20240102T030405Z"}},
         canonicals[5].c_str(),
         "1aa928c79f53dc2b9aea54db36f123bc3cdded265fcefedc326602f5f2b0c848"},
    };
    for (const auto& c : cases) {
        const bool kvy = c.dialect == WDC_OBJECT_TYPE_KVY;
        SCOPED_TRACE(std::string(kvy ? "Kvy: " : "S3: ") + c.what);
        auto request = sigRequest(c.dialect, "b", "dir/k");
        request->setMethod(PUT);
        request->setRegion(sigStr("r"));
        request->setService(sigStr(kvy ? "kvy" : "s3"));
        if (!kvy) request->setS3SldSignedEndpoint(sigStr("signed.example"));
        for (const auto& [name, value] : c.headers) request->setHeader(sigStr(name), sigStr(value));
        const auto query = sigStr("partNumber=1&uploadId=u");
        if (kvy) {
            WdcTavlonSignerV4::setAuthorizeHeader(request, query, kSigTime, false);
        } else {
            WdcAwsSignerV4::setAuthorizeHeader(request, query, kSigTime, false);
        }
        const auto payload = kvy ? KVY_UNSIGNED_PAYLOAD : S3_EMPTY_PAYLOAD;
        const std::string canonical = kvy ? *WdcTavlonSignerV4::getCanonicalRequest(request, query, payload)
                                          : *WdcAwsSignerV4::getCanonicalRequest(request, query, payload);
        EXPECT_EQ(canonical, c.canonical);
        const std::string auth = sigHeader(request, "Authorization");
        EXPECT_TRUE(auth.ends_with(std::string("Signature=") + c.signature)) << auth;
        if (kvy) continue;
        // The signed-header list is the names of the canonical lines, in their order.
        const std::string block = *WdcAwsSignerV4::getCanonicalHeader(request);
        std::string names;
        for (size_t at = 0; at < block.size();) {
            const size_t end = std::min(block.find('\n', at), block.size());
            if (!names.empty()) names.push_back(';');
            names.append(block.substr(at, block.find(':', at) - at));
            at = end + 1;
        }
        EXPECT_EQ(*request->getSigningContext()->signedHeaders, names);
        EXPECT_NE(auth.find(", SignedHeaders=" + names + ", "), std::string::npos) << auth;
    }

    // A configured user header (the Kvy dialect's) of empty value beside the Content-Type that
    // preparation computes.
    auto users = std::make_shared<std::unordered_map<std::string, StringPtr>>();
    (*users)["content-type"] = sigStr("");
    auto prepared = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k");
    prepared->setUserRequestHeaders(users);
    prepared->internalPrepareRequest();
    const std::string block = *WdcTavlonSignerV4::getCanonicalHeader(prepared);
    EXPECT_TRUE(block.starts_with("content-type:text/plain\n")) << block;
}

// A header value of blanks alone reaches the service as an empty value (curl sends it so; any
// receiver drops the blanks around a value): V1 and V2 sign it empty, in the x- headers and in
// the three fixed lines, and the request still carries the value it was given.
TEST(WdcAwsSignerV2Test, AValueOfBlanksAloneIsSignedEmpty) {
    const struct {
        const char* name;
        WdcObjectType dialect;
        int version;
        const char* meta;
        std::string expected;
    } cases[] = {
        {"Kvy V1", WDC_OBJECT_TYPE_KVY, 1, "x-kvy-meta-w", "x-kvy-meta-t:\nx-kvy-meta-w:\nx-kvy-meta-x: x\n"},
        {"S3 V2", WDC_OBJECT_TYPE_S3, 2, "x-amz-meta-w", "x-amz-meta-t:\nx-amz-meta-w:\nx-amz-meta-x: x\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto request = sigRequest(k.dialect, "b", "k");
        request->setSignerVersion(k.version);
        const std::string prefix = std::string(k.meta).substr(0, 11);
        request->setHeader(sigStr(k.meta), sigStr("  "));
        request->setHeader(sigStr(prefix + "t"), sigStr(" \t "));
        request->setHeader(sigStr(prefix + "x"), sigStr(" x"));  // a value with text keeps its form
        request->setHeader(sigStr("Content-Type"), sigStr(" "));
        request->internalPrepareRequest();
        const std::string toSign = *request->getSigningContext()->stringToSign;
        EXPECT_EQ(toSign.rfind("GET\n\n\n", 0), 0u) << toSign;
        EXPECT_NE(toSign.find(k.expected), std::string::npos) << toSign;
        EXPECT_EQ(sigHeader(request, k.meta), "  ");
        EXPECT_EQ(sigHeader(request, "Content-Type"), " ");
    }
}

TEST(WdcAwsSignerV2Test, StringToSignLayout) {
    auto request = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k", "tok");
    request->setSignerVersion(2);
    request->setHeader(sigStr("x-amz-storage-class"), sigStr("STANDARD"));
    request->setHeader(sigStr("X-Amz-Meta-A"), sigStr(" v "));
    request->setHeader(sigStr("content-type"), sigStr("lower"));
    request->addQueryParam(sigStr("uploadId"), sigStr("u"));
    request->internalPrepareRequest();
    const std::string date = sigHeader(request, "Date");
    EXPECT_EQ(*request->getSigningContext()->stringToSign,
              "GET\n\n\n" + date +
                  "\nx-amz-meta-a: v \nx-amz-security-token:tok\nx-amz-storage-class:STANDARD\n/b/k?uploadId=u");
    EXPECT_EQ(sigHeader(request, "Authorization").rfind("AWS AKID:", 0), 0u);

    // A caller's Date is kept, and kept again by a second preparation.
    auto dated = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
    dated->setSignerVersion(2);
    dated->setHeader(sigStr("Date"), sigStr("Tue, 02 Jan 2024 03:04:05 GMT"));
    dated->internalPrepareRequest();
    dated->internalPrepareRequest();
    EXPECT_EQ(sigHeader(dated, "Date"), "Tue, 02 Jan 2024 03:04:05 GMT");
    dated->setHeader(sigStr("X-Amz-Date"), sigStr("Tue, 02 Jan 2024 03:04:06 GMT"));
    dated->internalPrepareRequest();
    EXPECT_TRUE(dated->getSigningContext()->stringToSign->starts_with(
        "GET\n\n\n\nx-amz-date:Tue, 02 Jan 2024 03:04:06 GMT\n/b/k"));

    // Of names that differ only in letter case, the one that sorts first is signed, once,
    // whichever value is the longer.
    for (const auto& [upperValue, lowerValue] : std::vector<std::pair<std::string, std::string>>{
             {"short", "a much longer value than the other"}, {"a much longer value than the other", "short"}}) {
        auto twice = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
        twice->setSignerVersion(2);
        twice->setHeader(sigStr("x-amz-meta-a"), sigStr(lowerValue));
        twice->setHeader(sigStr("X-Amz-Meta-A"), sigStr(upperValue));
        twice->setHeader(sigStr("x-amz-meta-b"), sigStr("b"));
        twice->internalPrepareRequest();
        EXPECT_EQ(*twice->getSigningContext()->stringToSign,
                  "GET\n\n\n" + sigHeader(twice, "Date") + "\nx-amz-meta-a:" + upperValue + "\nx-amz-meta-b:b\n/b/k");
    }
}

// Sub-resource values go out percent-encoded in the query and are signed decoded, as the
// scheme prescribes; '&', '=' and '%' inside a value come back as themselves. The strings to
// sign and the signatures are botocore's (HmacV1Auth) for the URL this request sends.
TEST(WdcAwsSignerV2Test, SignsSubResourceValuesDecoded) {
    const std::string date = "Tue, 02 Jan 2024 03:04:05 GMT";
    const struct {
        std::vector<std::pair<std::string, std::string>> params;
        const char* resource;
        const char* signature;
    } cases[] = {
        {{{"versionId", "3HL4kqtJlcpXroDTDmJ+rmSpXd3dIbrHY+MTRCxf3vjVBH40Nr8X8gdRQBpUMLUo"}},
         "/b/k?versionId=3HL4kqtJlcpXroDTDmJ+rmSpXd3dIbrHY+MTRCxf3vjVBH40Nr8X8gdRQBpUMLUo",
         "8u3Y8Z+3ss7ONZ22wqo5uPnrFzI="},
        {{{"uploadId", "a b/c=d%e+f&g"}, {"partNumber", "7"}},
         "/b/k?partNumber=7&uploadId=a b/c=d%e+f&g",
         "RHt3aZf/wcNCzNpZ2KwnDaypil8="},
        {{{"versionId", "v=1"}, {"response-content-disposition", "attachment; filename=\"r&d 100%.txt\""}},
         "/b/k?response-content-disposition=attachment; filename=\"r&d 100%.txt\"&versionId=v=1",
         "vT9O26rRdXsJE5iPOErw4ie5+20="},
        {{{"acl", ""}}, "/b/k?acl", "1kJi73gogP6cTY316LnwsVo3RW8="},
    };
    for (const auto& c : cases) {
        auto request = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
        request->setSignerVersion(2);
        request->setHeader(sigStr("Date"), sigStr(date));
        for (const auto& [name, value] : c.params) request->addQueryParam(sigStr(name), sigStr(value));
        request->internalPrepareRequest();
        EXPECT_EQ(*request->getSigningContext()->stringToSign, "GET\n\n\n" + date + "\n" + c.resource);
        EXPECT_EQ(sigHeader(request, "Authorization"), std::string("AWS AKID:") + c.signature) << c.resource;
    }
}

TEST(WdcAwsSignerV4Test, PayloadHashAndContentLength) {
    auto empty = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
    empty->setService(S3_SERVICE_TYPE);
    EXPECT_EQ(*WdcAwsSignerV4::buildHashedPayload(empty, false), *S3_EMPTY_PAYLOAD);
    EXPECT_EQ(sigHeader(empty, "Content-Length"), "0");
    EXPECT_EQ(sigHeader(empty, "X-Amz-Content-Sha256"), *S3_EMPTY_PAYLOAD);
    empty->setHeader(sigStr("Content-Length"), sigStr("untouched"));
    EXPECT_EQ(*WdcAwsSignerV4::buildHashedPayload(empty, false), *S3_EMPTY_PAYLOAD);  // reused
    EXPECT_EQ(sigHeader(empty, "Content-Length"), "untouched");

    wirax::testing::ScratchDir dir;
    std::string content(200, 'x');
    for (int i = 100; i < 110; ++i) content[i] = static_cast<char>('0' + i - 100);
    auto file = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
    file->setService(S3_SERVICE_TYPE);
    file->setBodyWithLocalFile(sigStr(dir.write("f", content)), 10, 100);
    EXPECT_EQ(*WdcAwsSignerV4::buildHashedPayload(file, false), *WdcS3Utils::SHA256_HEX(sigStr("0123456789"), false));
    EXPECT_EQ(sigHeader(file, "Content-Length"), "10");

    // A chunked body carries no Content-Length: the length of what it carries is signed in
    // the decoded-length header, and the hash is over the same bytes.
    auto chunked = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
    chunked->setService(S3_SERVICE_TYPE);
    chunked->setBodyWithLocalFile(sigStr(dir.write("c", "0123456789")), 10, 0);
    chunked->setChunkedUpload(true);
    EXPECT_EQ(*WdcAwsSignerV4::buildHashedPayload(chunked, false),
              *WdcS3Utils::SHA256_HEX(sigStr("0123456789"), false));
    EXPECT_EQ(sigHeader(chunked, "Content-Length"), "<absent>");
    EXPECT_EQ(sigHeader(chunked, "x-amz-decoded-content-length"), "10");
    const std::string signedList = ";" + *WdcAwsSignerV4::getSignedHeader(chunked) + ";";
    EXPECT_EQ(signedList.find(";content-length;"), std::string::npos) << signedList;
    EXPECT_NE(signedList.find(";x-amz-decoded-content-length;"), std::string::npos) << signedList;

    // Another service gets no payload header, but Content-MD5 for put and upload part.
    auto other = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
    other->setService(sigStr("other"));
    other->setEnableMd5(true);
    other->setOperation(WDC_OP_PUT_OBJECT);
    other->setBody(sigStr("hello"));
    WdcAwsSignerV4::buildHashedPayload(other, false);
    EXPECT_EQ(sigHeader(other, "X-Amz-Content-Sha256"), "<absent>");
    EXPECT_EQ(sigHeader(other, "Content-MD5"), "XUFAKrxLKna5cZ2REBfFkg==");
    EXPECT_EQ(sigHeader(other, "Content-Length"), "5");
}

// The length header of a memory body of every size around the empty one (which all requests
// share one text for), framed or not, and a hash header already there: kept only when it has
// a value.
TEST(WdcAwsSignerV4Test, LengthOfEveryBodySizeAndAHashAlreadySet) {
    for (const bool chunked : {false, true}) {
        for (const size_t size : {0, 1, 9, 10, 11, 100}) {
            SCOPED_TRACE("chunked " + std::to_string(chunked) + ", " + std::to_string(size) + " bytes");
            auto request = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
            request->setService(S3_SERVICE_TYPE);
            request->setChunkedUpload(chunked);
            const std::string body(size, 'b');
            if (size != 0) request->setBody(sigStr(body));
            const std::string hash = size == 0 ? *S3_EMPTY_PAYLOAD : *WdcS3Utils::SHA256_HEX(sigStr(body), false);
            EXPECT_EQ(*WdcAwsSignerV4::buildHashedPayload(request, false), hash);
            EXPECT_EQ(sigHeader(request, "X-Amz-Content-Sha256"), hash);
            EXPECT_EQ(sigHeader(request, chunked ? "x-amz-decoded-content-length" : "Content-Length"),
                      std::to_string(size));
            EXPECT_EQ(sigHeader(request, chunked ? "Content-Length" : "x-amz-decoded-content-length"), "<absent>");
        }
    }
    // An empty or missing value is no hash: it is computed and set; a hash there is returned
    // as it is, the very text, and nothing else is set.
    for (const bool null : {false, true}) {
        auto unset = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
        unset->setService(S3_SERVICE_TYPE);
        unset->setBody(sigStr("hello"));
        unset->setHeader(sigStr("X-Amz-Content-Sha256"), null ? nullptr : sigStr(""));
        const std::string hash = *WdcS3Utils::SHA256_HEX(sigStr("hello"), false);
        EXPECT_EQ(*WdcAwsSignerV4::buildHashedPayload(unset, false), hash);
        EXPECT_EQ(sigHeader(unset, "X-Amz-Content-Sha256"), hash);
        EXPECT_EQ(sigHeader(unset, "Content-Length"), "5");
    }
    auto set = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
    set->setService(S3_SERVICE_TYPE);
    set->setBody(sigStr("hello"));
    const auto given = sigStr("given-hash");
    set->setHeader(sigStr("X-Amz-Content-Sha256"), given);
    EXPECT_EQ(WdcAwsSignerV4::buildHashedPayload(set, false), given);
    EXPECT_EQ(sigHeader(set, "Content-Length"), "<absent>");
}

TEST(WdcAwsSignerV4Test, SignedHeadersAndTheHostSigned) {
    auto request = sigRequest(WDC_OBJECT_TYPE_S3, "b", "a b");
    request->setHeader(sigStr("User-Agent"), sigStr("skipped"));
    request->setHeader(sigStr("user-agent"), sigStr("signed"));
    request->setHeader(sigStr("X-Amz-Meta-A"), sigStr("2"));
    request->setHeader(sigStr("x-amz-meta-a"), sigStr("1"));
    request->internalPrepareRequest();
    EXPECT_EQ(*request->getSigningContext()->signedHeaders,
              "content-length;host;user-agent;x-amz-content-sha256;x-amz-date;x-amz-meta-a");
    const std::string auth = sigHeader(request, "Authorization");
    EXPECT_NE(
        auth.find(
            ", SignedHeaders=content-length;host;user-agent;x-amz-content-sha256;x-amz-date;x-amz-meta-a, Signature="),
        std::string::npos);
    // Path style without a signed endpoint: the endpoint it goes to, and the bucket in the URI.
    EXPECT_EQ(WdcAwsSignerV4::hostValue(*request), "127.0.0.1:9000");
    const std::string canonical = *WdcAwsSignerV4::getCanonicalRequest(request, sigStr(""), S3_EMPTY_PAYLOAD);
    EXPECT_TRUE(canonical.starts_with("GET\n/b/a%20b\n\n")) << canonical;
    EXPECT_NE(canonical.find("\nx-amz-meta-a:1,2\n"), std::string::npos);
    EXPECT_NE(canonical.find("\nhost:127.0.0.1:9000\n"), std::string::npos);

    request->setS3SldSignedEndpoint(sigStr("signed.example"));
    EXPECT_EQ(WdcAwsSignerV4::hostValue(*request), "b.signed.example");
    EXPECT_TRUE(
        WdcAwsSignerV4::getCanonicalRequest(request, sigStr(""), S3_EMPTY_PAYLOAD)->starts_with("GET\n/a%20b\n"));

    // Virtual host: the Host sent, even when the endpoint holds the bucket's name.
    auto virtualHost = sigRequest(WDC_OBJECT_TYPE_S3, "s3", "k");
    virtualHost->setSecondLevelDomain(false);
    virtualHost->setEndpoint(sigStr("s3.example.com"));
    virtualHost->internalPrepareRequest();
    EXPECT_EQ(*virtualHost->getHost(), "s3.s3.example.com");
    EXPECT_EQ(WdcAwsSignerV4::hostValue(*virtualHost), "s3.s3.example.com");
}

TEST(WdcObjectRequestPreparationTest, AddressesOfBothDialects) {
    auto kvy = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "a/b c");
    kvy->setSecondLevelDomain(false);
    kvy->setEnableHttps(true);
    kvy->setEndpoint(sigStr("E"));
    kvy->internalPrepareRequest();
    EXPECT_EQ(*kvy->getHost(), "b.E");
    EXPECT_EQ(*kvy->getRootUrl(), "https://b.E");
    EXPECT_EQ(*kvy->getUrl(), "https://b.E/a%2Fb%20c");

    auto list = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k");
    list->setEndpoint(sigStr("10.0.0.1:80, 10.0.0.2:81"));
    list->internalPrepareRequest();
    EXPECT_EQ(*list->getRootUrl(), "http://10.0.0.1:80,http://10.0.0.2:81");
    EXPECT_EQ(*list->getHost(), "10.0.0.1:80");
    EXPECT_EQ(*list->getUrl(), "http://10.0.0.1:80/b/k");
    list->setSecondLevelDomain(false);
    list->internalPrepareRequest();
    EXPECT_EQ(*list->getHost(), "b.10.0.0.1:80");  // split first: never "b.E1,E2"
    EXPECT_EQ(*list->getRootUrl(), "http://b.10.0.0.1:80,http://b.10.0.0.2:81");

    auto s3 = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
    s3->setEndpoint(sigStr("objects.example:9000"));
    s3->addQueryParam(sigStr("uploads"), sigStr(""));
    s3->addQueryParam(sigStr("max-keys"), sigStr("10"));
    s3->internalPrepareRequest();
    EXPECT_EQ(*s3->getHost(), "objects.example:9000");
    EXPECT_EQ(*s3->getRootUrl(), "http://objects.example:9000");
    EXPECT_EQ(*s3->getUrl(), "http://objects.example:9000/b/k?uploads&max-keys=10");

    LogCapture log;
    auto none = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
    none->setEndpoint(sigStr(" , "));
    none->internalPrepareRequest();
    EXPECT_TRUE(none->getUrl()->empty());
    EXPECT_TRUE(log.contains("Not invalid endpoint  , "));

    auto other = sigRequest(static_cast<WdcObjectType>(5), "b", "k");
    other->internalPrepareRequest();
    EXPECT_TRUE(other->getUrl()->empty());
    EXPECT_TRUE(other->getHeaders().empty());
}

// A Kvy key is encoded whole into the URL: letters, digits and "-._~" stay, everything
// else (the "/" too) becomes "%XX"; the sub-resources follow it, then the other parameters.
// An S3 key was encoded when it was set ("/" kept) and goes in as it is then.
TEST(WdcObjectRequestPreparationTest, KvyKeysAreEncodedIntoTheUrl) {
    struct Case {
        const char* key;
        const char* subResource;  // a parameter name, or null
        const char* other;
        const char* url;
    } cases[] = {
        {"Az09-_.~", nullptr, nullptr, "http://127.0.0.1:9000/b/Az09-_.~"},
        {"a/b/c", nullptr, nullptr, "http://127.0.0.1:9000/b/a%2Fb%2Fc"},
        {" +*%", nullptr, nullptr, "http://127.0.0.1:9000/b/%20%2B%2A%25"},
        {"a?b#c&d=e", nullptr, nullptr, "http://127.0.0.1:9000/b/a%3Fb%23c%26d%3De"},
        {"!'();:@,$[]|", nullptr, nullptr, "http://127.0.0.1:9000/b/%21%27%28%29%3B%3A%40%2C%24%5B%5D%7C"},
        {"\xc3\xa9\xe6\x97\xa5\x7f\x01", nullptr, nullptr, "http://127.0.0.1:9000/b/%C3%A9%E6%97%A5%7F%01"},
        {"", nullptr, nullptr, "http://127.0.0.1:9000/b/"},
        {"d/k k", "uploads", nullptr, "http://127.0.0.1:9000/b/d%2Fk%20k?uploads"},
        {"d/k k", nullptr, "max-keys", "http://127.0.0.1:9000/b/d%2Fk%20k?max-keys=v%2F1"},
        {"d/k k", "uploads", "max-keys", "http://127.0.0.1:9000/b/d%2Fk%20k?uploads&max-keys=v%2F1"},
    };
    for (const auto& c : cases) {
        auto request = sigRequest(WDC_OBJECT_TYPE_KVY, "b", c.key);
        if (c.subResource != nullptr) request->addQueryParam(sigStr(c.subResource), sigStr(""));
        if (c.other != nullptr) request->addQueryParam(sigStr(c.other), sigStr("v/1"));
        request->internalPrepareRequest();
        EXPECT_EQ(*request->getUrl(), c.url) << "[" << c.key << "]";
    }
    auto s3 = sigRequest(WDC_OBJECT_TYPE_S3, "b", "a%2Fb/c d");
    s3->internalPrepareRequest();
    EXPECT_EQ(*s3->getUrl(), "http://127.0.0.1:9000/b/a%252Fb/c%20d");
}

TEST(WdcObjectRequestPreparationTest, EndpointListsAreSplitTrimmedAndFilteredInOrder) {
    struct Case {
        const char* endpoint;
        bool pathStyle;
        const char* rootUrl;  // empty: no address is made
        const char* host;
        const char* url;
    } cases[] = {
        {"h1", true, "http://h1", "h1", "http://h1/b/k"},
        {"  h1  ", true, "http://h1", "h1", "http://h1/b/k"},
        {" h1 ,h2 ", true, "http://h1,http://h2", "h1", "http://h1/b/k"},
        {",h1,,  ,\t, h2,", true, "http://h1,http://h2", "h1", "http://h1/b/k"},
        {"\th1 ", true, "http://\th1", "\th1", "http://\th1/b/k"},
        {"h1, h2", false, "http://b.h1,http://b.h2", "b.h1", "http://b.h1/k"},
        {" , h2", false, "http://b.h2", "b.h2", "http://b.h2/k"},
        {"  ,\t,", true, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        auto request = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k");
        request->setSecondLevelDomain(c.pathStyle);
        request->setEndpoint(sigStr(c.endpoint));
        request->internalPrepareRequest();
        EXPECT_EQ(*request->getUrl(), c.url) << "[" << c.endpoint << "]";
        if (*c.rootUrl == '\0') continue;
        EXPECT_EQ(*request->getRootUrl(), c.rootUrl) << "[" << c.endpoint << "]";
        EXPECT_EQ(*request->getHost(), c.host) << "[" << c.endpoint << "]";
    }
}

TEST(WdcObjectRequestPreparationTest, SignerChoiceAndItsHeaders) {
    struct Case {
        WdcObjectType dialect;
        int version;
        const char* scheme;
        bool warns;
    };
    for (const Case& c : std::vector<Case>{{WDC_OBJECT_TYPE_KVY, 0, "KVY4-HMAC-SHA256 ", false},
                                           {WDC_OBJECT_TYPE_KVY, 1, "KVY ", false},
                                           {WDC_OBJECT_TYPE_KVY, 2, "KVY4-HMAC-SHA256 ", true},
                                           {WDC_OBJECT_TYPE_KVY, 7, "KVY4-HMAC-SHA256 ", true},
                                           {WDC_OBJECT_TYPE_S3, 4, "AWS4-HMAC-SHA256 ", false},
                                           {WDC_OBJECT_TYPE_S3, 2, "AWS ", false},
                                           {WDC_OBJECT_TYPE_S3, 1, "AWS4-HMAC-SHA256 ", true}}) {
        LogCapture log;
        auto request = sigRequest(c.dialect, "b", "k");
        request->setSignerVersion(c.version);
        request->internalPrepareRequest();
        EXPECT_EQ(sigHeader(request, "Authorization").rfind(c.scheme, 0), 0u) << c.version;
        EXPECT_EQ(log.contains("unsupported signer version " + std::to_string(c.version)), c.warns) << c.version;
    }

    // Content-MD5: Kvy put, append and upload part with any signer; S3 with V2 only.
    for (int version : {0, 1}) {
        auto put = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k");
        put->setSignerVersion(version);
        put->setEnableMd5(true);
        put->setOperation(WDC_OP_APPEND_OBJECT);
        put->setBody(sigStr("hello"));
        put->internalPrepareRequest();
        EXPECT_EQ(sigHeader(put, "Content-MD5"), "XUFAKrxLKna5cZ2REBfFkg==");
    }
    for (int version : {2, 4}) {
        auto put = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
        put->setSignerVersion(version);
        put->setEnableMd5(true);
        put->setOperation(WDC_OP_PUT_OBJECT);
        put->setBody(sigStr("hello"));
        put->internalPrepareRequest();
        EXPECT_EQ(sigHeader(put, "Content-MD5") != "<absent>", version == 2);
    }
    auto typed = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k");
    typed->setHeader(sigStr("Content-Type"), sigStr("application/xml"));
    typed->internalPrepareRequest();
    EXPECT_EQ(sigHeader(typed, "Content-Type"), "application/xml");
}

TEST(WdcObjectRequestPreparationTest, LocalFileBodies) {
    wirax::testing::ScratchDir dir;
    const std::string content = "0123456789abcdefghij";
    auto part = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k");
    part->setEnableMd5(true);
    part->setOperation(WDC_OP_UPLOAD_PART);
    part->setBodyWithLocalFile(sigStr(dir.write("f", content)), 10, 10);
    part->internalPrepareRequest();
    EXPECT_EQ(part->getPrepareStatus()->code, 0);
    EXPECT_EQ(sigHeader(part, "Content-MD5"), *WdcKvyUtils::contentMd5(std::string_view("abcdefghij")));

    // Unreadable, too short, or not a regular file: an error before anything is signed.
    for (const auto& [path, length] : std::vector<std::pair<std::string, int64_t>>{
             {dir / "missing", 1}, {dir / "f", 11}, {dir.path(), 1}, {"/dev/zero", 1}}) {
        auto request = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
        request->setBodyWithLocalFile(sigStr(path), length, 10);
        request->internalPrepareRequest();
        EXPECT_EQ(request->getPrepareStatus()->code, 4120) << path;
        EXPECT_EQ(sigHeader(request, "Authorization"), "<absent>") << path;
    }
}

TEST(WdcObjectRequestPreparationTest, UserHeadersAreAppliedAndLoggedWithoutSecrets) {
    auto headers = std::make_shared<std::unordered_map<std::string, StringPtr>>();
    (*headers)["x-kvy-meta-user"] = sigStr("u1");
    (*headers)["x-kvy-security-token"] = sigStr("override-token-value");
    auto request = sigRequest(WDC_OBJECT_TYPE_KVY, "b", "k", "token-from-credentials");
    request->setUserRequestHeaders(headers);
    const int previous = wcomlog::verbosity();
    wcomlog::setVerbosity(99);
    LogCapture log;
    request->internalPrepareRequest();
    wcomlog::setVerbosity(previous);
    EXPECT_EQ(sigHeader(request, "x-kvy-meta-user"), "u1");
    EXPECT_EQ(sigHeader(request, "x-kvy-security-token"), "override-token-value");
    EXPECT_TRUE(log.contains("userRequestHeader x-kvy-meta-user@u1"));
    EXPECT_FALSE(log.contains("override-token-value"));
    EXPECT_FALSE(log.contains("token-from-credentials"));

    auto s3 = sigRequest(WDC_OBJECT_TYPE_S3, "b", "k");
    s3->setUserRequestHeaders(headers);
    s3->internalPrepareRequest();
    EXPECT_EQ(sigHeader(s3, "x-kvy-meta-user"), "<absent>");
}

TEST(WdcObjectRequestPreparationTest, SignedStrLogLinesMaskTheToken) {
    const int previous = wcomlog::verbosity();
    wcomlog::setVerbosity(99);
    LogCapture log;
    for (auto [dialect, version] : {std::pair{WDC_OBJECT_TYPE_KVY, 1}, std::pair{WDC_OBJECT_TYPE_S3, 2}}) {
        auto request = sigRequest(dialect, "b", "k", "secret-session-token");
        request->setSignerVersion(version);
        request->internalPrepareRequest();
    }
    wcomlog::setVerbosity(previous);
    EXPECT_TRUE(log.contains("Signed Str GET"));
    EXPECT_FALSE(log.contains("secret-session-token"));
    EXPECT_FALSE(log.contains("SECRET"));
}
