#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/core/SyncLogger.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-base/tests/LogCapture.h"

namespace {

TEST(WcomSecretMaskTest, CredentialKeys) {
    const char* secret[] = {
        "sts.access.key",
        "sts.access.secret",
        "fs.kvy.accessKeyId",
        "fs.kvy.accessKeySecret",
        "fs.kvy.securityToken",
        "fs.s3.secret.key",
        "fs.s3.session.token",
        "crypto.provider.kms.accessKeySecret",
        "migration.shiftdata.kvy.accessKeyId",
        "assume.role.sts.accessKeySecret",
        "db.password",
        "FS_KVY_ACCESS_KEY_SECRET",
        "key",
    };
    for (const char* key : secret) {
        EXPECT_TRUE(WcomSecretMask::isSecretKey(key)) << key;
    }
    const char* plain[] = {
        "logger.dir", "sts.role.session.name", "default.credential.provider", "fs.kvy.endpoint",
        "monkey",     "sts.duration.seconds",  "assume.role.roleArn",
    };
    for (const char* key : plain) {
        EXPECT_FALSE(WcomSecretMask::isSecretKey(key)) << key;
    }
}

TEST(WcomSecretMaskTest, WordsAndUrls) {
    const std::pair<const char*, const char*> cases[] = {
        {"fs.kvy.accessKeySecret=abc", "fs.kvy.accessKeySecret=******"},
        {"logger.dir=/x", "logger.dir=/x"},
        {"kvy://id:secret:token@bucket/x", "kvy://******@bucket/x"},
        {"kvy://bucket/x@y", "kvy://bucket/x@y"},
        {"kvy://a@b@c?q", "kvy://******@c?q"},
        {"fs.x.uri=kvy://u:p@b/x", "fs.x.uri=kvy://******@b/x"},
        {"-restoreBlock", "-restoreBlock"},
        {"", ""},
    };
    for (const auto& [word, masked] : cases) {
        EXPECT_EQ(WcomSecretMask::maskWord(word), masked) << word;
    }
    EXPECT_EQ(WcomSecretMask::maskValue("sts.access.secret", "v"), "******");
    EXPECT_EQ(WcomSecretMask::maskValue("logger.dir", "v"), "v");
}

TEST(WcomSecretMaskTest, AnswersHideEchoedRequestsTokensAndSignatures) {
    const std::pair<const char*, const char*> cases[] = {
        // A refused signature, answered with what the store computed.
        {"<Error><Code>SignatureDoesNotMatch</Code><Message>m</Message><StringToSign>PUT\nx-kvy-security-token:tk"
         "</StringToSign><StringToSignBytes>50 55 54</StringToSignBytes><CanonicalRequest>PUT\n/b/k\n"
         "x-amz-security-token:tk\n</CanonicalRequest><CanonicalRequestBytes>50</CanonicalRequestBytes>"
         "<SignatureProvided>c2ln</SignatureProvided><Key>dir/k</Key></Error>",
         "<Error><Code>SignatureDoesNotMatch</Code><Message>m</Message><StringToSign>******</StringToSign>"
         "<StringToSignBytes>******</StringToSignBytes><CanonicalRequest>******</CanonicalRequest>"
         "<CanonicalRequestBytes>******</CanonicalRequestBytes><SignatureProvided>******</SignatureProvided>"
         "<Key>dir/k</Key></Error>"},
        // Elements named after credentials, with attributes, empty or cut off.
        {"<SecurityToken a=\"1\">tk</SecurityToken><X-Amz-Signature/><AccessKeySecret></AccessKeySecret>",
         "<SecurityToken a=\"1\">******</SecurityToken><X-Amz-Signature/><AccessKeySecret></AccessKeySecret>"},
        {"<Error><CanonicalRequest>GET\nx-kvy-security-token:tk", "<Error><CanonicalRequest>******"},
        // Query values and header lines in free text.
        {"/b/k?X-Amz-Security-Token=tk&X-Amz-Signature=s1&uploadId=u&security-token=t2",
         "/b/k?X-Amz-Security-Token=******&X-Amz-Signature=******&uploadId=u&security-token=******"},
        {"Credential=ak/20240101/r/kvy/tavlon_v4_request,Signature=abc def", "Credential=******,Signature=****** def"},
        {"sig Signature=\"q\" and token='v' then", "sig Signature=\"******\" and token='******' then"},
        {"x-kvy-security-token: tk\nHost: h\nAuthorization: KVY a:b<End>",
         "x-kvy-security-token:******\nHost: h\nAuthorization:******<End>"},
        // A credentials document, answered where an error was expected.
        {R"({"AccessKeyId": "id-1", "AccessKeySecret": "sk-1","SecurityToken" :"tk\"1", "Code": "x"})",
         R"({"AccessKeyId": "id-1", "AccessKeySecret": "******","SecurityToken" :"******", "Code": "x"})"},
        {R"({"SecurityToken": "cut off)", R"({"SecurityToken": "******)"},
        {R"({"Token": 5, "SecretName": ""})", R"({"Token": 5, "SecretName": ""})"},
        // Nothing to hide: object keys, codes, empty values, words without values.
        {"<Key>key=v</Key><Code>NoSuchKey</Code> ERROR_CODE : 6404 https://h/p?key=1",
         "<Key>key=v</Key><Code>NoSuchKey</Code> ERROR_CODE : 6404 https://h/p?key=1"},
        {"x-kvy-security-token:\nSignature=&a", "x-kvy-security-token:\nSignature=&a"},
        {"The request signature we calculated does not match. <",
         "The request signature we calculated does not match. <"},
        {"", ""},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(WcomSecretMask::maskAnswer(text), masked) << text;
    }
}

