#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "wirax-base/core/SyncLogger.h"
#include "wirax-base/core/WcomBase64Util.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-base/tests/LogCapture.h"

// The plain reading of held values, kept beside the fast one as its reference: every layer is
// read in turn, each reading kept in a set, nothing shared between places. The tests feed both
// the same texts and compare every mask.
namespace plain_reader {

struct Read {
    std::string bytes;
    size_t end = 0;
    bool operator<(const Read& other) const { return std::tie(end, bytes) < std::tie(other.end, other.bytes); }
};
using Reads = std::set<Read>;
using Partials = std::set<std::pair<size_t, uint64_t>>;  // where the escape goes on, its number so far

bool escapeStart(unsigned char c) { return c == '%' || c == '\\' || c == '&'; }

int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Reads readsAt(std::string_view text, size_t at, int layers);

// The character a number names: its byte below 256 (as single bytes are escaped), and UTF-8.
void addCharacter(uint64_t code, size_t end, Reads& out) {
    if (code <= 0xFF) out.insert({std::string(1, static_cast<char>(code)), end});
    if (code < 0x80 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return;
    std::string utf8;
    if (code < 0x800) {
        utf8 = {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    } else if (code < 0x10000) {
        utf8 = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                static_cast<char>(0x80 | (code & 0x3F))};
    } else {
        utf8 = {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    }
    out.insert({utf8, end});
}

// Every partial escape one byte further, that byte read through `layers`.
template <class Next>
Partials step(std::string_view text, const Partials& from, int layers, Next next) {
    Partials out;
    for (const auto& [at, value] : from) {
        if (at >= text.size()) continue;
        for (const Read& read : readsAt(text, at, layers)) {
            if (read.bytes.size() != 1) continue;
            const int64_t v = next(static_cast<unsigned char>(read.bytes[0]), value);
            if (v >= 0) out.insert({read.end, static_cast<uint64_t>(v)});
        }
    }
    return out;
}
Partials stepByte(std::string_view text, const Partials& from, int layers, unsigned char wanted) {
    return step(text, from, layers, [wanted](unsigned char b, uint64_t v) { return b == wanted ? int64_t(v) : -1; });
}
Partials stepDigit(std::string_view text, const Partials& from, int layers, int base) {
    return step(text, from, layers, [base](unsigned char b, uint64_t v) {
        const int d = base == 16 ? hexDigit(b) : (b >= '0' && b <= '9' ? b - '0' : -1);
        return d < 0 ? int64_t(-1) : int64_t(v * base + d);
    });
}

void escapeReads(std::string_view text, size_t from, unsigned char intro, int layers, Reads& out) {
    const Partials start = {{from, 0}};
    if (intro == '%') {
        for (const auto& [at, v] : stepDigit(text, stepDigit(text, start, layers, 16), layers, 16)) {
            out.insert({std::string(1, static_cast<char>(v)), at});
        }
    } else if (intro == '\\') {
        for (const char c : std::string_view("/\"\\'")) {
            for (const auto& [at, v] : stepByte(text, start, layers, c)) out.insert({std::string(1, c), at});
        }
        Partials digits = stepByte(text, start, layers, 'u');
        for (int k = 0; k < 4; ++k) digits = stepDigit(text, digits, layers, 16);
        for (const auto& [at, v] : digits) {
            addCharacter(v, at, out);
            if (v < 0xD800 || v > 0xDBFF) continue;
            // A character past U+FFFF: the first half, then "\u" and the second half.
            Partials low = stepByte(text, stepByte(text, {{at, v}}, layers, '\\'), layers, 'u');
            for (int k = 0; k < 4; ++k) low = stepDigit(text, low, layers, 16);
            for (const auto& [lowAt, both] : low) {
                const uint64_t second = both & 0xFFFF;
                if (second >= 0xDC00 && second <= 0xDFFF) {
                    addCharacter(0x10000 + ((v - 0xD800) << 10) + (second - 0xDC00), lowAt, out);
                }
            }
        }
    } else if (intro == '&') {
        const std::pair<std::string_view, char> named[] = {
            {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
        for (const auto& [name, byte] : named) {
            Partials p = start;
            for (const char c : name) p = stepByte(text, p, layers, c);
            for (const auto& [at, v] : p) out.insert({std::string(1, byte), at});
        }
        const Partials hash = stepByte(text, start, layers, '#');
        Partials hexMark = stepByte(text, hash, layers, 'x');
        for (const auto& item : stepByte(text, hash, layers, 'X')) hexMark.insert(item);
        for (const auto& [digits, base] : {std::pair{hash, 10}, std::pair{hexMark, 16}}) {
            Partials number = digits;
            for (int k = 0; k < 8; ++k) {  // up to eight digits, each followed by ';' or another
                number = stepDigit(text, number, layers, base);
                for (const auto& [at, v] : stepByte(text, number, layers, ';')) addCharacter(v, at, out);
            }
        }
    }
}

Reads readsAt(std::string_view text, size_t at, int layers) {
    Reads out = {{std::string(1, text[at]), at + 1}};
    const auto raw = static_cast<unsigned char>(text[at]);
    if (layers == 0 || !escapeStart(raw)) return out;
    for (const Read& intro : readsAt(text, at, layers - 1)) {
        out.insert(intro);
        if (intro.bytes.size() == 1 && escapeStart(static_cast<unsigned char>(intro.bytes[0])) &&
            intro.end < text.size()) {
            escapeReads(text, intro.end, static_cast<unsigned char>(intro.bytes[0]), layers - 1, out);
        }
    }
    return out;
}

// Where the spellings of `value` that begin at `at` end.
std::set<size_t> ends(std::string_view text, size_t at, std::string_view value) {
    std::set<size_t> out;
    if (at >= text.size()) return out;
    for (const Read& read : readsAt(text, at, 2)) {
        if (!value.starts_with(read.bytes)) continue;
        if (read.bytes.size() == value.size()) {
            out.insert(read.end);
        } else {
            for (const size_t end : ends(text, read.end, value.substr(read.bytes.size()))) out.insert(end);
        }
    }
    return out;
}

// The text masked from the start, each place taking the longest value spelled there, until the
// masked text holds `bound` bytes; `read` is where the text was left.
std::string mask(std::string_view text, const std::vector<std::string>& values, size_t bound, size_t& read) {
    std::string out;
    size_t i = 0;
    while (i < text.size() && out.size() < bound) {
        size_t best = 0;
        for (const auto& value : values) {
            for (const size_t end : ends(text, i, value)) best = std::max(best, end);
        }
        if (best == 0) {
            out.push_back(text[i++]);
        } else {
            out += "******";
            i = best;
        }
    }
    read = i;
    return out;
}

}  // namespace plain_reader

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

// Element openings whose close comes later, or never, in both spellings: each element is read
// from the first close after its name, and the credentials' elements after them are hidden.
TEST(WcomSecretMaskTest, AnswersOfManyOpeningsHideTheElementsAfterThem) {
    std::string many;
    for (int k = 0; k < 20000; ++k) many += k % 2 == 0 ? "<a " : "&lt;a ";
    const std::pair<std::string, std::string> cases[] = {
        {"<a <b <Token>x</Token> <c>", "<a <b <Token>******</Token> <c>"},
        {"&lt;a &lt;b&gt; &lt;Token&gt;x&lt;/Token&gt;", "&lt;a &lt;b&gt; &lt;Token&gt;******&lt;/Token&gt;"},
        {"<a &lt;b <c> &lt;Token&gt;x&lt;/Token&gt; <Secret>y</Secret>",
         "<a &lt;b <c> &lt;Token&gt;******&lt;/Token&gt; <Secret>******</Secret>"},
        {"<a <Token/> <Token>x</Token>", "<a <Token/> <Token>******</Token>"},
        {"<Token <a>x</Token>", "<Token <a>******</Token>"},
        {many + "<Signature>s</Signature>" + many, many + "<Signature>******</Signature>" + many},
        {many + "&lt;Password&gt;p&lt;/Password&gt;", many + "&lt;Password&gt;******&lt;/Password&gt;"},
        {many, many},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(WcomSecretMask::maskAnswer(text), masked) << text.substr(0, 80);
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
    // Letters past ASCII, of two and three bytes in UTF-8: "Pässwörd€Kéy9".
    static constexpr char kLetters[] =
        "P\xc3\xa4ssw\xc3\xb6rd\xe2\x82\xac"
        "K\xc3\xa9y9";
    // A letter past U+FFFF, four bytes in UTF-8, that JSON writes as two escapes: "Key😀Sign".
    static constexpr char kAstral[] = "Key\xf0\x9f\x98\x80Sign";

    void SetUp() override {
        WcomSecretMask::forgetHeldSecrets();
        WcomSecretMask::holdSecret(kSecret);
        WcomSecretMask::holdSecret(kToken);
        WcomSecretMask::holdSecret(kOdd);
        WcomSecretMask::holdSecret(kLetters);
        WcomSecretMask::holdSecret(kAstral);
    }
    static std::vector<std::string> held() { return {kSecret, kToken, kOdd, kLetters, kAstral}; }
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
        // Letters past ASCII as JSON and XML write a character, and references with leading zeros.
        {R"({"k":"P\u00e4ssw\u00f6rd\u20acK\u00E9y9"})", R"({"k":"******"})"},
        {"<K>P&#228;ssw&#246;rd&#8364;K&#233;y9</K>", "<K>******</K>"},
        {"<K>P&#xE4;ssw&#xf6;rd&#x20AC;K&#x00e9;y9</K>", "<K>******</K>"},
        {"<K>P&#0228;ssw&#000246;rd&#00008364;K&#xe9;y9</K>", "<K>******</K>"},
        {"P%5Cu00e4ssw%5Cu00f6rd%5Cu20acK%5Cu00e9y9", "******"},
        {"P&amp;#228;ssw&amp;#246;rd&amp;#8364;K&amp;#233;y9", "******"},
        {"P\\\\u00e4ssw\\u00f6rd%E2%82%ACK\xc3\xa9y9", "******"},
        {"&#00083;k/4Rt+Yv&amp;&lt;q&quot;x", "******"},
        // A letter past U+FFFF: JSON's two escapes, once and inside another JSON string, and XML's one.
        {R"({"k":"Key\ud83d\ude00Sign"})", R"({"k":"******"})"},
        {R"({"k":"Key\uD83D\uDE00Sign"})", R"({"k":"******"})"},
        {R"({"m":"{\"k\":\"Key\\ud83d\\ude00Sign\"}"})", R"({"m":"{\"k\":\"******\"}"})"},
        {"Key%5Cud83d%5Cude00Sign", "******"},
        {"<K>Key&#128512;Sign</K><K>Key&#x1F600;Sign</K>", "<K>******</K><K>******</K>"},
        // Half of the pair names no letter.
        {R"({"k":"Key\ud83dSign"})", R"({"k":"Key\ud83dSign"})"},
        {"&#0000083;k&#00047;4Rt&#x0002B;Yv&#00038;&#60;q&#00034;x", "******"},
        {"<T>ToKeN8Hn&#00047;Kp&#043;z&#x003D;</T>", "<T>******</T>"},
        // Nine digits are no reference a service writes: the spelling of a value stays bounded.
        {"&#000000083;k/4Rt+Yv&amp;&lt;q&quot;x", "&#000000083;k/4Rt+Yv&amp;&lt;q&quot;x"},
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

// The characters of UTF-8 text, each with its length in bytes.
std::vector<std::pair<uint32_t, size_t>> utf8Characters(std::string_view text) {
    std::vector<std::pair<uint32_t, size_t>> out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.emplace_back(code, length);
        i += length;
    }
    return out;
}
// JSON's escape of a character: past U+FFFF, the two halves of its UTF-16 form.
std::string jsonUnicode(uint32_t code) {
    char escape[16];
    if (code > 0xFFFF) {
        const uint32_t above = code - 0x10000;
        std::snprintf(escape, sizeof(escape), "\\u%04x\\u%04x", 0xD800 + (above >> 10), 0xDC00 + (above & 0x3FF));
    } else {
        std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(code));
    }
    return escape;
}
// JSON and XML as they write a character past ASCII: "\u00e9", and "&#00233;" with leading zeros.
std::string jsonUnicodeEscaped(std::string_view text) {
    std::string out;
    size_t at = 0;
    for (const auto& [code, length] : utf8Characters(text)) {
        if (code < 0x80) {
            out += jsonEscaped(text.substr(at, length));
        } else {
            out += jsonUnicode(code);
        }
        at += length;
    }
    return out;
}
std::string xmlNumericEscaped(std::string_view text) {
    std::string out;
    size_t at = 0;
    for (const auto& [code, length] : utf8Characters(text)) {
        if (code < 0x80) {
            out += xmlEscaped(text.substr(at, length));
        } else {
            char escape[16];  // room for any unsigned value, so nothing is ever cut
            std::snprintf(escape, sizeof(escape), "&#%05u;", static_cast<unsigned>(code));
            out += escape;
        }
        at += length;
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
        {"JSON, characters as \\u", jsonUnicodeEscaped},
        {"XML, characters as padded numbers", xmlNumericEscaped},
    };
    for (const std::string& value : held()) {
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
    // Past the bound the oldest value no longer in use goes first: one held through strings
    // that are gone. The values held as views stay in use, and stay masked.
    for (size_t i = 0; i < WcomSecretMask::kMaxHeld; ++i) {
        WcomSecretMask::holdSecret(std::make_shared<std::string>("Refreshed-" + std::to_string(1000 + i)));
    }
    EXPECT_EQ(WcomSecretMask::maskHeld(std::string(kSecret)), "******");
    EXPECT_EQ(WcomSecretMask::maskHeld("Refreshed-1000 Refreshed-1063"), "Refreshed-1000 ******");
}

// A credential source keeps its long-term key and refreshes its session keys far past the
// bound: each refresh replaces the strings of the last, and a request may still sign with a
// copy. Only what was replaced and is used by no one is dropped.
TEST_F(WcomHeldSecretsTest, PastTheBoundOnlyValuesNoLongerInUseAreDropped) {
    const auto longTerm = std::make_shared<std::string>("LongTermKeySecret-Zx81");
    WcomSecretMask::holdSecret(longTerm);
    auto inFlight = std::make_shared<std::string>("SessionToken-InFlight");
    WcomSecretMask::holdSecret(inFlight);
    const auto copy = std::make_shared<std::string>(*inFlight);  // another request's record
    WcomSecretMask::holdSecret(copy);
    inFlight.reset();
    std::shared_ptr<std::string> sessionSecret;
    std::shared_ptr<std::string> sessionToken;
    for (int refresh = 0; refresh < 5 * static_cast<int>(WcomSecretMask::kMaxHeld); ++refresh) {
        sessionSecret = std::make_shared<std::string>("SessionSecret-" + std::to_string(refresh));
        sessionToken = std::make_shared<std::string>("SessionToken-" + std::to_string(refresh));
        WcomSecretMask::holdSecret(sessionSecret);
        WcomSecretMask::holdSecret(sessionToken);
        WcomSecretMask::holdSecret(longTerm);  // held again through the same string
        ASSERT_EQ(WcomSecretMask::maskHeld(*longTerm + " " + *copy), "****** ******") << "refresh " << refresh;
        ASSERT_EQ(WcomSecretMask::maskHeld(*sessionSecret + " " + *sessionToken), "****** ******")
            << "refresh " << refresh;
        ASSERT_EQ(WcomSecretMask::maskHeld(std::string(kLetters)), "******") << "refresh " << refresh;
    }
    // The first refreshes were dropped: the set stays small.
    EXPECT_EQ(WcomSecretMask::maskHeld("SessionSecret-0 SessionToken-1"), "SessionSecret-0 SessionToken-1");
    EXPECT_EQ(WcomSecretMask::maskHeld("SessionSecret-300 SessionToken-301"), "****** ******");
}

// What a service may send, in pieces: spellings of held values and of their parts, each byte
// in one of the ways a service escapes it or two of them, and runs of escape openings that
// almost spell something.
class WcomSpellings {
public:
    explicit WcomSpellings(uint32_t seed) : random_(seed) {}

    std::string text(const std::vector<std::string>& values) {
        static const char* const kNoise[] = {"%",   "&",   "\\",   "#",     ";",     "x",      "u",    "00",
                                             "%25", "%5C", "%26",  "&amp;", "\\u00", "&#x25;", "&#",   "&#x",
                                             "%2",  "&am", "\\\\", "a",     " ",     "&#0000", "\xc3", "%C3"};
        std::string out;
        const size_t pieces = pick(12) + 1;
        for (size_t k = 0; k < pieces; ++k) {
            const size_t kind = pick(4);
            if (kind == 0) {
                out += kNoise[pick(std::size(kNoise))];
            } else {
                const std::string& value = values[pick(values.size())];
                const size_t from = kind == 1 ? pick(value.size()) : 0;
                const size_t length = kind == 1 ? pick(value.size() - from) + 1 : value.size();
                out += spelled(value.substr(from, length));
            }
        }
        return out;
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    std::string spelled(std::string_view text) {
        std::string out;
        for (const auto& [code, length] : utf8Characters(text)) {
            std::string once = oneLayer(code, text.substr(0, length));
            text.remove_prefix(length);
            if (pick(3) == 0) {  // a second layer over some of its bytes
                std::string twice;
                for (const char c : once) {
                    const auto byte = static_cast<unsigned char>(c);
                    twice += pick(2) == 0 ? std::string(1, c) : oneLayer(byte < 0x80 ? byte : 0x100, std::string(1, c));
                }
                once = twice;
            }
            out += once;
        }
        return out;
    }

    // One spelling of a character (or, for 0x100 given with one byte, of that byte).
    std::string oneLayer(uint32_t code, std::string_view bytes) {
        char buffer[32];
        switch (pick(code < 0x80 ? 7 : 5)) {
            case 0:
                return std::string(bytes);
            case 1: {
                std::string out;
                for (const unsigned char b : bytes) {
                    std::snprintf(buffer, sizeof(buffer), pick(2) == 0 ? "%%%02X" : "%%%02x", b);
                    out += buffer;
                }
                return out;
            }
            case 2:
                if (code > 0x10FFFF) return std::string(bytes);
                if (code > 0xFFFF) return jsonUnicode(code);
                std::snprintf(buffer, sizeof(buffer), "\\u%04x", static_cast<unsigned>(code));
                return buffer;
            case 3:
                if (code > 0x10FFFF) return std::string(bytes);
                std::snprintf(buffer, sizeof(buffer), "&#%0*u;", static_cast<int>(pick(9)),
                              static_cast<unsigned>(code));
                return buffer;
            case 4:
                if (code > 0x10FFFF) return std::string(bytes);
                std::snprintf(buffer, sizeof(buffer), "&#%c%0*X;", pick(2) == 0 ? 'x' : 'X', static_cast<int>(pick(9)),
                              static_cast<unsigned>(code));
                return buffer;
            case 5:
                return jsonEscaped(bytes);
            default:
                return xmlEscaped(bytes);
        }
    }

    std::mt19937 random_;
};

// The fast reader against the plain reading of every layer, on generated texts and at every
// bound: the same masks, and the same place where a bounded mask stops reading.
TEST_F(WcomHeldSecretsTest, TheFastReaderMasksAsThePlainReadingOfEveryLayerDoes) {
    WcomSpellings spellings(90);
    const std::vector<std::string> values = held();
    size_t masks = 0;
    for (int n = 0; n < 1500; ++n) {
        const std::string text = spellings.text(values);
        size_t plainRead = 0;
        const std::string expected = plain_reader::mask(text, values, std::string::npos, plainRead);
        ASSERT_EQ(WcomSecretMask::maskHeld(text), expected) << text;
        masks += expected != text;
        const size_t bound = n % (text.size() + 1);
        const std::string expectedPrefix = plain_reader::mask(text, values, bound, plainRead);
        size_t read = 0;
        ASSERT_EQ(WcomSecretMask::maskHeldPrefix(text, bound, read), expectedPrefix) << bound << " of " << text;
        ASSERT_EQ(read, plainRead) << bound << " of " << text;
    }
    EXPECT_GT(masks, 500u);  // the texts do spell the values
}

// A text of 10 MB of which only the first pages can be read: a line shown from it reads no
// further than it shows (and the longest spelling of a held value that begins there), or the
// test ends on the first byte read past them.
TEST_F(WcomHeldSecretsTest, ALineShownFromALongTextReadsOnlyWhatItShows) {
    const size_t claimed = size_t{10} << 20;
    const size_t readable = 256 * 1024;
    void* const map = ::mmap(nullptr, claimed, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(::mprotect(map, readable, PROT_READ | PROT_WRITE), 0);
    char* const bytes = static_cast<char*>(map);
    const std::string_view text(bytes, claimed);
    const auto fill = [&](std::string_view head, std::string_view pattern) {
        std::memcpy(bytes, head.data(), head.size());
        for (size_t at = head.size(); at < readable; ++at) bytes[at] = pattern[(at - head.size()) % pattern.size()];
    };
    const size_t bound = WcomShownText::kMaxServiceTextBytes;
    const std::string marker = "...(" + std::to_string(claimed) + " bytes)";
    const struct {
        const char* what;
        std::string head;
        std::string pattern;
        std::string shown;
        bool masks;  // the marker then names the masked text's length
    } cases[] = {
        {"one word of '&'", "", "&", std::string(256, '&') + marker, false},
        {"words of '&amp;'", "", "&amp; ", "", false},
        {"percent escapes", "", "%25%5C%26 ", "", false},
        {"unicode and reference openings", "", "\\u00&#x25; ", "", false},
        {"a held value spelled across the bound, twice escaped", std::string(bound - 40, 'a') + " ",
         "Sk&amp;#x2F;4Rt%252BYv%26amp%3B&amp;lt;q%5C%22x ", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fill(c.head, c.pattern);
        for (const auto& shown : {WcomShownText::serviceText(text), WcomShownText::serviceAnswer(text)}) {
            EXPECT_LE(shown.size(), bound);
            ASSERT_TRUE(shown.ends_with(c.masks ? std::string(" bytes)") : marker))
                << shown.substr(shown.size() > 80 ? shown.size() - 80 : 0);
            if (!c.shown.empty()) {
                EXPECT_EQ(shown, c.shown);
            }
            EXPECT_EQ(shown.find("4Rt"), std::string::npos);
        }
        const std::string word = WcomShownText::shownWord(text);
        EXPECT_TRUE(word.ends_with(marker)) << word.substr(0, 80);
        size_t read = 0;
        EXPECT_LE(WcomSecretMask::maskHeldPrefix(text, 1000, read).size(), 1000 + WcomSecretMask::kMasked.size());
        EXPECT_LE(read, readable);
    }
    ::munmap(map, claimed);
}

// A service's text that comes encoded (percent-encoded, or in Base64) is decoded only as far
// as its line shows and a held value beginning there may be spelled: a text of 10 MB of which
// only the first pages can be read ends the test on the first byte read past them. The cut
// falls neither inside an escape nor inside a character, so the line shows no stray byte,
// and a held value the cut would split is still masked whole.
TEST_F(WcomHeldSecretsTest, AnEncodedLineDecodesOnlyWhatItShows) {
    const size_t claimed = size_t{10} << 20;
    const size_t readable = 256 * 1024;
    void* const map = ::mmap(nullptr, claimed, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(::mprotect(map, readable, PROT_READ | PROT_WRITE), 0);
    char* const bytes = static_cast<char*>(map);
    const std::string_view text(bytes, claimed);
    const auto fill = [&](std::string_view head, std::string_view pattern) {
        std::memcpy(bytes, head.data(), head.size());
        for (size_t at = head.size(); at < readable; ++at) bytes[at] = pattern[(at - head.size()) % pattern.size()];
    };
    const auto base64 = [](std::string plain) {
        plain.append((3 - plain.size() % 3) % 3, ' ');  // whole groups, so that the spelling repeats
        std::string out(static_cast<size_t>(WcomBase64Util::base64EncodeMaxLength(static_cast<int>(plain.size()))),
                        '\0');
        out.resize(static_cast<size_t>(WcomBase64Util::base64Encode(
            reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()), out.data())));
        return out;
    };
    const size_t bound = WcomShownText::kMaxServiceTextBytes;
    const struct {
        const char* what;
        bool percent;  // else Base64
        std::string head;
        std::string pattern;
        const char* shownPart;  // what the line shows of the text, near its start
    } cases[] = {
        {"one long word of escapes", true, "", "%41", "AAAA"},
        {"three-byte characters in words", true, "", "%E2%82%AC%E2%82%AC+", "\xe2\x82\xac\xe2\x82\xac \xe2\x82\xac"},
        {"escapes of every length", true, "", "a%2Bb%C3%A9c+%F0%9F%98%80",
         "a+b\xc3\xa9"
         "c \xf0\x9f\x98\x80"},
        {"a held value spelled across the cut", true, std::string(bound - 40, 'a') + "+", "Sk%2F4Rt%2BYv%26%3Cq%22x+",
         "aaaa"},
        {"a held value escaped again across the cut", true, std::string(bound - 40, 'a') + "+",
         "Sk%26amp%3B%23x2F%3B4Rt%252BYv%26%3Cq%22x+", "aaaa"},
        {"Base64 words", false, "", base64("errors text caf\xc3\xa9 "), "errors text caf\xc3\xa9 errors"},
        {"a held value in Base64 across the cut", false, base64(std::string(bound - 40, 'a') + " "),
         base64(std::string(kSecret) + " "), "aaaa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fill(c.head, c.pattern);
        std::string shown;
        ASSERT_TRUE(c.percent ? WcomShownText::percentEncodedServiceAnswer(text, shown)
                              : WcomShownText::base64EncodedServiceAnswer(text, nullptr, shown));
        EXPECT_LE(shown.size(), bound);
        EXPECT_EQ(shown.find(c.shownPart), 0u) << shown.substr(0, 80);
        EXPECT_TRUE(shown.ends_with(" bytes)")) << shown.substr(shown.size() > 80 ? shown.size() - 80 : 0);
        EXPECT_EQ(shown.find("\\x"), std::string::npos) << "a character or escape cut apart";
        EXPECT_EQ(shown.find('%'), std::string::npos) << "an escape left undecoded";
        EXPECT_EQ(shown.find("4Rt"), std::string::npos);
    }
    ::munmap(map, claimed);
}

// A short encoded text is shown as its decoded form is: the same line as before any bound.
TEST_F(WcomHeldSecretsTest, AShortEncodedLineIsShownAsItsDecodedText) {
    const struct {
        std::string encoded;
        std::string decoded;
    } cases[] = {
        {"Permission+denied%3A+user%3Dalice%2C+access%3DWRITE", "Permission denied: user=alice, access=WRITE"},
        {"caf%C3%A9+%E2%82%AC", "caf\xc3\xa9 \xe2\x82\xac"},
        {"key+Sk%2F4Rt%2BYv%26%3Cq%22x+end", "key " + std::string(kSecret) + " end"},
        {"line%0Abreak%1B%5B2J", "line\nbreak\x1b[2J"},
        {std::string(5000, 'w'), std::string(5000, 'w')},
        // The text ends at a zero byte, whatever follows it.
        {"a%00b", "a"},
        {"a%00" + std::string(100000, 'b'), "a"},
    };
    for (const auto& c : cases) {
        std::string shown;
        ASSERT_TRUE(WcomShownText::percentEncodedServiceAnswer(c.encoded, shown)) << c.encoded;
        EXPECT_EQ(shown, WcomShownText::serviceAnswer(c.decoded)) << c.encoded;
    }
    // A '%' without two hex digits is no text of the service's: refused, `shown` untouched.
    for (const char* malformed : {"50%", "100%+sure", "%G1", "ab%4"}) {
        std::string shown = "kept";
        EXPECT_FALSE(WcomShownText::percentEncodedServiceAnswer(malformed, shown)) << malformed;
        EXPECT_EQ(shown, "kept");
    }
    std::string shown = "kept";
    EXPECT_FALSE(WcomShownText::base64EncodedServiceAnswer("no base64!", nullptr, shown));
    EXPECT_EQ(shown, "kept");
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
