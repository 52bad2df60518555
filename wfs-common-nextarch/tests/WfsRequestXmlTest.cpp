/*
 * Checks the XML text that WfsRequestXml builds and the number each call returns. A test opens an
 * envelope with initRequest, adds parameters to it and compares the text as one string, so the
 * order of elements and the absence of one count as much as the values. A result of -1 marks a
 * refused call. A null or empty piece gives 1 in some calls and 0 in others, which is why the
 * expected number is pinned call by call.
 */
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

#include <gtest/gtest.h>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsUserMappings.h"
#include "wirax-store/core/WdoBatchTasks.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoXAttr.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr str(const char* text) { return std::make_shared<std::string>(text); }

// The check is EXPECT and not ASSERT because the function returns a value, and gtest's ASSERT
// macros need a void function. The caller gets a new-form envelope with no parameters yet.
std::unique_ptr<WfsRequestXml> envelope() {
    auto xml = std::make_unique<WfsRequestXml>();
    EXPECT_EQ(xml->initRequest(str("t"), nullptr, str("ns"), true, nullptr, nullptr), 0);
    return xml;
}

// Returns what stands between the opening and the last closing parameters tag; 12 is the length of
// the opening tag. An envelope without parameters prints the self-closing form, so the search
// fails and the result is empty text.
std::string params(const WfsRequestXml& xml) {
    std::string text = *xml.getXmlString();
    auto begin = text.find("<parameters>");
    auto end = text.rfind("</parameters>");
    if (begin == std::string::npos || end == std::string::npos) return "";
    return text.substr(begin + 12, end - begin - 12);
}

TEST(WfsRequestXmlEnvelope, NewAndOldForms) {
    WfsRequestXml xml;
    ASSERT_EQ(xml.initRequest(str("getFileInfo"), str("u1"), str("ns1"), true, nullptr, str("")), 0);
    ASSERT_EQ(xml.addRequestParameter(str("path"), str("%2Fa")), 0);
    EXPECT_EQ(*xml.getXmlString(),
              "<request><clientVersion>6.14.0</clientVersion><instanceName>ns1</instanceName>"
              "<requestType>getFileInfo</requestType><user>u1</user><parameters><path>%2Fa</path></parameters>"
              "</request>");

    WfsRequestXml empty;
    // Empty text is treated by field: an empty user leaves no element, an empty instance name
    // still prints a self-closing one. The caller context is percent-encoded here, while the
    // ready-encoded path above went in unchanged.
    ASSERT_EQ(empty.initRequest(str("t"), str(""), str(""), true, str("a b"), nullptr), 0);
    EXPECT_EQ(*empty.getXmlString(),
              "<request><clientVersion>6.14.0</clientVersion><instanceName/><requestType>t</requestType>"
              "<callerContext><context>a%20b</context></callerContext><parameters/></request>");

    WfsRequestXml old;
    // With false as the fourth argument there is no request root, and the instance name, the
    // caller context and the last argument do not show in the text.
    ASSERT_EQ(old.initRequest(str("t"), str("u"), str("ns"), false, str("c"), str("s")), 0);
    EXPECT_EQ(*old.getXmlString(), "<requestType>t</requestType><user>u</user><parameters/>");
}

TEST(WfsRequestXmlEnvelope, ParameterBeforeEnvelopeIsRefused) {
    WfsRequestXml xml;
    EXPECT_EQ(xml.addRequestParameter(str("n"), true), -1);
    EXPECT_EQ(*xml.getXmlString(), "");
}

