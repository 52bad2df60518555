/*
 * Checks how WfsResponseXml turns a reply body into a tree and then into numbers, texts and
 * records. The parse tests hold its tree and the bytes it leaves in the body against those of
 * plain rapidxml. The record tests go through parsedReply, which wraps a fragment in a response
 * root, and then call one getter on it. File listings and located blocks are read twice from one
 * reader, because the first call hands out what was read during the parse and the second reads the
 * tree, and both must agree. Failures are compared by exact message, together with what the call
 * leaves in its output argument.
 */
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsDirectoryStats.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsObjImportBlockInfoProto.h"
#include "wfs-common-nextarch/ccapi/WfsQuotaUsage.h"
#include "wfs-common-nextarch/ccapi/WfsStoragePolicyInfo.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-store/core/WdoAccessPolicy.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoServerDefaults.h"
#include "wirax-store/core/WdoSnapshotDiffReport.h"
#include "wirax-store/core/WdoXAttr.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

// Wraps the fragment in the response root and hands over the parsed reader. The body is passed as
// a temporary pointer, so the reader itself has to keep the text alive for the getters that run
// later. A failed parse is only reported, since ASSERT cannot be used in a function that returns a
// value, and the reader is returned even then.
std::unique_ptr<WfsResponseXml> parsedReply(const std::string& inner) {
    auto reader = std::make_unique<WfsResponseXml>();
    auto status = reader->parseResponse(std::make_shared<std::string>("<response>" + inner + "</response>"));
    EXPECT_TRUE(status->ok()) << status->toString();
    return reader;
}

// A complete status entry shared by several tests. The permission is decimal: 1005 is octal 01755.
// It has no backendLocation and no symlink, so tests that use it also see what is filled in for
// them. Some tests search for the length element by its exact text and replace it, so a change to
// that element has to be made there too.
const char* kStatusXml =
    "<fileId>16386</fileId><length>10</length><path>%2Fa%20b</path><permission>1005</permission>"
    "<hasAcl>true</hasAcl><owner>u</owner><ownerGroup>g</ownerGroup><mtime>5</mtime><atime>6</atime>"
    "<isDir>false</isDir><storagePolicy>7</storagePolicy><childNum>3</childNum><replication>3</replication>";

// Separates two failures: a body that cannot be parsed, and a body that parses but has no
// top-level element named exactly response. The name is matched with its case, and a response
// nested in another element does not count. An empty or blank body belongs to the second kind. A
// byte order mark and an XML declaration in front are accepted.
TEST(WfsResponseXmlParse, RootAndBodyForms) {
    struct Case {
        std::string body;
        bool ok;
        std::string message;
    } cases[] = {
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><response><a>1</a></response>", true, ""},
        {"<Response/>", false, "Missing response key"},
        {"<result><response/></result>", false, "Missing response key"},
        {"", false, "Missing response key"},
        {"  \n ", false, "Missing response key"},
        {"abc", false, "Bad Rest Response"},
        {"<response><a>", false, "Bad Rest Response"},
        {std::string(300, '<'), false, "Bad Rest Response"},
    };
    for (const auto& c : cases) {
        WfsResponseXml reader;
        auto status = reader.parseResponse(std::make_shared<std::string>(c.body));
        EXPECT_EQ(status->ok(), c.ok) << c.body;
        if (!c.ok) {
            // Both kinds of failure carry the same code, so only the message tells them apart. No
            // node may be left to read from after either.
            EXPECT_EQ(status->getCode(), WfsCode::Corruption);
            EXPECT_EQ(status->getMessage(), c.message) << c.body;
            EXPECT_EQ(reader.getResponseNode(), nullptr);
        }
    }
}

TEST(WfsResponseXmlParse, NestingIsBoundedWhileParsing) {
    // Builds depth nested elements inside the root: nested(2) gives a response holding one a
    // inside another, which is three levels with the root. The parser recurses into child
    // elements, so without a bound the nesting of a body would decide how much stack a parse
    // takes.
    auto nested = [](int depth) {
        std::string body;
        for (int i = 0; i < depth; ++i) body += "<a>";
        for (int i = 0; i < depth; ++i) body += "</a>";
        return std::make_shared<std::string>("<response>" + body + "</response>");
    };
    WfsResponseXml reader;
    // The root counts as one level.
    EXPECT_TRUE(reader.parseResponse(nested(WfsResponseXml::kMaxDepth - 1))->ok());
    auto deep = reader.parseResponse(nested(WfsResponseXml::kMaxDepth));
    EXPECT_EQ(deep->getMessage(), "Bad Rest Response");
    EXPECT_EQ(reader.getResponseNode(), nullptr);
    // A refused parse leaves nothing behind for the next one, nor do self-closing siblings count.
    std::string flat = "<response>";
    // Two thousand siblings that close themselves, all at the same level. If such an element
    // raised the level without lowering it again, this flat body would run into the limit.
    for (int i = 0; i < 1000; ++i) flat += "<a/><b />";
    EXPECT_TRUE(reader.parseResponse(std::make_shared<std::string>(flat + "</response>"))->ok());
    EXPECT_TRUE(reader.parseResponse(nested(WfsResponseXml::kMaxDepth - 1))->ok());
}

namespace {

// The tree under node as text: types, names, values and nesting.
void dumpTree(const rapidxml::xml_node<char>* node, std::string& out) {
    // The stored sizes are used rather than a terminating zero, so a name or value cut at the
    // wrong length shows up as a difference. An element a holding the text 1 and nothing else
    // prints as 1[a=1]{}, where the first 1 is rapidxml's type number for an element.
    out += std::to_string(node->type()) + "[" + std::string(node->name(), node->name_size()) + "=" +
           std::string(node->value(), node->value_size()) + "]{";
    for (auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        out.append("@").append(a->name(), a->name_size()).append("=").append(a->value(), a->value_size());
    }
    for (auto* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        // The parser links children to their parent itself, so this mark can only turn up in the
        // text of the reader's tree. It makes the two texts differ when an element was hung in the
        // right place but points to the wrong parent.
        if (child->parent() != node) out += "<bad parent>";
        dumpTree(child, out);
    }
    out += "}";
}

// Parses body with the reply reader and with the plain parser (values in the elements, no
// text nodes): both must accept or refuse it alike, build the same tree, and leave the same
// bytes in the body (the parse cuts names and values out in place).
void expectParsedAsThePlainParserDoes(const std::string& text) {
    // The test keeps its own pointer to the body, because the parse writes into it and the changed
    // bytes are compared below. The plain parser gets a separate copy of the same text for that
    // reason.
    auto body = std::make_shared<std::string>(text);
    WfsResponseXml reader;
    auto status = reader.parseResponse(body);

    std::string plainBody = text;
    rapidxml::xml_document<char> plain;
    bool plainParsed = true;
    try {
        // The flag keeps the value on the element and drops the separate text nodes, the shape the
        // reader is expected to build. The parser takes a zero-terminated text, so a zero byte
        // inside the body ends the document for it.
        plain.parse<rapidxml::parse_no_data_nodes>(plainBody.data());
    } catch (const rapidxml::parse_error&) {
        plainParsed = false;
    }
    // The message is compared and not ok(), because a body without a response root fails in the
    // reader although it parsed. Such a body must count as accepted here. An ASSERT leaves only
    // this helper, so a calling loop goes on with its next body.
    ASSERT_EQ(status->getMessage() != "Bad Rest Response", plainParsed) << text;
    if (!plainParsed) return;
    EXPECT_EQ(*body, plainBody) << text;
    // Without a response root there is no node to start from, so the comparison ends with the
    // bytes of the body.
    if (!status->ok()) return;
    std::string ours;
    std::string theirs;
    // Goes up from the response node to the document, so that top-level elements beside the
    // response are compared as well.
    dumpTree(reader.getResponseNode()->parent(), ours);
    dumpTree(&plain, theirs);
    EXPECT_EQ(ours, theirs) << text;
}

}  // namespace

// The reader parses the common one-field elements itself; every other form goes to the
// parser. Fixed bodies for the forms at the edge of the two, then random bodies built from
// the same pieces.
TEST(WfsResponseXmlParse, ParsesAsThePlainParserDoes) {
    // Each row mixes plain one-field elements with forms close to them: blank-only texts,
    // character references, attributes, blanks in either tag, closing names that differ, text
    // between child elements, comments, CDATA, and bodies that stop early. Whether a row is
    // accepted is not written down here; the plain parser decides it.
    const char* bodies[] = {
        "<response><a>1</a><b></b><c>  </c><d> x </d><e>\t\n</e><f/><g />x</response>",
        "<response><a>1&amp;2</a><b>&lt;</b><c>a&#65;b</c><d>&#0;</d><e>&bogus;</e></response>",
        "<response><a x='1'>v</a><b >v</b><c>v</c ><d>v</dd><e>v</></response>",
        "<response><a>one<b>two</b>three</a><c>  <d/>  </c></response>",
        "<response><a><!-- c -->v</a><b><![CDATA[x]]>v</b><?pi x?><c>v<!-- c --></c></response>",
        "<response><a>v</a x><b>v</b/></response>",
        "<response><a>v<</a></response>",
        "<response><a>v</a",
        "<response><a>v",
        "<response><a>",
        "<response><>v</></response>",
        "<response><!a>v</!a></response>",
        "<response><a>v</a></response><response><b>w</b></response>",
        "<other><fileStatuses><status><fileId>1</fileId></status></fileStatuses></other><response/>",
    };
    for (const char* body : bodies) expectParsedAsThePlainParserDoes(body);

    // Whole tags, halves of tags and single marks, so that joining them at random gives broken
    // markup as often as it gives near-miss forms such as an opening tag with a blank before its
    // end.
    const char* pieces[] = {"<a>",   "</a>",  "<b>", "</b>", "<a/>",     "v",          " ",  "\t",
                            "&amp;", "&",     "<",   ">",    "/",        "<!-- c -->", "</", "<a >",
                            "</a >", "x='1'", "\n",  "</b",  "<status>", "</status>"};
    // The fixed seed makes each run try the same bodies. The generator's sequence is laid down by
    // the C++ standard, and the remainder is taken directly instead of through a distribution,
    // whose results may differ between libraries.
    std::mt19937 random(16);
    for (int round = 0; round < 3000; ++round) {
        std::string body = "<response>";
        // Takes 0 to 23 pieces. In about one body out of four the closing response tag is left
        // off, so unfinished bodies are tried too.
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) body += pieces[random() % std::size(pieces)];
        if (random() % 4 != 0) body += "</response>";
        expectParsedAsThePlainParserDoes(body);
        // Stops at the first body that differs. Otherwise one mistake could print thousands of
        // failures, and the helper cannot end this loop on its own.
        if (testing::Test::HasFailure()) break;
    }
}