// The lazily masked URL shows exactly what maskUrlSecrets shows, in a stream and in a
// text built around it, and never the secrets it hides.
TEST(WcomSecretMaskTest, MaskedUrlShowsNoSecrets) {
    const std::string urls[] = {
        "http://id:secret:token@bucket.example.com/key?X-Kvy-Signature=abc123&uploads",
        "https://bucket.example.com/key?versionId=7&security-token=tok42",
        "",
    };
    for (const std::string& url : urls) {
        const std::string expected = WcomSecretMask::maskUrlSecrets(url);
        const WcomMaskedUrl masked(url);
        std::ostringstream stream;
        stream << masked << '|' << masked;
        EXPECT_EQ(stream.str(), expected + "|" + expected) << url;
        EXPECT_EQ("[" + masked + "]", "[" + expected + "]") << url;
        for (const char* secret : {"secret", "token@", "abc123", "tok42"}) {
            EXPECT_EQ(masked.str().find(secret), std::string::npos) << url;
        }
    }
}

// The forms in which a service echoes text that is not a credential's named field: inside a
// JSON string, in single quotes, after "name:" or "name =", percent-encoded in a URL,
// XML-escaped inside another text, and a signature named in free text.
TEST(WcomSecretMaskTest, AnswersHideCredentialsInEveryEchoedSpelling) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(msg "{\"AccessKeySecret\":\"sk-1\",\"SecurityToken\":\"tk-1\",\"Id\":\"i\"}")",
         R"(msg "{\"AccessKeySecret\":\"******\",\"SecurityToken\":\"******\",\"Id\":\"i\"}")"},
        {"{'AccessKeySecret': 'sk-2', 'Region': 'r'}", "{'AccessKeySecret': '******', 'Region': 'r'}"},
        {"AccessKeySecret: sk-3; SecurityToken: tk-3 done", "AccessKeySecret: ******; SecurityToken: ****** done"},
        {"AccessKeySecret = sk-4, SecurityToken=tk-4", "AccessKeySecret = ******, SecurityToken=******"},
        {"url=http%3A%2F%2Fh%2Fk%3FX-Kvy-Security-Token%3Dtk%2F5%26uploads%3D1",
         "url=http%3A%2F%2Fh%2Fk%3FX-Kvy-Security-Token%3D******%26uploads%3D1"},
        {"x%3fsignature%3Dab%2Bc&y=1", "x%3fsignature%3D******&y=1"},
        {"bad &lt;SecurityToken&gt;tk-6&lt;/SecurityToken&gt;&lt;Code&gt;c&lt;/Code&gt;",
         "bad &lt;SecurityToken&gt;******&lt;/SecurityToken&gt;&lt;Code&gt;c&lt;/Code&gt;"},
        {"{&quot;SecurityToken&quot;:&quot;tk-7&quot;}", "{&quot;SecurityToken&quot;:&quot;******&quot;}"},
        {"SignatureProvided: c2lnbmF0dXJl and more", "SignatureProvided: ****** and more"},
        // Words that only look like it: no value, a value that is no string, no credential.
        {"Signature: ", "Signature: "},
        {R"({"Token": null, "Owner": "o"})", R"({"Token": null, "Owner": "o"})"},
        {"region: cn-test, key = k, at 10:20:30", "region: cn-test, key = k, at 10:20:30"},
        {"&lt;Key&gt;a&lt;/Key&gt; 100%3D full", "&lt;Key&gt;a&lt;/Key&gt; 100%3D full"},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(WcomSecretMask::maskAnswer(text), masked) << text;
    }
}

