#include "wfs-common-nextarch/core/util/WfsDigest.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string hexOf(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// The same MAC through OpenSSL's own one-shot HMAC, as an independent reference.
std::string referenceHmac(const EVP_MD* md, const std::string& data, const std::string& key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
         out, &length);
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string referenceV4Key(const std::string& prefix, const std::string& secret, const std::string& day,
                           const std::string& region, const std::string& service, const std::string& terminator) {
    std::string key = referenceHmac(EVP_sha256(), day, prefix + secret);
    key = referenceHmac(EVP_sha256(), region, key);
    key = referenceHmac(EVP_sha256(), service, key);
    return referenceHmac(EVP_sha256(), terminator, key);
}

TEST(WfsDigestTest, DigestsAndMacsMatchPublishedVectors) {
    struct Case {
        const char* name;
        std::string got;
        const char* expected;
    };
    const std::string key20(20, '\x0b');
    const std::string longKey(131, '\xaa');
    const Case cases[] = {
        {"md5 of abc", WfsDigest::digest(WfsDigest::Kind::MD5, "abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1 of abc", WfsDigest::digest(WfsDigest::Kind::SHA1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha256 of nothing", WfsDigest::digest(WfsDigest::Kind::SHA256, ""),
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"hmac-sha256, short key", WfsDigest::hmac(WfsDigest::Kind::SHA256, "Hi There", key20),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"hmac-sha256, key longer than a block",
         WfsDigest::hmac(WfsDigest::Kind::SHA256, "Test Using Larger Than Block-Size Key - Hash Key First", longKey),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"hmac-sha1, short key", WfsDigest::hmac(WfsDigest::Kind::SHA1, "Hi There", key20),
         "b617318655057264e28bc0b6fb378c8ef146be00"},
    };
    for (const auto& c : cases) EXPECT_EQ(hexOf(c.got), c.expected) << c.name;
}

TEST(WfsDigestTest, MacsAgreeWithOpenSslAroundTheBlockSize) {
    for (size_t keyLength : {0, 1, 63, 64, 65, 200}) {
        for (size_t dataLength : {0, 1, 64, 1000}) {
            const std::string key(keyLength, static_cast<char>('k' + keyLength % 7));
            const std::string data(dataLength, static_cast<char>('d' + dataLength % 5));
            EXPECT_EQ(WfsDigest::hmac(WfsDigest::Kind::SHA256, data, key), referenceHmac(EVP_sha256(), data, key))
                << keyLength << " " << dataLength;
            EXPECT_EQ(WfsDigest::hmac(WfsDigest::Kind::SHA1, data, key), referenceHmac(EVP_sha1(), data, key))
                << keyLength << " " << dataLength;
        }
    }
    EXPECT_EQ(WfsDigest::hmac(WfsDigest::Kind::MD5, "data", "key"), "") << "MD5 is not offered as a MAC";
}

TEST(WfsDigestTest, V4KeyMatchesThePublishedDerivationExample) {
    EXPECT_EQ(hexOf(WfsDigest::v4SigningKey("AWS4", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "20120215", "us-east-1",
                                            "iam", "aws4_request")),
              "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

// The per-thread cache holds a few keys: asking for more inputs than it holds, in turns and
// with fields that only differ in where one ends and the next begins, must always give the
// key of the inputs asked for.
TEST(WfsDigestTest, CachedV4KeysAlwaysBelongToTheirInputs) {
    struct Inputs {
        std::string prefix, secret, day, region, service, terminator;
    };
    const std::vector<Inputs> inputs = {
        {"tavlon_v4", "secret", "20260101", "cn-east", "kvy", "tavlon_v4_request"},
        {"tavlon_v4", "secret", "20260102", "cn-east", "kvy", "tavlon_v4_request"},
        {"tavlon_v4", "secret2", "20260101", "cn-east", "kvy", "tavlon_v4_request"},
        {"tavlon_v4", "secret", "20260101", "cn-eas", "tkvy", "tavlon_v4_request"},
        {"tavlon_v4", "secret", "20260101", "cn-east", "s3", "tavlon_v4_request"},
        {"AWS4", "secret", "20260101", "cn-east", "kvy", "aws4_request"},
        {"tavlon_v4", "", "20260101", "", "", "tavlon_v4_request"},
    };
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            const auto& in = inputs[(i * (round + 2)) % inputs.size()];
            EXPECT_EQ(WfsDigest::v4SigningKey(in.prefix, in.secret, in.day, in.region, in.service, in.terminator),
                      referenceV4Key(in.prefix, in.secret, in.day, in.region, in.service, in.terminator))
                << "round " << round << ", " << in.secret << " " << in.day << " " << in.region << " " << in.service;
        }
    }

    // A kept key is found again by its texts compared in words: each field in turn, of every
    // length up to 20 (single bytes, two words of four, words of eight and the last word that
    // overlaps the one before), asked for right after a key whose same field differs from it
    // in one byte at every place must get its own key.
    for (int field = 0; field < 6; ++field) {
        for (size_t length = 1; length <= 20; ++length) {
            for (size_t at = 0; at < length; ++at) {
                std::string fields[6] = {"tavlon_v4", "secret", "20260101", "cn-east", "kvy", "tavlon_v4_request"};
                fields[field] = std::string(length, 'f');
                auto asked = [&fields] {
                    return WfsDigest::v4SigningKey(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
                };
                asked();
                fields[field][at] = 'g';
                ASSERT_EQ(asked(), referenceV4Key(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]))
                    << "field " << field << ", length " << length << ", differing at " << at;
            }
        }
    }
}

TEST(WfsDigestTest, ThreadsDeriveTheirOwnKeysConcurrently) {
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                const std::string secret = "secret" + std::to_string((t + i) % 5);
                const std::string day = "2026010" + std::to_string(i % 3);
                if (WfsDigest::v4SigningKey("tavlon_v4", secret, day, "r", "s", "tavlon_v4_request") !=
                    referenceV4Key("tavlon_v4", secret, day, "r", "s", "tavlon_v4_request")) {
                    ++wrong[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