// Names and texts are scanned many bytes at a time: a byte that ends one must end it at
// every place in the name or text, near the end of the body too, and a body cut anywhere
// must be refused (or taken) as the parser refuses (or takes) it.
TEST(WfsResponseXmlParse, NamesAndTextsEndWhereTheParserEndsThem) {
    // Bytes that end a name or a text, beside others that only look as if they might: control
    // bytes, a byte with the top bit set, an exclamation mark. The zero byte is built with a
    // count, because a literal would end at it and give an empty string.
    const std::string stops[] = {
        "&amp;", "&",    "<",    ">",    "/",    "?",    " ", "\t", "\n", "\r", std::string(1, '\0'),
        "=",     "\x01", "\xB0", "\x0B", "\x1F", "\x7F", "!"};
    for (const auto& stop : stops) {
        // Lengths 0 to 34 put the stop byte at each offset across two runs of sixteen bytes and a
        // little beyond. The name has one letter more than length, so it is never empty. With
        // length 2 and a slash the first body holds an element opened as nmm/x with the text vv,
        // the second has the slash between vv and vv, and the third puts it at the end of a
        // child's name.
        for (size_t length = 0; length <= 34; ++length) {
            const std::string name = std::string("n").append(length, 'm');
            const std::string value(length, 'v');
            expectParsedAsThePlainParserDoes("<response><" + name + stop + "x>" + value + "</" + name + stop +
                                             "x></response>");
            expectParsedAsThePlainParserDoes("<response><" + name + ">" + value + stop + value + "</" + name +
                                             "></response>");
            expectParsedAsThePlainParserDoes("<response><" + name + "><" + name + stop + "/></" + name + stop +
                                             "></response>");
        }
    }
    const std::string reply =
        "<response><fileLength>268435456</fileLength><blocks><block><extendedBlock>"
        "<poolId>BP-1-127.0.0.1-1700000000000</poolId><blockId>1073741825</blockId></extendedBlock>"
        "<blockToken><identifier>aWRlbnRpZmllcg==</identifier><service></service></blockToken>"
        "<offset>0</offset><corrupt>false</corrupt></block></blocks></response>";
    // Cuts the reply after each byte, from the empty body to the whole one, so that it ends once
    // inside each tag, name and value.
    for (size_t cut = 0; cut <= reply.size(); ++cut) expectParsedAsThePlainParserDoes(reply.substr(0, cut));
}

// A closing tag that spells the opening name and ">" at once is read by comparing the two
// names; any other closing tag (another name, a longer or shorter one, blanks, a stray byte)
// must still be read, or refused, as the parser reads it. Names of every length around the
// sixteen bytes compared at once, with the difference at every place, with elements of one
// text and of elements, and with the closing tag at the very end of the body.
TEST(WfsResponseXmlParse, ClosingTagsAreReadAsTheParserReadsThem) {
    for (size_t length = 1; length <= 34; ++length) {
        // The letters run through the alphabet and start again after z, so neighbouring bytes
        // differ. A comparison that is off by one place would therefore not match by accident, as
        // it could with one repeated letter.
        std::string name;
        for (size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
        // The exact name, then the same name with blanks or another byte after it, one letter
        // shorter, one letter longer, no name at all, and a blank in front. For a name of one
        // letter the shortened form is the empty one as well.
        std::vector<std::string> closings = {name,       name + " ", name + "\t ", name.substr(0, length - 1),
                                             name + "x", name + "/", name + "?",   name + "\x01",
                                             "",         " " + name};
        // Another byte at each place: another name byte (the parser does not check that the
        // names agree), a blank, a stop or a control byte.
        for (size_t at = 0; at < length; ++at) {
            // A stop character placed inside the name cuts it short: with the name abc, a > at the
            // second place makes the closing tag end after the a, and the rest becomes text after
            // it.
            for (char other : {'Z', ' ', '/', '>', '\x01'}) {
                closings.push_back(name);
                closings.back()[at] = other;
            }
        }
        for (const auto& closing : closings) {
            // The same closing tag ends an element with a single text and an element with a child,
            // since the tag is reached in a different way after a text than after another closing
            // tag.
            const std::string leaf = "<" + name + ">v</" + closing + ">";
            const std::string parent = "<" + name + "><x>1</x></" + closing + ">";
            for (const auto& element : {leaf, parent}) {
                expectParsedAsThePlainParserDoes("<response>" + element + "<y>2</y></response>");
                expectParsedAsThePlainParserDoes("<response>" + element + "</response>");
                // The body ends inside or right after the tag: fewer than sixteen bytes follow.
                expectParsedAsThePlainParserDoes("<response>" + element);
                // The last character is dropped, so the body ends just before the > of the closing
                // tag.
                expectParsedAsThePlainParserDoes("<response>" + element.substr(0, element.size() - 1));
            }
            // Puts the name on the outermost element, so its closing tag is the last thing in the
            // document. The response is nested there and does not count as the root, which leaves
            // acceptance and the bytes of the body to be compared.
            expectParsedAsThePlainParserDoes("<" + name + "><response>v</response></" + closing + ">");
        }
    }
}

// The value is asked for as optional, and still the answer is an error and not a missing value:
// the failed parse left no node, and a getter given a null node reports a bad response. If the
// earlier tree were still held, the getter would find n with the value 1.
TEST(WfsResponseXmlParse, FailedReparseForgetsTheEarlierDocument) {
    WfsResponseXml reader;
    ASSERT_TRUE(reader.parseResponse(std::make_shared<std::string>("<response><n>1</n></response>"))->ok());
    ASSERT_FALSE(reader.parseResponse(std::make_shared<std::string>("junk"))->ok());
    StringPtr out;
    EXPECT_EQ(reader.getNodeString(reader.getResponseNode(), "n", out, nullptr, false)->getMessage(),
              "Bad Rest Response");
}

TEST(WfsResponseXmlGetters, TextsDefaultsAndRequired) {
    // The rules for a single field. Numbers ignore blanks around them, texts keep them. An element
    // that is there but empty satisfies a required text, while a blank number gives the default
    // even when required. Of two elements with one name the first counts, and booleans are read in
    // any case of letters.
    auto reader = parsedReply("<n> 42 </n><e></e><w>  </w><d>first</d><d>second</d><b>TRUE</b>");
    auto root = reader->getResponseNode();
    int32_t i = 0;
    ASSERT_TRUE(reader->getNodeInt(root, "n", i, 0, true)->ok());
    EXPECT_EQ(i, 42);
    StringPtr s;
    ASSERT_TRUE(reader->getNodeString(root, "n", s, nullptr, true)->ok());
    EXPECT_EQ(*s, " 42 ");
    ASSERT_TRUE(reader->getNodeString(root, "e", s, nullptr, true)->ok());
    EXPECT_EQ(*s, "");
    int64_t l = 0;
    // The element exists, so it passes as required, but it holds only blanks. The given default -7
    // is used and nothing is reported.
    ASSERT_TRUE(reader->getNodeLong(root, "w", l, -7, true)->ok());
    EXPECT_EQ(l, -7);
    // The variable still holds the empty text from the read above. An optional element that is
    // absent sets it to null, so a caller can tell absent from empty.
    ASSERT_TRUE(reader->getNodeString(root, "absent", s, nullptr, false)->ok());
    EXPECT_EQ(s, nullptr);
    ASSERT_TRUE(reader->getNodeString(root, "d", s, nullptr, true)->ok());
    EXPECT_EQ(*s, "first");
    bool b = false;
    ASSERT_TRUE(reader->getNodeBool(root, "b", b, false, true)->ok());
    EXPECT_TRUE(b);
    auto missing = reader->getNodeInt(root, "absent", i, 0, true);
    EXPECT_EQ(missing->getMessage(), "Not Found required value : absent");
    // A null node is reported before the name is looked up, with a message of its own and not as a
    // missing value.
    EXPECT_EQ(reader->getNodeInt(nullptr, "n", i, 0, true)->getMessage(), "Bad Rest Response");
}

// Numbers outside their field are refused, never cut down to fit.
TEST(WfsResponseXmlGetters, NumbersAreRefusedRatherThanCut) {
    // Each value lies just outside its field. Cut to the width, 70000 would read as 70000 - 65536
    // = 4464 in a short and 4294967296 as 0 in 32 bits, and -1 would wrap to the largest unsigned
    // number. The output keeps its earlier value 5 on a refusal.
    auto reader = parsedReply(
        "<big>2147483648</big><short>70000</short><u32>4294967296</u32><neg>-1</neg><junk>12abc</junk>"
        "<one>1</one><sp> true </sp><u64>18446744073709551615</u64>");
    auto root = reader->getResponseNode();
    int32_t i = 5;
    auto st = reader->getNodeInt(root, "big", i, 0, true);
    EXPECT_EQ(st->getMessage(), " Invalid int value2147483648");
    EXPECT_EQ(i, 5);
    int16_t s = 5;
    EXPECT_EQ(reader->getNodeShort(root, "short", s, 0, true)->getMessage(), " Invalid short value70000");
    uint32_t u = 5;
    EXPECT_FALSE(reader->getNodeUint32(root, "u32", u, 0, true)->ok());
    uint64_t u64 = 5;
    EXPECT_FALSE(reader->getNodeUint64(root, "neg", u64, 0, true)->ok());
    EXPECT_FALSE(reader->getNodeInt(root, "junk", i, 0, true)->ok());
    ASSERT_TRUE(reader->getNodeUint64(root, "u64", u64, 0, true)->ok());
    EXPECT_EQ(u64, 18446744073709551615ULL);
    bool b = false;
    // Booleans are stricter than numbers: only the word counts, so 1 is refused, and so are blanks
    // around true. The message repeats the text as it stood, blanks included.
    EXPECT_EQ(reader->getNodeBool(root, "one", b, false, true)->getMessage(), " Invalid bool value1");
    EXPECT_EQ(reader->getNodeBool(root, "sp", b, false, true)->getMessage(), " Invalid bool value true ");
}

// Long numbers are read several digits at a time: every length up to the longest that
// fits, and a byte that is no digit anywhere in them, read as one digit at a time reads them.
TEST(WfsResponseXmlGetters, NumbersOfEveryLengthWithAStrayByteAnywhere) {
    // Nineteen digits, the longest length that still fits: 1234567890987654321 is below the signed
    // 64-bit limit of 9223372036854775807.
    const std::string digits = "1234567890987654321";
    // Bytes a test on several digits at once could mistake for digits. The slash and the colon
    // stand right before 0 and right after 9, \x3F shares the upper half of its byte with the
    // digits, \x06 has the lower half of a 6, and \xB0 is 0 with the top bit set.
    const char strays[] = {'/', ':', 'a', '\x06', '\xB0', '\x3F', '-', '+'};
    std::string inner;
    struct Expect {
        std::string name;
        std::string text;
        bool ok;
        int64_t value;
    };
    std::vector<Expect> expects;
    for (size_t length = 1; length <= digits.size(); ++length) {
        const std::string text = digits.substr(0, length);
        int64_t value = 0;
        // Builds the expected number one digit at a time, the plain way that the faster reading
        // has to agree with.
        for (char c : text) value = value * 10 + (c - '0');
        expects.push_back({std::string("n").append(std::to_string(length)), text, true, value});
        for (size_t at = 0; at < length; ++at) {
            for (char stray : strays) {
                std::string bad = text;
                bad[at] = stray;
                // A sign in front is read as a sign.
                if (at == 0 && (stray == '+' || stray == '-') && length > 1) continue;
                // The running count goes into the element's name. Lookups return the first child
                // of a name, so two bad texts sharing one would hide the second.
                expects.push_back({std::string("b").append(std::to_string(expects.size())), bad, false, 0});
            }
        }
    }
    for (const auto& e : expects) inner += "<" + e.name + ">" + e.text + "</" + e.name + ">";
    auto reader = parsedReply(inner);
    for (const auto& e : expects) {
        // The start value -5 is neither the default 0 nor a number that any of the texts stands
        // for, so it shows that a refused read wrote nothing at all.
        int64_t value = -5;
        auto status = reader->getNodeLong(reader->getResponseNode(), e.name.c_str(), value, 0, true);
        if (e.ok) {
            ASSERT_TRUE(status->ok()) << e.text;
            EXPECT_EQ(value, e.value) << e.text;
        } else {
            EXPECT_EQ(status->getMessage(), " Invalid long value" + e.text);
            EXPECT_EQ(value, -5) << e.text;
        }
    }
}

// A number takes one sign at most, and a digit right after it; blanks around the number are
// allowed. Short texts are read by the digit-at-a-time path first and long ones straight by
// the general one: both refuse a second sign, in every width.
TEST(WfsResponseXmlGetters, OneSignAtMostAndADigitAfterIt) {
    // Twenty zeros make the text longer than any 64-bit number needs, yet its value is still 5.
    // Such a text must be read by its value and not refused for its length.
    const std::string zeros(20, '0');
    struct Case {
        std::string text;
        bool ok;        // read by the signed getters
        int64_t value;  // when ok
    } cases[] = {
        {"+5", true, 5},
        {"-5", true, -5},
        {" +5 ", true, 5},
        {"\t-5\n", true, -5},
        {"+" + zeros + "5", true, 5},
        {"-" + zeros + "5", true, -5},
        {"+-5", false, 0},
        {"-+5", false, 0},
        {"++5", false, 0},
        {"--5", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"+ 5", false, 0},
        {"- 5", false, 0},
        {" +-5 ", false, 0},
        {"+-" + zeros + "5", false, 0},
        {"-+" + zeros + "5", false, 0},
        {"++" + zeros + "5", false, 0},
        {"--" + zeros + "5", false, 0},
        {"+ " + zeros + "5", false, 0},
    };
    std::string inner;
    // The elements are named n0, n1 and so on after the row, which lets the second loop fetch each
    // text again by its index.
    for (size_t i = 0; i < std::size(cases); ++i) {
        inner += "<n" + std::to_string(i) + ">" + cases[i].text + "</n" + std::to_string(i) + ">";
    }
    auto reader = parsedReply(inner);
    auto root = reader->getResponseNode();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string name = std::string("n").append(std::to_string(i));
        // All start at 7, which is neither the default 0 nor the 5 or -5 of the table, so a value
        // written by a refused read would be seen.
        int64_t l = 7;
        int32_t n = 7;
        int16_t h = 7;
        uint32_t u = 7;
        uint64_t w = 7;
        const auto longRead = reader->getNodeLong(root, name.c_str(), l, 0, true);
        const auto intRead = reader->getNodeInt(root, name.c_str(), n, 0, true);
        const auto shortRead = reader->getNodeShort(root, name.c_str(), h, 0, true);
        const auto uint32Read = reader->getNodeUint32(root, name.c_str(), u, 0, true);
        const auto uint64Read = reader->getNodeUint64(root, name.c_str(), w, 0, true);
        // One text goes through five widths. An accepted row must give the same number in the
        // three signed ones, and in the unsigned ones only if it is positive.
        if (c.ok) {
            ASSERT_TRUE(longRead->ok() && intRead->ok() && shortRead->ok()) << "'" << c.text << "'";
            EXPECT_EQ(l, c.value) << c.text;
            EXPECT_EQ(n, c.value) << c.text;
            EXPECT_EQ(h, c.value) << c.text;
            // The unsigned fields read a plus sign and refuse a minus.
            EXPECT_EQ(uint32Read->ok(), c.value > 0) << c.text;
            EXPECT_EQ(uint64Read->ok(), c.value > 0) << c.text;
            if (c.value > 0) {
                EXPECT_EQ(u, static_cast<uint32_t>(c.value)) << c.text;
                EXPECT_EQ(w, static_cast<uint64_t>(c.value)) << c.text;
            }
            continue;
        }
        EXPECT_EQ(longRead->getCode(), WfsCode::Corruption) << "'" << c.text << "'";
        // Each width names itself in its message and repeats the whole text, blanks and signs
        // included. A change to the wording of one getter shows up here for that getter alone.
        EXPECT_EQ(longRead->getMessage(), " Invalid long value" + c.text);
        EXPECT_EQ(intRead->getMessage(), " Invalid int value" + c.text);
        EXPECT_EQ(shortRead->getMessage(), " Invalid short value" + c.text);
        EXPECT_EQ(uint32Read->getMessage(), " Invalid uint32 value" + c.text);
        EXPECT_EQ(uint64Read->getMessage(), " Invalid uint64 value" + c.text);
        EXPECT_EQ(l, 7) << c.text;
        EXPECT_EQ(n, 7) << c.text;
        EXPECT_EQ(h, 7) << c.text;
        EXPECT_EQ(u, 7u) << c.text;
        EXPECT_EQ(w, 7u) << c.text;
    }
}