// Holds the canaries for one test and forgets them after.
class WcomHeldSecretsTest : public ::testing::Test {
protected:
    // Both carry bytes that every escaping changes.
    static constexpr char kSecret[] = "Sk/4Rt+Yv&<q\"x";
    static constexpr char kToken[] = "ToKeN8Hn/Kp+z=";
    // Runs that read as percent escapes ("%Ef", "%41") and the bytes that end a value the
    // name-based masks find.
    static constexpr char kOdd[] = "Ab12cd34%Ef56\\gh;7,8'Ij=%41";

    void SetUp() override {
        WcomSecretMask::forgetHeldSecrets();
        WcomSecretMask::holdSecret(kSecret);
        WcomSecretMask::holdSecret(kToken);
        WcomSecretMask::holdSecret(kOdd);
    }
    void TearDown() override { WcomSecretMask::forgetHeldSecrets(); }
};

TEST_F(WcomHeldSecretsTest, HeldValuesAreMaskedInEveryFormAServiceEchoesWhateverSurroundsThem) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("busy ") + kSecret + " " + kToken + ".", "busy ****** ******."},
        {std::string("[RequestId:") + kToken + "]", "[RequestId:******]"},
        {"a=Sk%2F4Rt%2BYv%26%3Cq%22x&b=ToKeN8Hn%2fKp%2bz%3d", "a=******&b=******"},
        {"u=Sk%252F4Rt%252BYv%2526%253Cq%2522x", "u=******"},
        {"%53%6b%2F4Rt+Yv&<q\"x", "******"},
        {R"({"m":"Sk\/4Rt+Yv&<q\"x","t":"ToKeN8Hn\u002FKp+z="})", R"({"m":"******","t":"******"})"},
        {"<M>Sk/4Rt+Yv&amp;&lt;q&quot;x</M><T>ToKeN8Hn&#x2F;Kp&#43;z=</T>", "<M>******</M><T>******</T>"},
        {"Sk%2F4Rt+Yv\\u0026&lt;q\"x", "******"},
        {std::string(kToken) + kToken, "************"},
        // Parts of a value, and other text, stay.
        {"Sk/4Rt+Yv and ToKeN8Hn/Kp", "Sk/4Rt+Yv and ToKeN8Hn/Kp"},
        {"100% of &amp; \\n sent", "100% of &amp; \\n sent"},
        {"", ""},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(WcomSecretMask::maskHeld(text), masked) << text;
        std::string into;
        EXPECT_EQ(WcomSecretMask::maskHeldInto(text, into), text != masked) << text;
    }
    // With more bytes a held value may begin with than are searched for one by one, every
    // byte is looked up instead: the same texts, the same masks.
    for (char first = 'A'; first <= 'I'; ++first) {
        WcomSecretMask::holdSecret(std::string(1, first) + "-other-held");
    }
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(WcomSecretMask::maskHeld(text), masked) << text;
    }
    const auto same = std::make_shared<std::string>("nothing held here");
    EXPECT_EQ(WcomSecretMask::maskHeld(same), same);
    EXPECT_EQ(*WcomSecretMask::maskHeld(std::make_shared<std::string>(kToken)), "******");
    EXPECT_EQ(WcomSecretMask::maskHeld(std::shared_ptr<std::string>()), nullptr);
}

// The escapings a service applies to text it echoes, each once.
std::string percentEncoded(std::string_view text, bool lower = false) {
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), lower ? "%%%02x" : "%%%02X", c);
            out += hex;
        }
    }
    return out;
}
std::string jsonEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\' || c == '/') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}
std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '/':
                out += "&#x2F;";
                break;
            case '+':
                out += "&#43;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Every held value in every escaping and every two layers of them, in any order, between
