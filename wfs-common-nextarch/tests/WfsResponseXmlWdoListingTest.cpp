// The store-layer file status readers on a listing and on a bare status element.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoPath.h"

namespace {

std::string wdoEntry(const std::string& name, const std::string& owner, const std::string& extra = "") {
    std::string entry =
        "<status><fileId>7</fileId><length>3</length><path>" + name + "</path><permission>420</permission>";
    if (!owner.empty()) entry += "<owner>" + owner + "</owner>";
    return entry + "<ownerGroup>g</ownerGroup><mtime>1</mtime><atime>2</atime><storagePolicy>0</storagePolicy>" +
           extra + "</status>";
}

std::unique_ptr<WfsResponseXml> wdoReply(const std::string& inner) {
    auto reader = std::make_unique<WfsResponseXml>();
    reader->parseResponse(std::make_shared<std::string>("<response>" + inner + "</response>"));
    return reader;
}

TEST(WfsResponseXmlWdoListing, ReadsEveryEntryInOrderAndStopsAtTheFirstBadOne) {
    auto reader = wdoReply("<fileStatuses>" + wdoEntry("a", "o") + "<other/>" +
                           wdoEntry("b", "o", "<symlink></symlink>") + "</fileStatuses>");
    std::shared_ptr<WfsResponseXml::WdoFileStatusList> list;
    ASSERT_TRUE(reader->getFileStatuses(nullptr, list)->ok());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(*(*list)[0]->path->text, "a");
    EXPECT_EQ((*list)[0]->type, 2);
    EXPECT_EQ((*list)[1]->type, 3);  // an empty "symlink" element still names a link
    EXPECT_EQ((*list)[0]->permission->toShort(), 0644);

    auto bad = wdoReply("<fileStatuses>" + wdoEntry("a", "o") + wdoEntry("b", "") + "</fileStatuses>");
    std::shared_ptr<WfsResponseXml::WdoFileStatusList> partial;
    auto status = bad->getNodeFileStatuses(bad->getResponseNode(), partial);
    EXPECT_EQ(status->getMessage(), "Not Found required value : owner");
    EXPECT_EQ(partial->size(), 1u);

    auto none = wdoReply("<x/>");
    std::shared_ptr<WfsResponseXml::WdoFileStatusList> empty;
    EXPECT_EQ(none->getFileStatuses(nullptr, empty)->getMessage(), "Missing fileStatues");
    auto nothing = wdoReply("<fileStatuses/>");
    ASSERT_TRUE(nothing->getFileStatuses(nullptr, empty)->ok());
    EXPECT_TRUE(empty->empty());
}

}  // namespace