// The record readers refuse a number with two signs as the getters do: a file status's
// length, read from the tree and from a listing read while parsing, and a located block's
// offset and a located-blocks reply's file length, read while parsing and from the tree.
TEST(WfsResponseXmlGetters, RecordsRefuseANumberWithTwoSigns) {
    for (const std::string text : {"+-42", "-+42", "--42", "++42", "+"}) {
        std::string fields = kStatusXml;
        // The 19 is the length of the searched element: 8 for the opening tag, 2 for the digits
        // and 9 for the closing tag. Only the number is exchanged, so the rest of the entry stays
        // complete and the length is the one field that can fail.
        fields.replace(fields.find("<length>10</length>"), 19, "<length>" + text + "</length>");
        auto reader = parsedReply("<status>" + fields + "</status>");
        auto status = std::make_shared<WfsFileStatus>();
        EXPECT_EQ(reader->getFileStatus(reader->getResponseNode(), status)->getMessage(), " Invalid long value" + text);

        auto listing = parsedReply("<fileStatuses><status>" + fields + "</status></fileStatuses>");
        // The first round gets what was read during the parse, the second is read from the tree. A
        // stricter or looser number reader in one of the two would show as a difference between
        // the rounds.
        for (int reading = 0; reading < 2; ++reading) {
            auto list = std::make_shared<WfsResponseXml::FileStatusList>();
            EXPECT_EQ(listing->getFileStatuses(nullptr, list)->getMessage(), " Invalid long value" + text)
                << "reading " << reading;
            EXPECT_TRUE(list->empty());
        }

        // Ends inside the open offset element, so that the replies below can put either the bad
        // number or a plain 0 there.
        const std::string block =
            "<block><extendedBlock><poolId>p</poolId><blockId>1</blockId><generationStamp>2</generationStamp>"
            "<numBytes>10</numBytes><backendType>1</backendType></extendedBlock><offset>";
        // The first reply has the bad number in a block's offset, the second in the file length
        // outside the blocks. Both have to end in the same message and with no record handed out.
        const std::string replies[] = {
            "<fileLength>20</fileLength><underConstruction>false</underConstruction><isLastBlockComplete>true</"
            "isLastBlockComplete><blocks>" +
                block + text + "</offset><corrupt>false</corrupt></block></blocks>",
            "<fileLength>" + text +
                "</fileLength><underConstruction>false</underConstruction><isLastBlockComplete>true</"
                "isLastBlockComplete><blocks>" +
                block + "0</offset><corrupt>false</corrupt></block></blocks>",
        };
        for (const auto& reply : replies) {
            auto blocks = parsedReply(reply);
            for (int reading = 0; reading < 2; ++reading) {
                std::shared_ptr<WfsLocatedBlocksInfo> info;
                EXPECT_EQ(blocks->getLocatedBlocks(blocks->getResponseNode(), info)->getMessage(),
                          " Invalid long value" + text)
                    << reply << " reading " << reading;
                EXPECT_EQ(info, nullptr);
            }
        }
    }
    // One sign is read, by the same readers.
    std::string fields = kStatusXml;
    fields.replace(fields.find("<length>10</length>"), 19, "<length>+42</length>");
    auto reader = parsedReply("<status>" + fields + "</status>");
    auto status = std::make_shared<WfsFileStatus>();
    ASSERT_TRUE(reader->getFileStatus(reader->getResponseNode(), status)->ok());
    EXPECT_EQ(status->getLen(), 42);
    // The mirror of the refusals: one plus sign before the file length and one minus sign before a
    // zero offset are both read.
    auto blocks = parsedReply(
        "<fileLength>+20</fileLength><underConstruction>false</underConstruction><isLastBlockComplete>true"
        "</isLastBlockComplete><blocks><block><extendedBlock>"
        "<poolId>p</poolId><blockId>1</blockId><generationStamp>2</generationStamp><numBytes>10</numBytes>"
        "<backendType>1</backendType></extendedBlock><offset>-0</offset><corrupt>false</corrupt></block></blocks>");
    std::shared_ptr<WfsLocatedBlocksInfo> info;
    ASSERT_TRUE(blocks->getLocatedBlocks(blocks->getResponseNode(), info)->ok());
    EXPECT_EQ(info->getFileLength(), 20);
    EXPECT_EQ(info->get(0)->getStartOffset(), 0);
}

TEST(WfsResponseXmlFileStatus, ReadsEveryField) {
    // The permission 1005 is 512 + 7 * 64 + 5 * 8 + 5, so it gives the sticky bit, 7 for the user
    // and 5 for the group. The ACL bit comes from the hasAcl element, as the number does not
    // contain it.
    auto reader = parsedReply(std::string("<status>") + kStatusXml +
                              "<extended><storagePolicyInfo><restoreDays>7</restoreDays></storagePolicyInfo>"
                              "</extended></status>");
    auto status = std::make_shared<WfsFileStatus>();
    ASSERT_TRUE(reader->getFileStatus(reader->getResponseNode(), status)->ok());
    EXPECT_EQ(status->getFileId(), 16386u);
    EXPECT_EQ(*status->getPath(), "/a b");
    EXPECT_EQ(status->getPermission()->getUserAction(), 7);
    EXPECT_EQ(status->getPermission()->getGroupAction(), 5);
    EXPECT_TRUE(status->getPermission()->getStickyBit());
    EXPECT_TRUE(status->getPermission()->getAclBit());
    EXPECT_EQ(*status->getOwner(), "u");
    EXPECT_EQ(*status->getGroup(), "g");
    EXPECT_EQ(status->getStoragePolicy(), 7);
    EXPECT_EQ(status->getChildrenNum(), 3);
    EXPECT_EQ(status->getReplication(), 3);
    // The reply names no backend location, so this text is filled in by the reader. In the same
    // way the convert time, absent from the extended part, reads as -1 below.
    EXPECT_EQ(*status->getBackendLocation(), ".tqrdata");
    ASSERT_NE(status->getExtendedInfo(), nullptr);
    EXPECT_EQ(status->getExtendedInfo()->storageConvertTime, -1);
    EXPECT_EQ(status->getExtendedInfo()->storagePolicyInfo->getRestoreDays(), 7);
}

TEST(WfsResponseXmlFileStatus, Failures) {
    // The first row lacks several required fields and the message names fileId, so the order in
    // which fields are read decides what is reported. The second fails on the path before the
    // fields missing after it are looked at.
    struct Case {
        std::string xml;
        WfsCode code;
        std::string message;
    } cases[] = {
        {"<status><length>1</length></status>", WfsCode::Corruption, "Not Found required value : fileId"},
        {"<status><fileId>1</fileId><length>1</length><path>%2</path></status>", WfsCode::InvalidArgument,
         "Failed to decode path: %2"},
        {std::string("<status>") + kStatusXml + "<childNum>4294967297</childNum></status>", WfsCode::Ok, ""},
        {"<nostatus/>", WfsCode::Corruption, "Missing status"},
    };
    // The first childNum wins, so the third case reads 3 and succeeds.
    for (const auto& c : cases) {
        auto reader = parsedReply(c.xml);
        auto status = std::make_shared<WfsFileStatus>();
        auto st = reader->getFileStatus(reader->getResponseNode(), status);
        EXPECT_EQ(st->getCode(), c.code) << c.xml;
        if (c.code != WfsCode::Ok) {
            EXPECT_EQ(st->getMessage(), c.message);
        }
    }
    // 65539 is 65536 + 3. Cut to 16 bits it would pass as a replication of 3, so the refusal is
    // the only sign of a wrong reply.
    auto reader = parsedReply(
        "<status><fileId>1</fileId><length>1</length><path>p</path><permission>493</permission><owner>o</owner>"
        "<ownerGroup>g</ownerGroup><mtime>1</mtime><atime>1</atime><storagePolicy>0</storagePolicy>"
        "<replication>65539</replication></status>");
    auto status = std::make_shared<WfsFileStatus>();
    EXPECT_EQ(reader->getFileStatus(reader->getResponseNode(), status)->getMessage(), " Invalid short value65539");
}