// words: the value goes whole, the words around it stay.
TEST_F(WcomHeldSecretsTest, HeldValuesAreMaskedUnderAnyTwoLayersOfEscaping) {
    using Escape = std::string (*)(std::string_view);
    const std::pair<const char*, Escape> escapes[] = {
        {"as it is", [](std::string_view t) { return std::string(t); }},
        {"percent", [](std::string_view t) { return percentEncoded(t); }},
        {"percent, lower case", [](std::string_view t) { return percentEncoded(t, true); }},
        {"JSON", jsonEscaped},
        {"XML", xmlEscaped},
    };
    for (const std::string value : {kSecret, kToken, kOdd}) {
        for (const auto& [outerName, outer] : escapes) {
            for (const auto& [innerName, inner] : escapes) {
                SCOPED_TRACE(std::string(innerName) + " inside " + outerName + " of " + value);
                const std::string text = "a=" + outer(inner(value)) + " b=1";
                EXPECT_EQ(WcomSecretMask::maskHeld(text), "a=****** b=1") << text;
            }
        }
    }
    // Mixed escapings within one value, and what looks like a held value but is not one.
    const std::pair<std::string, std::string> cases[] = {
        {"Sk%2F4Rt+Yv\\u0026&lt;q\\\\\\\"x", "******"},
        {"Sk&amp;#x2F;4Rt%252BYv%26amp%3B&amp;lt;q%5C%22x", "******"},
        {"Ab12cd34%Ef56%5C%5Cgh%3B7%2C8%27Ij%3D%2541.", "******."},
        {"Ab12cd34%25Ef56\\\\\\\\gh;7,8&amp;apos;Ij=%41", "******"},
        {"Ab12cd34%EF56\\\\gh;7,8'Ij=%41", "Ab12cd34%EF56\\\\gh;7,8'Ij=%41"},
        {"Ab12cd34\xef"
         "56\\\\gh;7,8'Ij=%41",
         "Ab12cd34\xef"
         "56\\\\gh;7,8'Ij=%41"},
        {"Ab12cd34%Ef56\\\\gh;7,8'Ij=A", "Ab12cd34%Ef56\\\\gh;7,8'Ij=A"},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(WcomSecretMask::maskHeld(text), masked) << text;
    }
}

// A held value under a credential's name goes whole, whatever bytes it carries: the name-based
// masks end a value at bytes that a held value may contain, so they come second.
TEST_F(WcomHeldSecretsTest, NameBasedMasksLeaveNoPartOfAHeldValue) {
    const std::string secret = kSecret;
    const std::string token = kToken;
    const std::string odd = kOdd;
    const struct {
        const char* what;
        std::string shown;
        std::string expected;
    } cases[] = {
        {"answer, name: value",
         WcomSecretMask::maskAnswer("errMsg=AccessKeySecret: " + secret + "; SecurityToken: " + token),
         "errMsg=AccessKeySecret: ******; SecurityToken: ******"},
        {"answer, name = value", WcomSecretMask::maskAnswer("AccessKeySecret = " + odd + ", SecurityToken=" + token),
         "AccessKeySecret = ******, SecurityToken=******"},
        {"answer, signature provided", WcomSecretMask::maskAnswer("SignatureProvided: " + odd + " and more"),
         "SignatureProvided: ****** and more"},
        {"URL, a token as a parameter's name", WcomSecretMask::maskUrlSecrets("https://h/b/k?" + token + "&x=1"),
         "https://h/b/k?******&x=1"},
        {"URL, a value carrying '&'", WcomSecretMask::maskUrlSecrets("https://h/b/k?security-token=" + secret),
         "https://h/b/k?security-token=******"},
        {"URL, user info carrying '/'", WcomSecretMask::maskUrl("kvy://id:" + secret + ":" + token + "@b/x"),
         "kvy://******@b/x"},
        {"word, user info carrying '/'", WcomSecretMask::maskWord("fs.x.uri=kvy://id:" + secret + "@b/x"),
         "fs.x.uri=kvy://******@b/x"},
        {"word under another name", WcomSecretMask::maskWord("-note=" + token), "-note=******"},
        {"value under another name", WcomSecretMask::maskValue("logger.dir", token), "******"},
        {"lazily masked URL", WcomMaskedUrl("https://h/b/k?security-token=" + secret).str(),
         "https://h/b/k?security-token=******"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown, c.expected) << c.what;
    }
}