TEST(WfsRequestXmlScalars, Texts) {
    auto xml = envelope();
    EXPECT_EQ(xml->addRequestParameter(str("s"), str("")), 1);
    EXPECT_EQ(xml->addRequestParameter(str("s"), StringPtr()), 1);
    EXPECT_EQ(xml->addRequestParameter(str("b"), false), 0);
    EXPECT_EQ(xml->addRequestParameter(str("i"), int32_t{0}), 0);
    // An int8_t is a character type to streams and strings, so this pins that it is printed as the
    // number -1. The next line pins that the largest unsigned value does not come out signed.
    EXPECT_EQ(xml->addRequestParameter(str("c"), int8_t{-1}), 0);
    EXPECT_EQ(xml->addRequestParameter(str("u"), uint64_t{18446744073709551615ULL}), 0);
    EXPECT_EQ(xml->addRequestParameter(str("l"), std::numeric_limits<int64_t>::min()), 0);
    EXPECT_EQ(xml->addRequestParameter(str("e"), str("a<b&c")), 0);
    EXPECT_EQ(params(*xml),
              "<b>false</b><i>0</i><c>-1</c><u>18446744073709551615</u><l>-9223372036854775808</l>"
              "<e>a&lt;b&amp;c</e>");
}

TEST(WfsRequestXmlScalars, EncodePath) {
    EXPECT_EQ(*WfsRequestXml::encodePath(str("/a b/c")), "%2Fa%20b%2Fc");
    EXPECT_EQ(*WfsRequestXml::encodePath(str("")), "");
    EXPECT_EQ(*WfsRequestXml::encodePath(str("x-y_z.~")), "x-y_z.~");
}

TEST(WfsRequestXmlCompound, BatchTasks) {
    auto xml = envelope();
    auto removes = std::make_shared<std::vector<std::shared_ptr<WdoRemoveBatchTask>>>();
    removes->push_back(std::make_shared<WdoRemoveBatchTask>(WdoRemoveBatchTask{str("/a b"), true}));
    // The null entry is skipped and makes the result 1, but the tasks around it are still written.
    removes->push_back(nullptr);
    removes->push_back(std::make_shared<WdoRemoveBatchTask>(WdoRemoveBatchTask{str("/c"), false}));
    EXPECT_EQ(xml->addRequestParameter(str("task"), removes), 1);
    auto renames = std::make_shared<std::vector<std::shared_ptr<WdoRenameBatchTask>>>();
    renames->push_back(std::make_shared<WdoRenameBatchTask>(WdoRenameBatchTask{str("/s"), str("")}));
    EXPECT_EQ(xml->addRequestParameter(str("r"), renames), 1);
    // An empty list of tasks gives 0 and leaves no element at all, unlike the empty delta list
    // further down, which gives 1 and prints one.
    EXPECT_EQ(
        xml->addRequestParameter(str("none"), std::make_shared<std::vector<std::shared_ptr<WdoRemoveBatchTask>>>()), 0);
    EXPECT_EQ(params(*xml),
              "<task><task><path>%2Fa%20b</path><recursive>true</recursive></task>"
              "<task><path>%2Fc</path><recursive>false</recursive></task></task>"
              "<r><task><source>%2Fs</source></task></r>");
}

TEST(WfsRequestXmlCompound, BlocksStatusesAndAttributes) {
    auto xml = envelope();
    auto block = std::make_shared<WfsExtendedBlock>(str(""), 5);
    block->setBlockCrc64(18446744073709551615ULL);
    block->setBackendLocation(str(""));
    EXPECT_EQ(xml->addRequestParameter(str("b"), block), 0);
    auto status = std::make_shared<WdoFileStatus>();
    // The octal mode 01755 is written in decimal: 512 + 448 + 40 + 5 = 1005.
    status->permission = std::make_shared<WdoFilePermission>(static_cast<int16_t>(01755));
    EXPECT_EQ(xml->addRequestParameter(str("st"), status), 1);
    EXPECT_EQ(xml->addRequestParameter(str("x"), std::make_shared<WdoXAttr>(1, str("n"), str(""))), 0);
    auto deltas = std::make_shared<std::vector<std::shared_ptr<WfsDeltaBlockInfo>>>();
    EXPECT_EQ(xml->addRequestParameter(str("d"), deltas), 1);
    EXPECT_EQ(xml->addRequestParameter(str("nd"), std::shared_ptr<std::vector<std::shared_ptr<WfsDeltaBlockInfo>>>()),
              1);
    EXPECT_EQ(params(*xml),
              "<b><blockId>5</blockId><generationStamp>0</generationStamp><numBytes>0</numBytes>"
              "<backendType>0</backendType><blockCrc64>18446744073709551615</blockCrc64></b>"
              "<st><length>0</length><permission>1005</permission><mtime>0</mtime><atime>0</atime>"
              "<fileType>0</fileType><storagePolicy>0</storagePolicy><fsState>0</fsState>"
              "<storageState>0</storageState><blockSize>0</blockSize><blockReplication>0</blockReplication></st>"
              "<x><namespace>1</namespace><name>n</name></x><d/>");
    EXPECT_EQ(xml->addRequestParameter(str("st"), std::shared_ptr<WdoFileStatus>()), -1);
}