// The second entry ends after its permission, so owner is the first field found missing. The entry
// read before it stays in the list, and a caller has to look at the returned status, since a
// filled list does not mean a complete one.
TEST(WfsResponseXmlFileStatus, ListingKeepsEntriesBeforeAFailure) {
    auto reader = parsedReply(std::string("<fileStatuses><status>") + kStatusXml + "</status><status>" +
                              "<fileId>2</fileId><length>1</length><path>x</path><permission>1</permission>" +
                              "</status></fileStatuses>");
    auto list = std::make_shared<WfsResponseXml::FileStatusList>();
    auto st = reader->getFileStatuses(nullptr, list);
    EXPECT_EQ(st->getMessage(), "Not Found required value : owner");
    EXPECT_EQ(list->size(), 1u);

    auto empty = parsedReply("<other/>");
    EXPECT_EQ(empty->getFileStatuses(nullptr, list)->getMessage(), "Missing fileStatues");
}

TEST(WfsResponseXmlBlocks, LocatedBlocksWithTokensAndDeltas) {
    // The two blocks differ on purpose. The first has a token and no backend location, the second
    // has a location, backend type 0 and no token. A delta with one block of its own follows them.
    auto reader = parsedReply(
        "<fileLength>20</fileLength><underConstruction>false</underConstruction>"
        "<isLastBlockComplete>true</isLastBlockComplete><fileId>9</fileId>"
        "<blocks><block><extendedBlock><poolId>p</poolId><blockId>1</blockId><generationStamp>2</generationStamp>"
        "<numBytes>10</numBytes><backendType>1</backendType></extendedBlock>"
        "<blockToken><identifier>i</identifier><password>pw</password><kind>k</kind><service>s</service>"
        "</blockToken><offset>0</offset><corrupt>false</corrupt></block>"
        "<block><extendedBlock><poolId>p</poolId><blockId>3</blockId><generationStamp>2</generationStamp>"
        "<numBytes>10</numBytes><backendType>0</backendType><backendLocation>x</backendLocation></extendedBlock>"
        "<offset>10</offset><corrupt>true</corrupt></block></blocks>"
        "<deltaBlocks><deltaBlock><generationStamp>4</generationStamp><deltaOpType>0</deltaOpType><blocks><block>"
        "<fileOffset>1</fileOffset><numBytes>2</numBytes><backendType>1</backendType><dataType>5</dataType>"
        "<backendLocation>loc</backendLocation><objImportBlock/></block></blocks></deltaBlock></deltaBlocks>");
    std::shared_ptr<WfsLocatedBlocksInfo> info;
    auto st = reader->getLocatedBlocks(reader->getResponseNode(), info);
    ASSERT_TRUE(st->ok()) << st->toString();
    EXPECT_EQ(info->getFileLength(), 20);
    EXPECT_EQ(info->getFileId(), 9);
    ASSERT_EQ(info->locatedBlockCount(), 2);
    // No location was given for the first block, so the reader's own text stands in, as it does
    // for a file status.
    EXPECT_EQ(*info->get(0)->getBackendLocation(), ".tqrdata");
    EXPECT_EQ(*info->get(0)->getToken()->getPassword(), "pw");
    EXPECT_EQ(info->get(1)->getBackendType(), 0);
    EXPECT_TRUE(info->get(1)->isCorrupt());
    ASSERT_EQ(info->getDeltaBlocks()->size(), 1u);
    auto delta = info->getDeltaBlocks()->at(0);
    EXPECT_EQ(delta->getDeltaGeneration(), 4);
    auto block = delta->get(0);
    EXPECT_EQ(static_cast<int>(block->getDataType()), 5);
    EXPECT_EQ(*block->getBackendLocation(), "loc");
    // The element is empty in the reply, and its presence alone is enough for an object to be
    // created.
    ASSERT_NE(block->getObjImportBlock(), nullptr);
}

// Reads three entries, lets the reader go and only then looks at them. The parsed names and values
// point into the reply's body, so a record that kept such a pointer instead of its own text would
// be left with freed memory.
TEST(WfsResponseXmlFileStatus, ListingRecordsOutliveTheReaderAndAreDistinct) {
    std::string page = "<fileStatuses>";
    for (int i = 0; i < 3; ++i) {
        page += "<status><fileId>" + std::to_string(i) + "</fileId><length>1</length><path>n" + std::to_string(i) +
                "%2Bx</path><permission>420</permission><owner>o</owner><ownerGroup>g</ownerGroup><mtime>1</mtime>"
                "<atime>1</atime><storagePolicy>0</storagePolicy><backendLocation>" +
                (i == 1 ? "other" : ".tqrdata") + "</backendLocation></status>";
    }
    auto reader = parsedReply(page + "</fileStatuses>");
    auto list = std::make_shared<WfsResponseXml::FileStatusList>();
    ASSERT_TRUE(reader->getFileStatuses(nullptr, list)->ok());
    reader.reset();
    ASSERT_EQ(list->size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(*list->at(i)->getPath(), std::string("n").append(std::to_string(i)) + "+x");
        EXPECT_EQ(list->at(i)->getFileId(), static_cast<uint64_t>(i));
        EXPECT_EQ(*list->at(i)->getBackendLocation(), i == 1 ? "other" : ".tqrdata");
    }
    // Each record has its own permission object.
    list->at(0)->getPermission()->fromShort(0777);
    EXPECT_EQ(list->at(1)->getPermission()->toShort(), 0644);
}

namespace {

// A listing page of `count` entries; entry `odd` (if any) carries `oddFields` after its own.
std::string listingPage(int count, int odd = -1, const std::string& oddFields = "") {
    std::string page = "<fileStatuses>";
    for (int i = 0; i < count; ++i) {
        page += "<status><fileId>" + std::to_string(100 + i) + "</fileId><length>" + std::to_string(i * 7) +
                "</length><path>d%2Ff" + std::to_string(i) + "</path><permission>" + std::to_string(420 + i % 3) +
                "</permission><hasAcl>" + (i % 2 ? "true" : "false") + "</hasAcl><owner>" + (i % 5 ? "o" : "p") +
                "</owner><ownerGroup>g</ownerGroup><mtime>" + std::to_string(i + 1) +
                "</mtime><atime>2</atime><isDir>" + (i % 4 ? "false" : "true") +
                "</isDir><storagePolicy>3</storagePolicy><childNum>" + std::to_string(i % 9) +
                "</childNum><blockSize>64</blockSize><deltaGeneration>1</deltaGeneration><replication>2</replication>" +
                (i % 3 == 0 ? "<symlink>t" + std::to_string(i) + "</symlink>" : "") +
                (i % 7 == 0 ? "<backendLocation>loc" + std::to_string(i) + "</backendLocation>" : "") +
                (i == odd ? oddFields : "") + "</status>";
    }
    return page + "</fileStatuses>";
}

// Every field of a status record, as text, to compare two reads of one page.
std::string describe(const WfsFileStatus& s) {
    auto text = [](const std::shared_ptr<std::string>& p) { return p ? *p : std::string("<null>"); };
    std::string out =
        std::to_string(s.getFileId()) + "|" + std::to_string(s.getLen()) + "|" + text(s.getPath()) + "|" +
        std::to_string(s.getPermission()->toShort()) + "|" + std::to_string(s.getPermission()->getAclBit()) + "|" +
        text(s.getOwner()) + "|" + text(s.getGroup()) + "|" + std::to_string(s.getModificationTime()) + "|" +
        std::to_string(s.getAccessTime()) + "|" + text(s.getSymlinklink()) + "|" + std::to_string(s.isDir()) + "|" +
        std::to_string(s.getStoragePolicy()) + "|" + std::to_string(s.getChildrenNum()) + "|" +
        std::to_string(s.getBlockSize()) + "|" + std::to_string(s.getDeltaGeneration()) + "|" +
        text(s.getBackendLocation()) + "|" + std::to_string(s.getReplication());
    if (auto ext = s.getExtendedInfo()) {
        out += "|ext " + std::to_string(ext->storageConvertTime);
        if (ext->storagePolicyInfo) out += " " + std::to_string(ext->storagePolicyInfo->getRestoreDays());
    }
    return out;
}

}  // namespace

// A listing page is read while it is parsed; what the first reading hands out must be what a
// reading of the tree gives (a second reading of the same reply reads the tree), entry by
// entry, over pages longer than one block of records, and with an entry the early reading
// leaves to the tree (extended information) or that fails.
TEST(WfsResponseXmlFileStatus, ListingReadWhileParsingMatchesTheTree) {
    // In the fourth row entry 3 is closed and a further one with only an id is opened. Entries 0
    // to 3 are read, four in all, and the extra one fails on its length. In the last row entries 0
    // to 2 are read, and the extra one gets as far as its path, whose escape cannot be decoded.
    struct Case {
        std::string page;
        std::string failure;  // of both readings, empty when they succeed
        size_t entries;       // read before the failure, or all
    } cases[] = {
        {listingPage(600), "", 600},
        {listingPage(3, 1,
                     "<extended><storageConvertTime>9</storageConvertTime><storagePolicyInfo><restoreDays>4"
                     "</restoreDays></storagePolicyInfo></extended>"),
         "", 3},
        {listingPage(300, 280, "<mtime>x</mtime>"), "", 300},  // the first mtime counts
        {listingPage(5, 3, "</status><status><fileId>7</fileId>"), "Not Found required value : length", 4},
        {listingPage(4, 2, "</status><status><fileId>1</fileId><length>-1</length><path>%zz</path>"),
         "Failed to decode path: %zz", 3},
    };
    for (const auto& c : cases) {
        auto reader = parsedReply(c.page);
        auto early = std::make_shared<WfsResponseXml::FileStatusList>();
        // The order of the two calls matters: the first one takes the records made during the
        // parse, and only the second has to go back to the tree.
        auto st = reader->getFileStatuses(nullptr, early);
        EXPECT_EQ(st->getMessage(), c.failure);
        auto late = std::make_shared<WfsResponseXml::FileStatusList>();
        EXPECT_EQ(reader->getFileStatuses(nullptr, late)->getMessage(), c.failure);
        ASSERT_EQ(early->size(), c.entries);
        ASSERT_EQ(late->size(), c.entries);
        for (size_t i = 0; i < c.entries; ++i) {
            EXPECT_EQ(describe(*early->at(i)), describe(*late->at(i))) << i;
            // The two readings must give equal contents in separate objects. Otherwise a caller
            // that changes a record from one reading would change the other as well.
            EXPECT_NE(early->at(i), late->at(i));
            EXPECT_NE(early->at(i)->getPath(), late->at(i)->getPath());
        }
    }
    // Spot checks against the page's own text, so that both readings are not merely alike.
    auto reader = parsedReply(listingPage(600));
    auto list = std::make_shared<WfsResponseXml::FileStatusList>();
    ASSERT_TRUE(reader->getFileStatuses(nullptr, list)->ok());
    EXPECT_EQ(describe(*list->at(0)), "100|0|d/f0|420|0|p|g|1|2|t0|1|3|0|64|1|loc0|2");
    // Worked out for entry 599: the id is 100 + 599, the length 599 * 7 = 4193, the permission 420
    // + 599 % 3 = 422, and the child count 599 % 9 = 5. As 599 divides by neither 3 nor 7, there
    // is no symlink, and the location is the one filled in by the reader.
    EXPECT_EQ(describe(*list->at(599)), "699|4193|d/f599|422|1|o|g|600|2|<null>|0|3|5|64|1|.tqrdata|2");
}

