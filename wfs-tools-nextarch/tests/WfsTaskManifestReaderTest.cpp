// The reader of task-queue error manifests: lines, fields and keys from a file that another
// service wrote, read in chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wfs-tools-nextarch/wiraxfsck/WfsTaskManifestReader.h"

namespace {

using Line = WfsTaskManifestReader::Line;

std::vector<Line> readInChunks(const std::string& manifest, size_t chunkBytes) {
    std::vector<Line> lines;
    WfsTaskManifestReader reader([&](const Line& line) { lines.push_back(line); });
    for (size_t at = 0; at < manifest.size(); at += chunkBytes) {
        reader.feed(std::string_view(manifest).substr(at, chunkBytes));
    }
    reader.finish();
    return lines;
}

TEST(WfsTaskManifestReader, FieldsOfALine) {
    struct Case {
        std::string line;
        bool valid;
        bool fromBucketRoot;
        std::string key;
    };
    const Case cases[] = {
        {"a|blk/123|c|d", true, false, "blk/123"},
        {"  a |  blk/123 | c |d  ", true, false, "blk/123"},
        {"a|migrate:x/y|c|d", true, true, "x/y"},
        {"a| migrate:x/y |c|d", true, true, "x/y"},
        {"a|b|c|d|", true, false, "b"},
        {"|b|c|d", true, false, "b"},
        {"a|b||d", true, false, "b"},
        {"a|.tqrdata/17/4711|c|d", true, false, ".tqrdata/17/4711"},
        {"a|blk 1|c|d", true, false, "blk 1"},
        {"", false, false, ""},
        {"a|b|c", false, false, ""},
        {"a|b|c|d|e", false, false, ""},
        {"a|b|c|d||", false, false, ""},
        // A missing field never moves the next one into the key's place.
        {"a||b|c|d", false, false, ""},
        {"a||c|d", false, false, ""},
        {"a|   |c|d", false, false, ""},
        {"no separators at all", false, false, ""},
        // Only one separator at the very end closes a field; an empty field before it counts.
        {"a|b|c||", true, false, "b"},
        {"a|b|c|", false, false, ""},
        {"||||", false, false, ""},
        {"|||", false, false, ""},
        {"|", false, false, ""},
        // Blanks are cut from the key's ends only.
        {"a| blk 1  |c|d", true, false, "blk 1"},
        {"a|\tb|c|d", false, false, ""},
        {"a| |c|d", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto line = WfsTaskManifestReader::parseLine(c.line);
        EXPECT_EQ(line.valid, c.valid);
        EXPECT_EQ(line.fromBucketRoot, c.fromBucketRoot);
        EXPECT_EQ(line.key, c.key);
        EXPECT_EQ(line.text, c.line);
    }
}

// Keys come from outside: nothing in them may make the object URL leave the data directory,
// name another bucket or store, or carry a query, a fragment or an encoded path.
TEST(WfsTaskManifestReader, KeysThatWouldNameAnotherObjectAreRefused) {
    const std::string refused[] = {
        "kvy://other-bucket/x",
        "migrate:kvy://other-bucket/x",
        "http://169.254.169.254/latest",
        "/etc/passwd",
        "migrate:/x",
        "//x",
        "..",
        "../x",
        "x/../../y",
        "migrate:../x",
        "x/..",
        "./x",
        "x/./y",
        "x//y",
        "x/",
        "migrate:",
        "x?uploads",
        "x#fragment",
        "x%2e%2e/y",
        "x\\..\\y",
        std::string("x\0y", 3),
        "x\ty",
        "x\ry",
        "x\x1b[2Jy",
        "x\x7fy",
        std::string(1024, 'k'),
        "migrate:" + std::string(1024, 'k'),
    };
    for (const auto& key : refused) {
        SCOPED_TRACE(::testing::PrintToString(key));
        const auto line = WfsTaskManifestReader::parseLine("a|" + key + "|c|d");
        EXPECT_FALSE(line.valid);
        EXPECT_TRUE(line.key.empty());
    }
    EXPECT_TRUE(WfsTaskManifestReader::parseLine("a|" + std::string(1023, 'k') + "|c|d").valid);
    EXPECT_TRUE(WfsTaskManifestReader::parseLine("a|migrate:" + std::string(1023, 'k') + "|c|d").valid);
    EXPECT_TRUE(WfsTaskManifestReader::parseLine("a|x.y/..z/z..|c|d").valid);
}

// The lines of a manifest are the same however its bytes are cut into chunks; compared with
// a plain split of the whole text.
TEST(WfsTaskManifestReader, LinesDoNotDependOnHowTheManifestIsCut) {
    const std::string manifests[] = {
        "a|k1|c|d\na|k2|c|d\n", "a|k1|c|d\n\na|migrate:k2|c|d", "\n", "\n\n", "x", "a|k1|c|d\r\nbad line\n|k3|c|d|\n",
    };
    for (const auto& manifest : manifests) {
        std::vector<std::string> expected;
        size_t start = 0;
        while (start < manifest.size()) {
            const auto end = manifest.find('\n', start);
            expected.push_back(manifest.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end == std::string::npos ? manifest.size() : end + 1;
        }
        for (size_t chunk = 1; chunk <= manifest.size(); ++chunk) {
            SCOPED_TRACE(::testing::PrintToString(manifest) + " in chunks of " + std::to_string(chunk));
            const auto lines = readInChunks(manifest, chunk);
            ASSERT_EQ(lines.size(), expected.size());
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i].text, expected[i]);
                EXPECT_EQ(lines[i].valid, WfsTaskManifestReader::parseLine(expected[i]).valid);
            }
        }
    }
    EXPECT_TRUE(readInChunks("", 1).empty());
}

// A line that never ends is neither kept whole nor cut into something valid: the reader holds
// at most kMaxLineBytes of it, refuses it, and goes on with the next line.
TEST(WfsTaskManifestReader, OverlongLinesAreRefusedWithoutBeingKept) {
    constexpr size_t kMax = WfsTaskManifestReader::kMaxLineBytes;
    const std::string validStart = "a|blk/1|c|d";
    struct Case {
        std::string name;
        std::string manifest;
        size_t chunk;
        std::vector<bool> valid;
    };
    const Case cases[] = {
        {"valid start padded past the limit",
         validStart + std::string(kMax, ' ') + "\na|blk/2|c|d\n",
         1000,
         {false, true}},
        {"exactly at the limit", validStart + std::string(kMax - validStart.size(), ' ') + "\n", 7, {true}},
        {"one byte over", validStart + std::string(kMax - validStart.size() + 1, ' ') + "\n", kMax, {false}},
        {"10 MiB without a newline", std::string(10u << 20, 'z'), 1u << 20, {false}},
        {"10 MiB, then a line", std::string(10u << 20, 'z') + "\na|blk/3|c|d", 1u << 20, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = readInChunks(c.manifest, c.chunk);
        ASSERT_EQ(lines.size(), c.valid.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].valid, c.valid[i]) << i;
            EXPECT_LE(lines[i].text.size(), kMax);
        }
        EXPECT_TRUE(lines[0].key.empty() || lines[0].valid);
    }
}

}  // namespace
