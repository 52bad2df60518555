/*
 * Tables of inputs and expected texts for the string helpers that turn paths into object keys,
 * split them, filter them and order them, and for the uuid generator. Keys travel as shared
 * strings, so keyStr wraps a text for a call and keyList unwraps a returned list for comparison.
 * The tests share no state and need no order. They also pin what happens to the argument: the path
 * conversions return a new string, while getLastSection edits the one it is given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoObjectDeleteResult.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
StringPtr keyStr(const std::string& text) { return std::make_shared<std::string>(text); }

// Copies the texts out because comparing shared pointers would compare addresses. Neither the list
// nor an element may be null.
std::vector<std::string> keyList(const std::shared_ptr<std::vector<StringPtr>>& list) {
    std::vector<std::string> out;
    for (const auto& s : *list) out.push_back(*s);
    return out;
}

}  // namespace

// The helpers differ in how many slashes they drop. A key loses one leading slash ("//a" gives
// "/a") and a folder marker one trailing slash ("a//" gives "a/_$folder$"), while a legal path
// loses the whole trailing run but keeps a lone root slash.
TEST(WdcKeyRulesTest, PathsBecomeKeysDirectoryKeysAndFolderMarkers) {
    struct Case {
        const char* fn;
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"key", "/a/b", "a/b"},
             {"key", "a/b", "a/b"},
             {"key", "//a", "/a"},
             {"key", "/", ""},
             {"key", "", ""},
             {"dir", "dir", "dir/"},
             {"dir", "dir/", "dir/"},
             {"dir", "", ""},
             {"folder", "a/b/", "a/b_$folder$"},
             {"folder", "a/b", "a/b_$folder$"},
             {"folder", "a//", "a/_$folder$"},
             {"folder", "/", ""},
             {"folder", "", ""},
             {"legal", "/a/b///", "/a/b"},
             {"legal", "/", "/"},
             {"legal", "//", "/"},
             {"legal", "", ""},
             {"parent", "/a", "/"},
             {"parent", "/a/b/", "/a"},
             {"parent", "a/b", "a"},
             {"parent", "a", "/"},
             {"parent", "", "/"},
             {"parent", "/", "/"},
             {"parent", "///", "/"},
         }) {
        const StringPtr in = keyStr(c.in);
        const std::string fn = c.fn;
        // A tag outside the first four falls through to getParent, so a mistyped tag would quietly
        // test the wrong helper.
        const StringPtr out = fn == "key"      ? WdcUtils::pathToKvyPath(in)
                              : fn == "dir"    ? WdcUtils::maybeAddTrailingSlash(in)
                              : fn == "folder" ? WdcUtils::maybeAddS3FolderTrailingSlash(in)
                              : fn == "legal"  ? WdcUtils::pathToLegalPath(in)
                                               : WdcUtils::getParent(in);
        ASSERT_TRUE(out);
        EXPECT_NE(out.get(), in.get());  // always a new string
        EXPECT_EQ(*out, c.out) << fn << "(" << c.in << ")";
    }
    EXPECT_EQ(*WdcUtils::pathToKvyPath(nullptr), "");
    EXPECT_EQ(*WdcUtils::getParent(nullptr), "/");
    // Empty and null count as already ending in a slash, in line with the "dir" row that leaves ""
    // as it is.
    EXPECT_TRUE(WdcUtils::hasTrailingSlash(keyStr("")));
    EXPECT_TRUE(WdcUtils::hasTrailingSlash(nullptr));
    EXPECT_FALSE(WdcUtils::hasTrailingSlash(keyStr("a")));
    EXPECT_TRUE(WdcUtils::hasTrailingSlash(keyStr("a/")));
}

// Empty pieces between slashes vanish and blanks around a piece are trimmed, so "/ a /b" gives "a"
// and "b".
TEST(WdcKeyRulesTest, ComponentsAndLastSections) {
    EXPECT_EQ(keyList(WdcUtils::getComponents(keyStr("/a/b/c"))), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(WdcUtils::getComponents(keyStr("/"))->empty());
    EXPECT_EQ(keyList(WdcUtils::getComponents(keyStr("/a//b/"))), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(keyList(WdcUtils::getComponents(keyStr("/ a /b"))), (std::vector<std::string>{"a", "b"}));

    auto path = keyStr("/a/b/");
    EXPECT_EQ(*WdcUtils::getLastSection(path), "b");
    EXPECT_EQ(*path, "/a/b");  // the caller's string loses its trailing slashes
    // Without a slash there is no last section: the result is empty, not the whole text.
    EXPECT_EQ(*WdcUtils::getLastSection(keyStr("abc")), "");
    auto slashes = keyStr("//");
    EXPECT_EQ(*WdcUtils::getLastSection(slashes), "");
    EXPECT_EQ(*slashes, "");
    EXPECT_EQ(*WdcUtils::getLastSection(keyStr("/")), "");
    EXPECT_EQ(*WdcUtils::getLastSection(nullptr), "");
}

TEST(WdcKeyRulesTest, TrailingWildcardFilter) {
    struct Case {
        const char* name;
        const char* pattern;
        bool accepted;
    };
    for (const Case& c : std::vector<Case>{{"logfile", "log*", true},
                                           {"log", "log*", true},
                                           {"lo", "log*", false},
                                           {"alog", "log*", false},
                                           {"anything", "*", true},
                                           {"anything", "", true}}) {
        EXPECT_EQ(WdcUtils::acceptPath(keyStr(c.name), keyStr(c.pattern)), c.accepted) << c.name << " " << c.pattern;
    }
    // A null name is refused rather than dereferenced.
    EXPECT_FALSE(WdcUtils::acceptPath(nullptr, keyStr("log*")));
}

TEST(WdcKeyRulesTest, ComparatorsOrderKeysByteWise) {
    std::vector<std::shared_ptr<WdoObjectSummary>> summaries;
    std::vector<std::shared_ptr<WdoObjectDeleteResult>> results;
    // Holds a key that is a prefix of others: "a" sorts before "a/", and "a/" before "ab" because
    // '/' is a smaller byte than 'b'.
    for (const char* key : {"b", "ab", "a/", "a", "\xC3\xA9", "Z"}) {
        summaries.push_back(std::make_shared<WdoObjectSummary>());
        summaries.back()->setKey(keyStr(key));
        results.push_back(std::make_shared<WdoObjectDeleteResult>());
        results.back()->key = keyStr(key);
    }
    std::sort(summaries.begin(), summaries.end(), compareWdoObjectSummaryByKey);
    std::sort(results.begin(), results.end(), compareObjectDeleteResultByKey);
    const std::vector<std::string> expected{"Z", "a", "a/", "ab", "b", "\xC3\xA9"};  // bytes unsigned: 0xC3 last
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(*summaries[i]->getKey(), expected[i]);
        EXPECT_EQ(*results[i]->key, expected[i]);
    }
}

TEST(WdcKeyRulesTest, UuidsAreFreshLowerCaseTexts) {
    std::set<std::string> seen;
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    for (int i = 0; i < 100; ++i) {
        const auto id = WdcUtils::getUuid();
        EXPECT_TRUE(std::regex_match(*id, form)) << *id;
        seen.insert(*id);
    }
    // The set drops duplicates, so 100 entries mean that no id came twice.
    EXPECT_EQ(seen.size(), 100u);
}