// Records of a page share their allocations; once the last record (and any part of one)
// is let go, all of it must be freed, whichever way it was read.
TEST(WfsResponseXmlFileStatus, ListingRecordsAreFreedWhenReleased) {
    for (int readings = 1; readings <= 2; ++readings) {
        std::weak_ptr<WfsFileStatus> record;
        std::weak_ptr<std::string> path;
        {
            auto reader = parsedReply(listingPage(300));
            auto list = std::make_shared<WfsResponseXml::FileStatusList>();
            for (int i = 0; i < readings; ++i) {
                list->clear();
                ASSERT_TRUE(reader->getFileStatuses(nullptr, list)->ok());
            }
            // Weak pointers do not keep anything alive. They expire only if no strong pointer is
            // left once the reader and the list are gone, which a record holding on to itself
            // through shared memory would prevent.
            record = list->at(299);
            path = list->at(299)->getPath();
        }
        EXPECT_TRUE(record.expired()) << readings;
        EXPECT_TRUE(path.expired()) << readings;
    }
}

// The store layer's record holds a type number instead of a directory flag: 1 for a directory, 3
// when a symlink is given, and 2 when the entry has neither.
TEST(WfsResponseXmlFileStatus, StoreLayerRecordOfTheMigrationInfo) {
    struct Case {
        std::string extra;
        int32_t type;
    } cases[] = {{"<isDir>true</isDir>", 1}, {"<symlink>/t</symlink>", 3}, {"", 2}};
    for (const auto& c : cases) {
        auto reader = parsedReply(
            std::string("<status>") +
            "<fileId>77</fileId><length>10</length><path>%2Fa%2Db</path><permission>1005</permission>"
            "<hasAcl>true</hasAcl><owner>u</owner><ownerGroup>g</ownerGroup><mtime>5</mtime><atime>6</atime>"
            "<storagePolicy>67</storagePolicy><childNum>3</childNum><replication>3</replication>" +
            c.extra + "</status>");
        auto record = std::make_shared<WdoFileStatus>();
        ASSERT_TRUE(reader->getFileStatus(reader->getResponseNode(), record)->ok()) << c.extra;
        EXPECT_EQ(record->type, c.type) << c.extra;
        // The id is a number in the reply and a text in this record.
        EXPECT_EQ(*record->fileId, "77");
        EXPECT_EQ(*record->path->text, "/a-b");
        // Searching backwards from position 0 can only match at the very start, so this tests a
        // prefix and leaves the rest of the line free to change.
        EXPECT_EQ(record->toString().rfind("[ InodeInfo /a-b id 77 size 10 ", 0), 0u) << record->toString();
        EXPECT_EQ(record->permission->toShort(), 01755);
        EXPECT_TRUE(record->permission->getAclBit());
        EXPECT_EQ(record->storagePolicy, 67);
        EXPECT_EQ(record->fsState, 0);
        EXPECT_EQ(record->childrenNum, 3);
        EXPECT_EQ(record->replication, 3);
        EXPECT_EQ(record->symlink != nullptr, c.type == 3);
    }
    // Complete but for the storage policy. The field is required in this record, so a reply
    // without it is refused rather than read with a default.
    auto reader = parsedReply(
        "<status><fileId>1</fileId><length>1</length><path>p</path><permission>1</permission>"
        "<owner>o</owner><ownerGroup>g</ownerGroup><mtime>1</mtime><atime>1</atime></status>");
    auto record = std::make_shared<WdoFileStatus>();
    EXPECT_EQ(reader->getFileStatus(reader->getResponseNode(), record)->getMessage(),
              "Not Found required value : storagePolicy");
    // The path names the record: a reply without it is refused, not read as a pathless record.
    auto pathless = parsedReply(
        "<status><fileId>1</fileId><length>1</length><permission>1</permission><owner>o</owner>"
        "<ownerGroup>g</ownerGroup><mtime>1</mtime><atime>1</atime><storagePolicy>67</storagePolicy></status>");
    EXPECT_EQ(pathless->getFileStatus(pathless->getResponseNode(), record)->getMessage(),
              "Not Found required value : path");
    auto none = parsedReply("<other/>");
    EXPECT_EQ(none->getFileStatus(none->getResponseNode(), record)->getMessage(), "Missing status");
}

// A mode and a file id have no default that could stand for them: an empty or negative text
// would read as mode 01777 (every right and the sticky bit) or as an id wrapped to 2^64 - 1,
// and the migration-info fixers write the record back. Every reader of a status refuses.
TEST(WfsResponseXmlFileStatus, EmptyOrNegativeModeAndFileIdAreRefused) {
    // The rows cover both ends of what is accepted: 0, and for the id the largest signed 64-bit
    // number. 32768 is one more than a short holds, so it fails as a short, while -1 fits a short
    // and is refused by the permission's own rule. That is why the messages name different things.
    const struct {
        std::string fileId;
        std::string permission;
        std::string failure;  // empty: read, with the mode given
        int16_t mode;
    } cases[] = {
        {"<fileId>7</fileId>", "<permission>420</permission>", "", 0644},
        {"<fileId>0</fileId>", "<permission>0</permission>", "", 0},
        {"<fileId>9223372036854775807</fileId>", "<permission> 1005 </permission>", "", 01755},
        {"<fileId>7</fileId>", "<permission></permission>", " Invalid permission value (empty)", 0},
        {"<fileId>7</fileId>", "<permission/>", " Invalid permission value (empty)", 0},
        {"<fileId>7</fileId>", "<permission>  </permission>", " Invalid permission value (empty)", 0},
        {"<fileId>7</fileId>", "<permission>-1</permission>", " Invalid permission value-1", 0},
        {"<fileId>7</fileId>", "<permission>32768</permission>", " Invalid short value32768", 0},
        {"<fileId>7</fileId>", "<permission>-0x1</permission>", " Invalid short value-0x1", 0},
        {"<fileId>-1</fileId>", "<permission>420</permission>", " Invalid fileId value-1", 0},
        {"<fileId></fileId>", "<permission>420</permission>", " Invalid fileId value (empty)", 0},
        {"<fileId>-9223372036854775808</fileId>", "<permission>420</permission>",
         " Invalid fileId value-9223372036854775808", 0},
    };
    for (const auto& c : cases) {
        const std::string entry = "<status>" + c.fileId + "<length>1</length><path>p</path>" + c.permission +
                                  "<owner>o</owner><ownerGroup>g</ownerGroup><mtime>1</mtime><atime>1</atime>"
                                  "<storagePolicy>0</storagePolicy></status>";
        const std::string where = c.fileId + c.permission;

        auto reader = parsedReply(entry);
        auto record = std::make_shared<WfsFileStatus>();
        auto st = reader->getFileStatus(reader->getResponseNode(), record);
        EXPECT_EQ(st->getMessage(), c.failure) << where;
        if (c.failure.empty()) {
            EXPECT_EQ(record->getPermission()->toShort(), c.mode) << where;
        } else {
            EXPECT_EQ(st->getCode(), WfsCode::Corruption) << where;
        }

        // The same node is read into the other record type, which must refuse with the same words.
        auto wdo = std::make_shared<WdoFileStatus>();
        auto wdoStatus = reader->getFileStatus(reader->getResponseNode(), wdo);
        EXPECT_EQ(wdoStatus->getMessage(), c.failure) << where;
        if (c.failure.empty()) {
            EXPECT_EQ(wdo->permission->toShort(), c.mode) << where;
        }

        // A listing page: read while parsing, then again from the tree.
        auto page = parsedReply("<fileStatuses>" + entry + "</fileStatuses>");
        // A single refused entry leaves the list empty in both rounds, while an accepted one gives
        // a list of one.
        for (int reading = 0; reading < 2; ++reading) {
            auto list = std::make_shared<WfsResponseXml::FileStatusList>();
            EXPECT_EQ(page->getFileStatuses(nullptr, list)->getMessage(), c.failure) << where << reading;
            EXPECT_EQ(list->size(), c.failure.empty() ? 1u : 0u) << where << reading;
        }
    }
}

// A listed name that decodes to a zero byte would be cut there wherever it is used as a C
// string, so that a fixer acts on another file: such a name is refused, by every reader.
TEST(WfsResponseXmlFileStatus, NamesThatDecodeToAZeroByteAreRefused) {
    // The zero byte gets in by two routes: as a percent escape, decoded after the parse, and as a
    // character reference, which the parser itself turns into a byte. The first row shows the
    // ordinary decoding: %2B gives a plus, a bare plus gives a blank, and %25 gives a percent
    // sign.
    const struct {
        std::string path;
        std::string decoded;  // empty: refused
    } cases[] = {
        {"a%2Bb+c%25", "a+b c%"}, {"%2Fd%2Fa%00b", ""}, {"%00", ""}, {"a&#0;b", ""}, {"a&#x0;b", ""},
    };
    for (const auto& c : cases) {
        const std::string entry = "<status><fileId>1</fileId><length>1</length><path>" + c.path +
                                  "</path><permission>420</permission><owner>o</owner><ownerGroup>g</ownerGroup>"
                                  "<mtime>1</mtime><atime>1</atime><storagePolicy>0</storagePolicy></status>";
        // Only the front of the message is compared, since the name that follows it differs by
        // row. For the readable row this front is empty and fits any message, so the decoded names
        // and the size of the list speak for it.
        const std::string failure = c.decoded.empty() ? "Failed to decode path: " : "";
        // One reply holds the name three times, in a status, in a listing and in a field of its
        // own, so each reader meets the same bytes.
        auto reader = parsedReply(entry + "<fileStatuses>" + entry + "</fileStatuses><p>" + c.path + "</p>");

        StringPtr path;
        auto st = reader->getPath(reader->getResponseNode(), "p", path, nullptr, true);
        EXPECT_EQ(st->getMessage().substr(0, failure.size()), failure) << c.path;
        if (c.decoded.empty()) {
            EXPECT_EQ(st->getCode(), WfsCode::InvalidArgument) << c.path;
        } else {
            EXPECT_EQ(*path, c.decoded) << c.path;
        }

        auto record = std::make_shared<WfsFileStatus>();
        st = reader->getFileStatus(reader->getResponseNode(), record);
        EXPECT_EQ(st->getMessage().substr(0, failure.size()), failure) << c.path;
        if (!c.decoded.empty()) {
            EXPECT_EQ(*record->getPath(), c.decoded) << c.path;
        }

        auto wdo = std::make_shared<WdoFileStatus>();
        st = reader->getFileStatus(reader->getResponseNode(), wdo);
        EXPECT_EQ(st->getMessage().substr(0, failure.size()), failure) << c.path;

        for (int reading = 0; reading < 2; ++reading) {
            auto list = std::make_shared<WfsResponseXml::FileStatusList>();
            st = reader->getFileStatuses(nullptr, list);
            EXPECT_EQ(st->getMessage().substr(0, failure.size()), failure) << c.path << reading;
            EXPECT_EQ(list->size(), c.decoded.empty() ? 0u : 1u) << c.path << reading;
        }
    }
}