TEST(WfsRequestXmlCompound, ListsOfNames) {
    auto xml = envelope();
    auto types = std::make_shared<std::vector<StringPtr>>(std::vector<StringPtr>{str("a"), str("b")});
    EXPECT_EQ(xml->addRequestParameterRename2Types(str("types"), types), 0);
    auto mappings = std::make_shared<std::vector<std::shared_ptr<WfsUserGroupsMapping>>>();
    // Missing groups print as an empty element and give 1, while the rule below, with its three
    // lists null, gives 0.
    mappings->push_back(std::make_shared<WfsUserGroupsMapping>(WfsUserGroupsMapping{str("u"), nullptr}));
    EXPECT_EQ(xml->addRequestParameter(str("m"), mappings), 1);
    auto rules = std::make_shared<std::vector<std::shared_ptr<WfsProxyUserRule>>>();
    rules->push_back(std::make_shared<WfsProxyUserRule>(WfsProxyUserRule{str("p"), nullptr, nullptr, nullptr}));
    EXPECT_EQ(xml->addRequestParameter(str("rule"), rules), 0);
    auto config = std::make_shared<WdoStringPairMap>();
    (*config)[str("k")] = str("");
    // A null element name selects a built-in one: NamespaceConfiguration here, fields in the call
    // after.
    EXPECT_EQ(xml->addRequestParameterForConfig(nullptr, config), 1);
    EXPECT_EQ(xml->addRequestParameterForDumpInventoryFields(nullptr, std::make_shared<std::vector<StringPtr>>()), 1);
    auto sources = std::make_shared<std::vector<std::shared_ptr<WdoConcatSource>>>();
    sources->push_back(std::make_shared<WdoConcatSource>(WdoConcatSource{nullptr, nullptr, str("p1")}));
    sources->push_back(std::make_shared<WdoConcatSource>(WdoConcatSource{nullptr, nullptr, str("p2")}));
    EXPECT_EQ(xml->addRequestParameter(str("sources"), sources), 0);
    EXPECT_EQ(params(*xml),
              "<types><type>a</type></types><types><type>b</type></types><m><user>u</user><groups/></m>"
              "<rule><proxyUser>p</proxyUser><users/><groups/><hosts/></rule>"
              "<NamespaceConfiguration><property><name>k</name><value/></property></NamespaceConfiguration>"
              "<fields/><sources><source>p1</source><source>p2</source></sources>");

    // A null config value or an empty name refuses the whole call. The good name stands before the
    // bad one, and the empty parameters show that nothing half-written is left behind.
    auto badConfig = std::make_shared<WdoStringPairMap>();
    (*badConfig)[str("k")] = nullptr;
    auto other = envelope();
    EXPECT_EQ(other->addRequestParameterForConfig(nullptr, badConfig), -1);
    auto badNames = std::make_shared<std::vector<StringPtr>>(std::vector<StringPtr>{str("a"), str("")});
    EXPECT_EQ(other->addRequestParameterForNames(nullptr, badNames), -1);
    EXPECT_EQ(params(*other), "");
}

}  // namespace