// A service's text and a long word are cut to a bound; a held value that the cut would go
// through is masked first, so no part of it is left for the line to show.
TEST_F(WcomHeldSecretsTest, AHeldValueWhereAShownTextIsCutLeavesNoPartOfIt) {
    const std::string secret(kSecret);
    const auto around = [&](size_t before) { return std::string(before, 'a') + secret + std::string(2000, 'b'); };
    const struct {
        const char* what;
        std::string shown;
    } cases[] = {
        {"a word cut inside the value", WcomShownText::shownWord(around(WcomShownText::kMaxShownWordBytes - 4))},
        {"a service's long word cut inside it",
         WcomShownText::serviceText(around(WcomShownText::kMaxShownWordBytes - 4))},
        {"a service's text cut inside it",
         WcomShownText::serviceText(std::string(WcomShownText::kMaxServiceTextBytes - 22, ' ') + "x " + secret +
                                    std::string(5000, ' '))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.shown.find(secret.substr(0, 4)), std::string::npos) << c.shown;
    }
}

TEST_F(WcomHeldSecretsTest, ShortValuesAreNotHeldAndRefreshedValuesJoinTheHeldOnes) {
    WcomSecretMask::holdSecret("");
    WcomSecretMask::holdSecret("abc1234");  // one short of the least length held
    WcomSecretMask::holdSecret(std::shared_ptr<std::string>());
    EXPECT_EQ(WcomSecretMask::maskHeld("abc1234 and "), "abc1234 and ");
    // A refresh: the new token is masked, and so is the old one still in flight.
    WcomSecretMask::holdSecret(std::string("NewToken-") + std::string(20, 'q'));
    EXPECT_EQ(WcomSecretMask::maskHeld(std::string("NewToken-") + std::string(20, 'q') + " " + kToken),
              "****** ******");
    // Past the bound the oldest goes first.
    for (size_t i = 0; i < WcomSecretMask::kMaxHeld; ++i) {
        WcomSecretMask::holdSecret("Refreshed-" + std::to_string(1000 + i));
    }
    EXPECT_EQ(WcomSecretMask::maskHeld(std::string(kSecret)), kSecret);
    EXPECT_EQ(WcomSecretMask::maskHeld("Refreshed-1000 Refreshed-1063"), "****** ******");
}

TEST_F(WcomHeldSecretsTest, ValuesHeldWhileOtherThreadsMaskAreMaskedOnceHeld) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 15; ++i) {  // 4 × 15 values and the three canaries fit the bound
                const std::string value = "Concurrent-" + std::to_string(t) + "-" + std::to_string(i);
                WcomSecretMask::holdSecret(value);
                EXPECT_EQ(WcomSecretMask::maskHeld("[" + value + "]"), "[******]");
                EXPECT_EQ(WcomSecretMask::maskHeld(std::string(kToken)), "******");
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

// Every log statement and every safe-log line, at every level and verbosity, leaves
// without the held values.
TEST_F(WcomHeldSecretsTest, LogStatementsAndSafeLogLinesCarryNoHeldValue) {
    const int verbosity = wcomlog::verbosity();
    wcomlog::setVerbosity(99);
    {
        LogCapture capture;
        LOG(INFO) << "info " << kSecret;
        LOG(WARNING) << "warn x%2F"
                     << "Sk%2F4Rt%2BYv%26%3Cq%22x";
        LOG(ERROR) << "error [" << kToken << "]";
        VLOG(99) << "Response header [ x-kvy-ec ] [ {\"AccessKeySecret\":\"" << kSecret << "\"} ]";
        SyncLogger::getInstance()->log(__FILE__, __LINE__, 0, std::string("safe ") + kToken);
        const std::string text = capture.text();
        for (const char* part :
             {"info ******", "warn x%2F******", "error [******]", "\"AccessKeySecret\":\"******\"", "safe ******"}) {
            EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
        }
        EXPECT_EQ(text.find("4Rt"), std::string::npos) << text;
        EXPECT_EQ(text.find("8Hn"), std::string::npos) << text;
    }
    wcomlog::setVerbosity(verbosity);
}

}  // namespace