// Type 7 stands in a located block, type 2 in a delta block. The second body closes its block list
// at once, so an empty list is passed over and the failure comes from the delta. In both cases no
// partly filled answer is handed out.
TEST(WfsResponseXmlBlocks, UnknownBackendTypeIsADecodingFailure) {
    const std::string head =
        "<fileLength>20</fileLength><underConstruction>false</underConstruction>"
        "<isLastBlockComplete>true</isLastBlockComplete><blocks>";
    const std::string located =
        "<block><extendedBlock><poolId>p</poolId><blockId>1</blockId>"
        "<generationStamp>2</generationStamp><numBytes>10</numBytes><backendType>7"
        "</backendType></extendedBlock><offset>0</offset><corrupt>false</corrupt></block>";
    const std::string delta =
        "</blocks><deltaBlocks><deltaBlock><generationStamp>4</generationStamp><deltaOpType>0</deltaOpType><blocks>"
        "<block><fileOffset>1</fileOffset><numBytes>2</numBytes><backendType>2</backendType><dataType>5</dataType>"
        "<backendLocation>loc</backendLocation></block></blocks></deltaBlock></deltaBlocks>";
    for (const auto& body : {head + located + "</blocks>", head + delta}) {
        auto reader = parsedReply(body);
        std::shared_ptr<WfsLocatedBlocksInfo> info;
        auto st = reader->getLocatedBlocks(reader->getResponseNode(), info);
        EXPECT_EQ(st->getCode(), WfsCode::Corruption) << body;
        EXPECT_NE(st->getMessage().find("The Block backendType is unsupport : "), std::string::npos);
        EXPECT_EQ(info, nullptr);
    }
}

TEST(WfsResponseXmlBlocks, AFailingBlockLeavesTheOutputUntouched) {
    // The first block has neither an extended block nor a token and is read all the same. The
    // second lacks its corrupt flag, and that discards the whole answer. A file listing differs
    // here, as it keeps the entries read before the failure.
    auto reader = parsedReply(
        "<fileLength>20</fileLength><underConstruction>false</underConstruction>"
        "<isLastBlockComplete>true</isLastBlockComplete>"
        "<blocks><block><offset>0</offset><corrupt>false</corrupt></block><block><offset>1</offset></block>"
        "</blocks>");
    std::shared_ptr<WfsLocatedBlocksInfo> info;
    EXPECT_EQ(reader->getLocatedBlocks(reader->getResponseNode(), info)->getMessage(),
              "Not Found required value : corrupt");
    EXPECT_EQ(info, nullptr);
    // A reply with no blocks element is an error, although an empty blocks element is accepted.
    auto noBlocks = parsedReply(
        "<fileLength>1</fileLength><underConstruction>true</underConstruction>"
        "<isLastBlockComplete>true</isLastBlockComplete>");
    EXPECT_EQ(noBlocks->getLocatedBlocks(noBlocks->getResponseNode(), info)->getMessage(), "Missing blocks");
}

TEST(WfsResponseXmlBlocks, BlockRecordsAreFreedWhenReleased) {
    std::string body =
        "<fileLength>20</fileLength><underConstruction>false</underConstruction>"
        "<isLastBlockComplete>true</isLastBlockComplete><blocks>";
    for (int i = 0; i < 3; ++i) {
        body += "<block><extendedBlock><poolId>p</poolId><blockId>" + std::to_string(i) +
                "</blockId><generationStamp>2</generationStamp><numBytes>10</numBytes><backendType>1</backendType>"
                "<backendLocation>elsewhere</backendLocation></extendedBlock><blockToken><identifier>i</identifier>"
                "<password>pw</password><kind>k</kind><service>s</service></blockToken><offset>0</offset>"
                "<corrupt>false</corrupt></block>";
    }
    std::weak_ptr<WfsLocatedBlock> block;
    std::weak_ptr<std::string> password;
    std::weak_ptr<std::string> location;
    {
        // The reader and the answer live only in this scope. The three weak pointers watch the
        // last block, a text of its token and its location, so memory kept by any of them alone
        // would be noticed after it.
        auto reader = parsedReply(body + "</blocks>");
        std::shared_ptr<WfsLocatedBlocksInfo> info;
        ASSERT_TRUE(reader->getLocatedBlocks(reader->getResponseNode(), info)->ok());
        ASSERT_EQ(info->locatedBlockCount(), 3);
        block = info->get(2);
        password = info->get(2)->getToken()->getPassword();
        location = info->get(2)->getBackendLocation();
        EXPECT_EQ(*password.lock(), "pw");
        EXPECT_EQ(*location.lock(), "elsewhere");
        EXPECT_EQ(info->get(2)->getBlockId(), 2);
    }
    EXPECT_TRUE(block.expired());
    EXPECT_TRUE(password.expired());
    EXPECT_TRUE(location.expired());
}

namespace {

// The token's four texts are added only if there is a token, so a block without one gives a
// shorter line and not a line with null words. Of the two location lists only the sizes are
// printed.
std::string describe(const WfsLocatedBlock& b) {
    auto text = [](const std::shared_ptr<std::string>& p) { return p ? *p : std::string("<null>"); };
    std::string out = text(b.getPoolId()) + "|" + std::to_string(b.getBlockId()) + "|" +
                      std::to_string(b.getGenerationStamp()) + "|" + std::to_string(b.getNumBytes()) + "|" +
                      std::to_string(b.getBackendType()) + "|" + text(b.getBackendLocation()) + "|" +
                      std::to_string(b.getStartOffset()) + "|" + std::to_string(b.isCorrupt()) + "|" +
                      std::to_string(b.getLocationsWithStorages()->size()) + "|" +
                      std::to_string(b.getCachedLocations()->size());
    if (auto token = b.getToken()) {
        out += "|" + text(token->getIdentifier()) + "|" + text(token->getPassword()) + "|" + text(token->getKind()) +
               "|" + text(token->getService());
    }
    return out;
}

}  // namespace

// Blocks are read while the answer is parsed; the first reading must hand out what a reading
// of the tree (the second one) gives, block by block, on lists longer than one block of
// records, with blocks without token or extended block, and when a block fails.
TEST(WfsResponseXmlBlocks, BlocksReadWhileParsingMatchTheTree) {
    // Leaves parts out at different steps: no extended block when i % 5 is 1, no token when i % 7
    // is 2, and a location only for each sixth block. The odd block takes the place of a regular
    // one, so count stays the number of blocks. The lastBlock in front has the same children as a
    // block but must not be counted among them.
    auto answer = [](int count, int odd, const std::string& oddBlock) {
        std::string body =
            "<fileLength>20</fileLength><underConstruction>false</underConstruction>"
            "<isLastBlockComplete>true</isLastBlockComplete><lastBlock><offset>9</offset><corrupt>true</corrupt>"
            "</lastBlock><blocks>";
        for (int i = 0; i < count; ++i) {
            if (i == odd) {
                body += oddBlock;
                continue;
            }
            body += "<block>";
            if (i % 5 != 1) {
                body += "<extendedBlock><poolId>pool" + std::to_string(i / 100) + "</poolId><blockId>" +
                        std::to_string(1000 + i) + "</blockId><generationStamp>" + std::to_string(i % 3) +
                        "</generationStamp><numBytes>" + std::to_string(i * 11) + "</numBytes><backendType>" +
                        (i % 4 ? "1" : "0") + "</backendType>" +
                        (i % 6 == 0 ? "<backendLocation>at" + std::to_string(i) + "</backendLocation>" : "") +
                        "</extendedBlock>";
            }
            if (i % 7 != 2) {
                body += "<blockToken><identifier>id" + std::to_string(i) + "</identifier><password>pw" +
                        std::to_string(i) + "</password><kind>K</kind><service>" + (i % 2 ? "s" : "t") +
                        "</service></blockToken>";
            }
            body += "<offset>" + std::to_string(i * 10) + "</offset><corrupt>" + (i % 9 ? "false" : "true") +
                    "</corrupt></block>";
        }
        return body + "</blocks>";
    };
    struct Case {
        std::string body;
        std::string failure;
    } cases[] = {
        {answer(600, -1, ""), ""},
        {answer(300, 290, "<block><offset>1</offset></block>"), "Not Found required value : corrupt"},
        {answer(5, 3,
                "<block><extendedBlock><poolId>p</poolId><blockId>1</blockId><generationStamp>2</generationStamp>"
                "<numBytes>10</numBytes><backendType>3</backendType></extendedBlock><offset>0</offset>"
                "<corrupt>false</corrupt></block>"),
         "The Block backendType is unsupport : 3"},
    };
    for (const auto& c : cases) {
        auto reader = parsedReply(c.body);
        std::shared_ptr<WfsLocatedBlocksInfo> early;
        std::shared_ptr<WfsLocatedBlocksInfo> late;
        EXPECT_EQ(reader->getLocatedBlocks(reader->getResponseNode(), early)->getMessage(), c.failure);
        EXPECT_EQ(reader->getLocatedBlocks(reader->getResponseNode(), late)->getMessage(), c.failure);
        // A refused answer ends the row here, because there are no blocks to compare. Only the
        // first row goes further, which is why the count of 600 is written out below.
        if (!c.failure.empty()) {
            EXPECT_EQ(early, nullptr);
            continue;
        }
        ASSERT_EQ(early->locatedBlockCount(), 600);
        ASSERT_EQ(late->locatedBlockCount(), 600);
        for (int i = 0; i < 600; ++i) {
            EXPECT_EQ(describe(*early->get(i)), describe(*late->get(i))) << i;
            EXPECT_NE(early->get(i), late->get(i));
        }
        // Block 0 is given the location at0 together with backend type 0 and still reads as
        // .tqrdata, while block 18, of type 1, keeps at18. The given location is therefore not
        // used for type 0.
        EXPECT_EQ(describe(*early->get(0)), "pool0|1000|0|0|0|.tqrdata|0|1|0|0|id0|pw0|K|t");
        // Worked out for block 599: the pool is 599 / 100 = 5, the stamp 599 % 3 = 2, the size 599
        // * 11 = 6589 and the offset 5990.
        EXPECT_EQ(describe(*early->get(599)), "pool5|1599|2|6589|1|.tqrdata|5990|0|0|0|id599|pw599|K|s");
        EXPECT_EQ(describe(*early->get(18)), "pool0|1018|0|198|1|at18|180|1|0|0|id18|pw18|K|t");
        // Block 6 falls on the step without an extended block. Its pool is null and its numbers
        // are 0, but the offset and the token are still read.
        EXPECT_EQ(describe(*early->get(6)), "<null>|0|0|0|0|.tqrdata|60|0|0|0|id6|pw6|K|t");
        EXPECT_EQ(early->getLastLocatedBlock()->getStartOffset(), 9);
    }
}

// The children of a block, of its extended block and of its token may come in any order, and
// other elements may stand between the blocks: the records are the same, read while parsing
// or from the tree.
TEST(WfsResponseXmlBlocks, BlockChildrenInEveryOrderGiveTheSameRecords) {
    // The children inside the extended block and the token are listed backwards. The location
    // comes before the backend type there, so the reader cannot count on knowing the type when it
    // meets the location.
    std::vector<std::string> parts = {
        "<corrupt>true</corrupt>",
        "<extendedBlock><backendLocation>far</backendLocation><backendType>1</backendType><numBytes>7</numBytes>"
        "<generationStamp>3</generationStamp><blockId>1001</blockId><poolId>p</poolId></extendedBlock>",
        "<offset>40</offset>",
        "<blockToken><service>s</service><kind>K</kind><password>pw</password><identifier>id</identifier>"
        "</blockToken>"};
    // next_permutation walks upwards from the order it is given and stops after the last one.
    // Sorting first makes it visit all 4 * 3 * 2 * 1 = 24 orders, which the count at the end
    // confirms.
    std::sort(parts.begin(), parts.end());
    int orders = 0;
    do {
        std::string block = "<block>";
        for (const auto& part : parts) block += part;
        block += "</block>";
        const std::string body =
            "<fileLength>20</fileLength><underConstruction>false</underConstruction>"
            "<isLastBlockComplete>true</isLastBlockComplete><blocks>" +
            block + "<note>x</note>" + block + "</blocks>";
        auto reader = parsedReply(body);
        std::shared_ptr<WfsLocatedBlocksInfo> early, late;
        ASSERT_TRUE(reader->getLocatedBlocks(reader->getResponseNode(), early)->ok()) << body;
        ASSERT_TRUE(reader->getLocatedBlocks(reader->getResponseNode(), late)->ok()) << body;
        ASSERT_EQ(early->locatedBlockCount(), 2) << body;
        ASSERT_EQ(late->locatedBlockCount(), 2) << body;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(describe(*early->get(i)), "p|1001|3|7|1|far|40|1|0|0|id|pw|K|s") << body;
            EXPECT_EQ(describe(*late->get(i)), describe(*early->get(i))) << body;
        }
        ++orders;
    } while (std::next_permutation(parts.begin(), parts.end()));
    EXPECT_EQ(orders, 24);
}

// A child counts by its whole name, not by a name of the same length or first letter, and
// the first child of each name is the one read: near names and repeats stand before the
// real children, read while parsing and from the tree.
TEST(WfsResponseXmlBlocks, ChildrenAreToldByTheirWholeNameAndTheFirstOfEachIsRead) {
    // Most of the near names have the length of the real one and differ in the last letter, such
    // as blockIx beside blockId. Some hold texts that no number or flag could be read from, so
    // taking one by mistake would fail. The repeated offset must give 40 and not 50, and the
    // repeated corrupt flag must give false.
    const std::string block =
        "<block><offsetx>5</offsetx><corrupz>maybe</corrupz><offset>40</offset><offset>50</offset>"
        "<extendedBlockX/><extendedBlock><poolIx>q</poolIx><poolId>p</poolId><blockIx>9</blockIx>"
        "<blockId>1001</blockId><generationStamx>x</generationStamx><backendLocatiox>near</backendLocatiox>"
        "<generationStamp>3</generationStamp><generationStamp>4</generationStamp><numBytez>z</numBytez>"
        "<numBytes>7</numBytes><backendTypx>x</backendTypx><backendType>1</backendType>"
        "<backendLocation>far</backendLocation></extendedBlock><blockTokex/><blockToken><identifiex>bad"
        "</identifiex><identifier>id</identifier><passworx>x</passworx><password>pw</password><kinx>x</kinx>"
        "<kind>K</kind><servicx>x</servicx><service>s</service></blockToken><corrupt>false</corrupt>"
        "<corrupt>true</corrupt></block>";
    auto reader = parsedReply(
        "<fileLength>20</fileLength><underConstruction>false</underConstruction>"
        "<isLastBlockComplete>true</isLastBlockComplete><blocks>" +
        block + "</blocks>");
    std::shared_ptr<WfsLocatedBlocksInfo> early, late;
    ASSERT_TRUE(reader->getLocatedBlocks(reader->getResponseNode(), early)->ok());
    ASSERT_TRUE(reader->getLocatedBlocks(reader->getResponseNode(), late)->ok());
    ASSERT_EQ(early->locatedBlockCount(), 1);
    ASSERT_EQ(late->locatedBlockCount(), 1);
    EXPECT_EQ(describe(*early->get(0)), "p|1001|3|7|1|far|40|0|0|0|id|pw|K|s");
    EXPECT_EQ(describe(*late->get(0)), "p|1001|3|7|1|far|40|0|0|0|id|pw|K|s");
}

TEST(WfsResponseXmlRecords, PoliciesDefaultsStatsQuota) {
    // One reply carries several kinds of record side by side. The getters are called with a null
    // node, which makes each look up its own element under the response.
    auto reader = parsedReply(
        "<accessPolicies><policy><policyType>2</policyType><policyStr>x</policyStr></policy></accessPolicies>"
        "<serverDefaults><blockSize>1</blockSize><bytesPerChecksum>2</bytesPerChecksum>"
        "<writePacketSize>3</writePacketSize><replication>4</replication><fileBufferSize>5</fileBufferSize>"
        "<encryptDataTransfer>false</encryptDataTransfer><trashInterval>6</trashInterval>"
        "<checksumType>7</checksumType><keyProviderUri></keyProviderUri><storagePolicyId>8</storagePolicyId>"
        "</serverDefaults>"
        "<stats><timestamp>1</timestamp><directoryCount>2</directoryCount><fileCount>3</fileCount><size>4</size>"
        "<stdSize>5</stdSize><iaSize>6</iaSize><arSize>7</arSize><coldArSize>8</coldArSize>"
        "<deepColdArSize>9</deepColdArSize></stats>"
        "<quotaUsage><quota>1</quota><fileAndDirectoryCount>2</fileAndDirectoryCount><spaceQuota>3</spaceQuota>"
        "<spaceConsumed>4</spaceConsumed><storageTypeQuotas>"
        "<storageTypeQuota><storageType>1</storageType><quota>10</quota><consumed>5</consumed></storageTypeQuota>"
        "<storageTypeQuota><storageType>1</storageType><quota>99</quota><consumed>99</consumed></storageTypeQuota>"
        "</storageTypeQuotas></quotaUsage><jobList><jobEntry><jobState>RUNNING</jobState></jobEntry></jobList>");
    auto policies = std::make_shared<std::vector<std::shared_ptr<WdoAccessPolicy>>>();
    ASSERT_TRUE(reader->getAccessPolicies(nullptr, policies)->ok());
    ASSERT_EQ(policies->size(), 1u);
    EXPECT_EQ((*policies)[0]->policyType, 2);
    std::shared_ptr<WdoServerDefaults> defaults;
    ASSERT_TRUE(reader->getServerDefaults(nullptr, defaults)->ok());
    EXPECT_EQ(defaults->replication, 4);
    EXPECT_EQ(*defaults->keyProviderUri, "");
    std::shared_ptr<WfsDirectoryStats> stats;
    ASSERT_TRUE(reader->getDirStats(nullptr, stats)->ok());
    EXPECT_EQ(stats->deepColdArSize, 9);
    std::shared_ptr<WfsQuotaUsage> usage;
    ASSERT_TRUE(reader->getQuotaUsage(nullptr, usage)->ok());
    EXPECT_EQ(usage->spaceConsumed, 4);
    // Storage type 1 is listed twice, with quotas 10 and 99. The first entry is kept and the
    // repeat does not overwrite it.
    EXPECT_EQ(usage->typeQuotaUsage.at(1)->quota, 10);
    auto jobs = std::make_shared<std::vector<StringPtr>>();
    ASSERT_TRUE(reader->getJobList(nullptr, jobs)->ok());
    EXPECT_EQ(*jobs->at(0), "RUNNING");
}

// An empty block size passes as a number and takes the default -1, and the check on negative
// values then refuses that. The code is therefore InvalidArgument and not the Corruption of an
// unreadable number. The policy type 257 would read as 1 if it were cut to a byte.
TEST(WfsResponseXmlRecords, ServerDefaultsRefuseNegativesAndPolicyTypeOutOfByte) {
    auto reader = parsedReply(
        "<serverDefaults><blockSize></blockSize></serverDefaults>"
        "<accessPolicies><policy><policyType>257</policyType><policyStr>x</policyStr></policy></accessPolicies>");
    auto defaults = std::shared_ptr<WdoServerDefaults>();
    auto st = reader->getServerDefaults(nullptr, defaults);
    EXPECT_EQ(st->getCode(), WfsCode::InvalidArgument);
    EXPECT_EQ(st->getMessage(), "Invalid blockSize -1");
    EXPECT_EQ(defaults, nullptr);
    auto policies = std::make_shared<std::vector<std::shared_ptr<WdoAccessPolicy>>>();
    EXPECT_FALSE(reader->getAccessPolicies(nullptr, policies)->ok());
}

// The policy type has no default: an empty one would read as 1, a root policy, whose path
// then decides which bucket serves a command. Types outside a byte are refused too.
TEST(WfsResponseXmlRecords, PolicyTypeIsReadOnlyFromANumberThatFitsAByte) {
    // 255 is the largest value a byte holds and 256 the first one refused. The text 1x is not a
    // number at all, so its message comes from the reading of the integer and not from the range
    // check.
    const struct {
        std::string element;
        int32_t type;         // when read
        std::string failure;  // empty: read
    } cases[] = {
        {"<policyType>1</policyType>", 1, ""},
        {"<policyType>0</policyType>", 0, ""},
        {"<policyType>255</policyType>", 255, ""},
        {"<policyType></policyType>", 0, " Invalid policyType value (empty)"},
        {"<policyType/>", 0, " Invalid policyType value (empty)"},
        {"<policyType> </policyType>", 0, " Invalid policyType value (empty)"},
        {"<policyType>-1</policyType>", 0, " Invalid policyType value-1"},
        {"<policyType>256</policyType>", 0, " Invalid policyType value256"},
        {"<policyType>1x</policyType>", 0, " Invalid int value1x"},
    };
    for (const auto& c : cases) {
        auto reader =
            parsedReply("<accessPolicies><policy>" + c.element + "<policyStr>/r</policyStr></policy></accessPolicies>");
        auto policies = std::make_shared<std::vector<std::shared_ptr<WdoAccessPolicy>>>();
        auto st = reader->getAccessPolicies(nullptr, policies);
        if (!c.failure.empty()) {
            EXPECT_EQ(st->getCode(), WfsCode::Corruption) << c.element;
            EXPECT_EQ(st->getMessage(), c.failure) << c.element;
            EXPECT_TRUE(policies->empty()) << c.element;
        } else {
            ASSERT_TRUE(st->ok()) << c.element << ": " << st->getMessage();
            ASSERT_EQ(policies->size(), 1u);
            EXPECT_EQ(policies->at(0)->policyType, c.type) << c.element;
        }
    }
}

TEST(WfsResponseXmlRecords, XAttrsAndAclStatus) {
    auto reader = parsedReply(
        "<xAttrs><xAttr><namespace>1</namespace><name>user.a</name></xAttr></xAttrs>"
        "<result><owner>o</owner><group>g</group><permission>1023</permission><stickyBit>false</stickyBit>"
        "<hasAcl>true</hasAcl><entries><aclEntry><type>0</type><scope>1</scope><permission>7</permission>"
        "</aclEntry></entries></result>");
    std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>> xattrs;
    ASSERT_TRUE(reader->getXAttrs(nullptr, "xAttrs", xattrs)->ok());
    ASSERT_EQ(xattrs->size(), 1u);
    // The attribute has no value element and reads as empty text, not as null, so its value can be
    // used without a check. The missing name of the ACL entry below is treated the same way.
    EXPECT_EQ(*(*xattrs)[0]->getValue(), "");
    std::shared_ptr<WdoAclStatus> acl;
    ASSERT_TRUE(reader->getAclStatus(nullptr, "result", acl)->ok());
    // The permission 1023 is octal 01777 and includes the sticky bit, but the reply's own
    // stickyBit element says false and wins.
    EXPECT_FALSE(acl->isStickyBit());
    // 0x13FF is the 1023 of the reply, 0x3FF, with 0x1000 added to it. The number in the reply has
    // no such bit, and hasAcl is true.
    EXPECT_EQ(acl->getPermission()->toExtendedShort(), 0x13FF);
    ASSERT_EQ(acl->getEntries()->size(), 1u);
    EXPECT_EQ(*(*acl->getEntries())[0]->getName(), "");
    // The output still holds the list from the read above. A missing element replaces it with an
    // empty list, and the message speaks of xAttrs whatever name was asked for.
    EXPECT_EQ(reader->getXAttrs(nullptr, "nothere", xattrs)->getMessage(), "Missing xAttrs");
    EXPECT_TRUE(xattrs->empty());
}

TEST(WfsResponseXmlRecords, BatchTaskErrors) {
    // The service's error codes are turned into the client's own: 30004 becomes 4120, 30001
    // becomes 3001, and the unlisted 12345 ends up as 3005. A code of 0 means success and its text
    // is dropped, yet the text element must still be there. An empty text also leaves out the job
    // id. 65537 is 65536 + 1 and would pass as 1 if it were cut to 16 bits.
    struct Case {
        std::string xml;
        StringPtr jobId;
        bool readOk;
        int code;
        std::string message;
    } cases[] = {
        {"<t><errCode>0</errCode><errMsg>x</errMsg></t>", nullptr, true, 0, ""},
        {"<t><errCode>30004</errCode><errMsg>bad+arg</errMsg></t>", std::make_shared<std::string>("J"), true, 4120,
         "Caused by error 30004: Invalid argument: bad arg [BatchJobId]: J"},
        {"<t><errCode>12345</errCode><errMsg>a</errMsg></t>", nullptr, true, 3005,
         "Caused by error 12345: a [BatchJobId]: <EMPTY>"},
        {"<t><errCode>30001</errCode><errMsg></errMsg></t>", nullptr, true, 3001, "Caused by error 30001: "},
        // The service's text as a line shows it: a line break escaped, not a line of its own.
        {"<t><errCode>30001</errCode><errMsg>a%0Ab</errMsg></t>", nullptr, true, 3001,
         "Caused by error 30001: a\\nb [BatchJobId]: <EMPTY>"},
        {"<t><errCode>0</errCode></t>", nullptr, false, 0, "Not Found required value : errMsg"},
        {"<t><errCode>30001</errCode><errMsg>a%4</errMsg></t>", nullptr, false, 0, "Failed to decode error message"},
        {"<t><errCode>65537</errCode><errMsg>a</errMsg></t>", nullptr, false, 0, "Invalid errCode 65537"},
    };
    for (const auto& c : cases) {
        auto reader = parsedReply(c.xml);
        auto node = reader->getResponseNode()->first_node("t");
        std::shared_ptr<WdoStatus> status;
        // Two results are involved. The returned one tells whether the error could be read from
        // the reply, the output holds the error that was read. On a failed read the output stays
        // null.
        auto st = reader->getNodeBatchJobWdoError(node, c.jobId, status);
        ASSERT_EQ(st->ok(), c.readOk) << c.xml << " " << st->toString();
        if (!c.readOk) {
            EXPECT_EQ(st->getMessage(), c.message);
            EXPECT_EQ(status, nullptr);
            continue;
        }
        EXPECT_EQ(status->code, c.code) << c.xml;
        if (c.code != 0) {
            EXPECT_EQ(*status->message, c.message);
        }
    }
    // A text of any length is bounded on its line, cut neither inside an escape nor inside a
    // character; the job id, the tool's own word, prints whole.
    std::string euros;
    // Each euro sign is nine characters in the reply and three bytes once decoded, so the text
    // comes to 600000 bytes.
    for (int i = 0; i < 200000; ++i) euros += "%E2%82%AC";
    auto reader = parsedReply("<t><errCode>30001</errCode><errMsg>" + euros + "</errMsg></t>");
    std::shared_ptr<WdoStatus> status;
    ASSERT_TRUE(reader
                    ->getNodeBatchJobWdoError(reader->getResponseNode()->first_node("t"),
                                              std::make_shared<std::string>("J"), status)
                    ->ok());
    const std::string& message = *status->message;
    // The 64 bytes leave room for the words around the shortened text: the error code in front,
    // the note on the size, and the job id at the end.
    EXPECT_LE(message.size(), WcomShownText::kMaxServiceTextBytes + 64) << message.substr(0, 80);
    EXPECT_TRUE(message.starts_with("Caused by error 30001: \xe2\x82\xac")) << message.substr(0, 80);
    EXPECT_TRUE(message.ends_with(" bytes) [BatchJobId]: J")) << message.substr(message.size() - 80);
    // A character cut in the middle would leave bytes that can only be shown as \x escapes, so
    // finding none means the cut fell between two characters.
    EXPECT_EQ(message.find("\\x"), std::string::npos) << "a character or escape cut apart";
}

TEST(WfsResponseXmlDiff, ReportAndTypes) {
    int32_t type = -1;
    // The name is compared without regard to case but as a whole: cREATE is known, while Created
    // is not taken for a longer form of it.
    EXPECT_TRUE(WfsResponseXml::getDiffReportTypeFromStr(std::make_shared<std::string>("cREATE"), type)->ok());
    EXPECT_EQ(type, 0);
    auto bad = WfsResponseXml::getDiffReportTypeFromStr(std::make_shared<std::string>("Created"), type);
    EXPECT_EQ(bad->getMessage(), "Cannot find type for Created");
    // A name that is not known still changes the output, here from 0 to 4. The number getters
    // differ, as they leave the output alone on a failure.
    EXPECT_EQ(type, 4);

    auto reader = parsedReply(
        "<result><diffList><diffEntry><diffType>rename</diffType><sourcePath>%2Fa</sourcePath>"
        "<targetPath>b</targetPath></diffEntry></diffList><fromSnapshot>s1</fromSnapshot>"
        "<toSnapshot>s2</toSnapshot><snapshotRoot>/r</snapshotRoot></result>");
    std::shared_ptr<WdoSnapshotDiffReport> report;
    ASSERT_TRUE(reader->getDiffReport(reader->getResponseNode(), "result", report)->ok());
    EXPECT_EQ(*report->snapshotRoot, "/r");
    ASSERT_EQ(report->diffList->size(), 1u);
    EXPECT_EQ((*report->diffList)[0]->type, 3);
    // Diff paths are percent-decoded like every other path of an answer.
    EXPECT_EQ(*(*report->diffList)[0]->sourcePath, "/a");
    auto badPath = parsedReply(
        "<result><diffList><diffEntry><diffType>Create</diffType><sourcePath>%zz</sourcePath>"
        "<targetPath></targetPath></diffEntry></diffList><fromSnapshot>s1</fromSnapshot>"
        "<toSnapshot>s2</toSnapshot><snapshotRoot>/r</snapshotRoot></result>");
    std::shared_ptr<WdoSnapshotDiffReport> notRead;
    auto failed = badPath->getDiffReport(badPath->getResponseNode(), "result", notRead);
    EXPECT_EQ(failed->getCode(), WfsCode::InvalidArgument);
    EXPECT_EQ(notRead, nullptr);

    auto none = parsedReply("<x/>");
    std::shared_ptr<WdoSnapshotDiffReport> untouched;
    // A reply without the named element is no error, and the output stays null. A caller has to
    // test the pointer as well as the status. If the element is there but has no diffList, that is
    // a failure.
    EXPECT_TRUE(none->getDiffReport(none->getResponseNode(), "result", untouched)->ok());
    EXPECT_EQ(untouched, nullptr);
    auto noList = parsedReply("<result><fromSnapshot/><toSnapshot/><snapshotRoot/></result>");
    EXPECT_EQ(noList->getDiffReport(noList->getResponseNode(), "result", untouched)->getMessage(), "Missing diffList");
}

TEST(WfsResponseXmlBatch, SimpleKindsAndFailedTasks) {
    // Three tasks: one succeeded, one failed with a known error code, and one failed with code 0
    // and no text. The reply has no element about being truncated, which reads as false.
    auto reader = parsedReply(
        "<state>DONE</state><jobId>J</jobId><resultList>"
        "<resultDetail><taskNo>1</taskNo><success>true</success><result>true</result></resultDetail>"
        "<resultDetail><taskNo>2</taskNo><success>false</success><errCode>30001</errCode><errMsg>gone</errMsg>"
        "</resultDetail>"
        "<resultDetail><taskNo>3</taskNo><success>false</success><errCode>0</errCode><errMsg></errMsg>"
        "</resultDetail></resultList>");
    std::shared_ptr<WdoRenameBatchResult> result;
    ASSERT_TRUE(reader->getWdoRenameBatchResult(reader->getResponseNode(), result)->ok());
    EXPECT_FALSE(result->truncated);
    ASSERT_EQ(result->resultList->size(), 3u);
    EXPECT_TRUE((*result->resultList)[0]->result);
    EXPECT_TRUE((*result->resultList)[0]->status->isOk());
    EXPECT_EQ((*result->resultList)[1]->status->code, 3001);
    // A task reported as failed stays a failure without an error code.
    EXPECT_FALSE((*result->resultList)[2]->status->isOk());

    auto noState = parsedReply("<jobId>J</jobId>");
    std::shared_ptr<WdoRemoveBatchResult> removed;
    EXPECT_EQ(noState->getWdoRemoveBatchResult(noState->getResponseNode(), removed)->getMessage(),
              "Not Found required value : state");
    // The output object exists although the read failed on its first field. A caller must go by
    // the status and not by the pointer, unlike with located blocks.
    ASSERT_NE(removed, nullptr);
}

TEST(WfsResponseXmlBatch, SummariesAndFileInfos) {
    // Both replies leave out the job id and are read all the same, while the state is required, as
    // the test above shows. The status inside a task result has the same fields as a single file
    // status.
    auto reader = parsedReply(
        "<state>DONE</state><resultList><resultDetail><taskNo>1</taskNo><success>true</success><summary>"
        "<length>1</length><fileCount>2</fileCount><directoryCount>3</directoryCount><quota>4</quota>"
        "<spaceConsumed>5</spaceConsumed><spaceQuota>6</spaceQuota></summary></resultDetail></resultList>");
    std::shared_ptr<WdoGetContentSummaryBatchResult> summaries;
    ASSERT_TRUE(reader->getWdoGetContentSummaryBatchResult(reader->getResponseNode(), summaries)->ok());
    EXPECT_EQ((*summaries->resultList)[0]->summary->spaceQuota, 6);

    auto infos = parsedReply(std::string("<state>DONE</state><resultList><resultDetail><taskNo>1</taskNo>") +
                             "<success>true</success><status>" + kStatusXml + "</status></resultDetail></resultList>");
    std::shared_ptr<WfsGetFileStatusBatchResult> fileInfos;
    ASSERT_TRUE(infos->getWfsGetFileStatusBatchResult(infos->getResponseNode(), fileInfos)->ok());
    EXPECT_EQ(*(*fileInfos->resultList)[0]->fileStatus->getOwner(), "u");
}

TEST(WfsResponseXmlBatch, ListingPagesMerge) {
    // Builds one page of a task's listing with a single entry, or a failed page with an error code
    // and no listing.
    auto page = [](int task, bool ok) {
        std::string xml = "<resultDetail><taskNo>" + std::to_string(task) + "</taskNo><success>" +
                          (ok ? "true" : "false") + "</success>";
        if (ok) {
            xml += std::string("<fileStatuses><status>") + kStatusXml + "</status></fileStatuses>";
        } else {
            xml += "<errCode>30001</errCode><errMsg>x</errMsg>";
        }
        return xml + "</resultDetail>";
    };
    struct Case {
        std::string pages;
        std::vector<size_t> listSizes;  // SIZE_MAX: no listing
    } cases[] = {
        {page(1, true) + page(1, true) + page(2, true), {2, 1}},
        {page(1, true) + page(2, true) + page(1, true), {1, 1, 1}},
        {page(1, true) + page(1, false) + page(1, true), {SIZE_MAX}},
    };
    for (const auto& c : cases) {
        auto reader = parsedReply("<state>DONE</state><resultList>" + c.pages + "</resultList>");
        std::shared_ptr<WfsListDirBatchResult> result;
        ASSERT_TRUE(reader->getWfsListDirBatchResult(reader->getResponseNode(), result)->ok());
        ASSERT_EQ(result->resultList->size(), c.listSizes.size());
        for (size_t i = 0; i < c.listSizes.size(); ++i) {
            const auto& detail = (*result->resultList)[i];
            if (c.listSizes[i] == SIZE_MAX) {
                EXPECT_EQ(detail->fileStatuses, nullptr);
                EXPECT_EQ(detail->status->code, 3001);
            } else {
                EXPECT_EQ(detail->fileStatuses->size(), c.listSizes[i]);
            }
        }
    }
}

}  // namespace
