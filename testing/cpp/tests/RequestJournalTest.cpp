/*
 * Checks the request journal, and the control bodies sent the other way, both against the echo
 * emulator and on literal text. The fixture tests send requests and read them back through
 * journal(); the plain tests feed RequestJournal::parse JSON of their own, which reaches cases
 * such as dropped requests and malformed entries without an emulator. Requests are counted by
 * position with since() or by number with mark() and after(), and the tests pin down where the two
 * differ. A mark has to be taken before the requests it is meant to count.
 */
#include "testing/cpp/RequestJournal.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "testing/cpp/ControlBody.h"
#include "testing/cpp/EmulatorProcess.h"

namespace wirax::testing {
namespace {

constexpr char kEchoEmulator[] = "emulator_base.py";

class RequestJournalEmulatorTest : public EmulatorSuite<kEchoEmulator> {};

// What the echo emulator journals reads back field by field, whatever the spacing of its JSON.
TEST_F(RequestJournalEmulatorTest, ReadsWhatTheEmulatorReceived) {
    // The query has one key without a value and one with a value, and the body is four bytes long,
    // so the field checks below each have something definite to find.
    ASSERT_EQ(emulator().request("PUT", "/b/k?uploads&x=1", "abcd", {{"X-Kvy-Hdfs-Extend-Field", "getListing"}}).status,
              200);
    ASSERT_EQ(emulator().request("GET", "/b/k").status, 200);
    ASSERT_EQ(emulator().request("GET", "/b/other").status, 200);
    const auto journal = emulator().journal();
    ASSERT_EQ(journal.size(), 3u) << journal.describe();
    const auto& put = journal[0];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.path, "/b/k?uploads&x=1");
    EXPECT_EQ(put.target(), "/b/k");
    EXPECT_EQ(put.query(), "uploads&x=1");
    // The path holds no percent escape, so decoding returns it as it came, query included.
    EXPECT_EQ(put.decodedPath(), "/b/k?uploads&x=1");
    EXPECT_EQ(put.bodySize, 4);
    EXPECT_EQ(put.port, emulator().port());
    EXPECT_EQ(put.operation(), "getListing");
    EXPECT_EQ(put.header("x-kvy-hdfs-extend-field"), "getListing") << "header names match in any case";
    EXPECT_EQ(put.header("HOST"), emulator().endpoint());
    EXPECT_EQ(put.header("x-absent"), std::nullopt);
    // An empty string means that the key is there without a value; std::nullopt, as for "upload"
    // below, means that it is absent.
    EXPECT_EQ(put.queryValue("uploads"), "");
    EXPECT_EQ(put.queryValue("x"), "1");
    EXPECT_EQ(put.queryValue("upload"), std::nullopt) << "a whole key, not a prefix";
    EXPECT_EQ(journal[1].query(), "");
    EXPECT_EQ(journal[1].queryValue("x"), std::nullopt);
    EXPECT_EQ(journal[1].operation(), "");

    EXPECT_EQ(journal.countMethod("GET"), 2u);
    EXPECT_EQ(journal.countMethod("get"), 0u) << "methods are compared exactly";
    // "/b/k" is the whole path of one GET but also the start of the PUT's path, so the exact count
    // is 1 and the substring count is 2; "/b/other" adds to neither.
    EXPECT_EQ(journal.countPath("/b/k"), 1u) << "an exact path, query included";
    EXPECT_EQ(journal.countPathContaining("/b/k"), 2u);
    EXPECT_EQ(journal.countOperation("getListing"), 1u);
    EXPECT_EQ(journal.countHeader("X-KVY-HDFS-EXTEND-FIELD"), 1u);
    EXPECT_EQ(journal.countHeader("x-kvy-hdfs-extend-field", "getList"), 0u) << "a given value matches exactly";
    // Skips the first entry of three, which leaves the two GETs.
    EXPECT_EQ(journal.since(1).size(), 2u);
    EXPECT_EQ(journal.since(1)[0].path, "/b/k");
    EXPECT_TRUE(journal.since(3).empty());
    EXPECT_TRUE(journal.since(99).empty()) << "a mark past the end gives nothing, not a crash";
    EXPECT_EQ(journal.countByPort(), (std::map<int, size_t>{{emulator().port(), 3u}}));

    ASSERT_TRUE(emulator().reset());
    EXPECT_TRUE(emulator().journal().empty());
}

// Once the emulator has dropped its oldest requests, a count taken with mark() and after()
// stays exact, and a count by position fails instead of coming out short.
TEST(RequestJournal, CountsStayExactAfterTheEmulatorDropsItsOldestRequests) {
    // Numbers 5 to 7 stand for a journal whose requests 0 to 4 have been dropped. mark() is one
    // past the last number, 7 + 1 = 8, and after(6) keeps the requests numbered 6 and 7.
    const auto journal = RequestJournal::parse(
        R"([{"seq": 5, "method": "GET", "path": "/a"}, {"seq": 6, "method": "PUT", "path": "/b"},
            {"seq": 7, "method": "GET", "path": "/c"}])");
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->mark(), 8u);
    // The filter leaves requests 5 and 7, yet the mark must stay one that can be compared with
    // marks of the unfiltered journal.
    EXPECT_EQ(journal->withMethod("GET").mark(), 8u) << "a filter keeps the count of the whole journal";
    EXPECT_EQ(journal->after(6).size(), 2u);
    EXPECT_EQ(journal->after(6)[0].path, "/b");
    EXPECT_TRUE(journal->after(8).empty());
    // A count from 3 would need requests 3 and 4, but the journal starts at 5; the answer would be
    // too small, so it fails the test that asks.
    EXPECT_NONFATAL_FAILURE((void)journal->after(3), "no longer keeps requests 3 to 4");
    // Position 1 now holds request 6 instead of request 1, so a position no longer says which
    // requests came before it.
    EXPECT_NONFATAL_FAILURE((void)journal->since(1), "positions in its journal have shifted");
    EXPECT_NONFATAL_FAILURE((void)journal->withMethod("GET").since(0), "positions in its journal have shifted");

    std::string error;
    // Number 2 is missing between 1 and 3. Numbers may start anywhere, as the journal above does,
    // but must then rise by one, or a count made from them would be wrong.
    EXPECT_FALSE(RequestJournal::parse(R"([{"seq": 1, "method": "GET", "path": "/a"},
                                           {"seq": 3, "method": "GET", "path": "/b"}])",
                                       &error));
    EXPECT_EQ(error, "the requests are not numbered in turn");
    EXPECT_FALSE(RequestJournal::parse(R"([{"seq": -1, "method": "GET", "path": "/a"}])", &error));
    EXPECT_EQ(error, "a request number is not a count");
}

// The echo emulator numbers what it journals, so a mark taken before some requests counts them.
TEST_F(RequestJournalEmulatorTest, AMarkCountsTheRequestsAfterIt) {
    ASSERT_EQ(emulator().request("GET", "/one").status, 200);
    // Numbering starts at 0, so after one request the mark is 1, and "/two", which gets number 1,
    // is the first request that after(mark) returns.
    const uint64_t mark = emulator().journal().mark();
    EXPECT_EQ(mark, 1u);
    ASSERT_EQ(emulator().request("GET", "/two").status, 200);
    ASSERT_EQ(emulator().request("GET", "/three").status, 200);
    const auto later = emulator().journal().after(mark);
    ASSERT_EQ(later.size(), 2u) << later.describe();
    EXPECT_EQ(later[0].path, "/two");
}

// A control body built field by field is taken by the emulator as meant: a string needing
// escapes stays one string, numbers, booleans and nested objects keep their types.
TEST_F(RequestJournalEmulatorTest, ControlBodiesReachTheEmulatorIntact) {
    // Holds a quote, a backslash, a newline, a tab and a control character. The space after \x01
    // also ends the hex escape: a c directly behind it would be read as another hex digit.
    const std::string awkward = "a \"quoted\" \\ body\n\twith\x01 control";
    ASSERT_TRUE(emulator().addFault(ControlBody()
                                        .set("path", "/x")
                                        .set("status", 503)
                                        .set("count", 2)
                                        .set("body", awkward)
                                        .set("reply_headers", ControlBody().set("X-Why", "busy"))));
    // The delay is a fraction, so this rule also sends a floating-point number beside a boolean.
    ASSERT_TRUE(emulator().addFault(ControlBody().set("path", "/y").set("drop", true).set("delay", 0.1)));
    const auto first = emulator().request("GET", "/x");
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.body, awkward);
    EXPECT_EQ(first.headers.at("x-why"), "busy");
    // With a count of 2 the first and second GET get 503 and the third gets 200.
    EXPECT_EQ(emulator().request("GET", "/x").status, 503) << "the count was taken as the number 2";
    EXPECT_EQ(emulator().request("GET", "/x").status, 200);
    EXPECT_EQ(emulator().request("GET", "/y").status, 0);
    EXPECT_FALSE(emulator().addFault(ControlBody().set("status", 99))) << "a refused rule shows";
    EXPECT_FALSE(emulator().configure(ControlBody().set("unknown", true))) << "the echo emulator has no switches";
    // An empty body is accepted, which shows that the refusal above comes from the unknown key and
    // not from configure() itself.
    EXPECT_TRUE(emulator().configure(ControlBody()));
}

TEST(PercentDecoded, DecodesEscapesAndLeavesTheRest) {
    struct Case {
        const char* text;
        const char* decoded;
    };
    // A % without two hex digits behind it stays as it is, and decoding goes on after it: in
    // "%zz%41" the first part is kept and the second becomes A. A plus sign is not turned into a
    // space, and "%25" is decoded once, to a single %.
    const Case cases[] = {
        {"", ""},
        {"/b/data%2Fdir%2fa", "/b/data/dir/a"},
        {"a%20b+c", "a b+c"},
        {"%", "%"},
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"100%", "100%"},
        {"%25", "%"},
    };
    for (const auto& c : cases) EXPECT_EQ(percentDecoded(c.text), c.decoded) << c.text;
}

TEST(ControlBodyText, WritesPlainJson) {
    struct Case {
        ControlBody body;
        const char* json;
    };
    const Case cases[] = {
        {ControlBody(), "{}"},
        {ControlBody().set("a", "x").set("b", -1).set("c", false).set("d", nullptr),
         R"({"a": "x", "b": -1, "c": false, "d": null})"},
        {ControlBody().set("delay", 0.4).set("whole", 1.0), R"({"delay": 0.4, "whole": 1})"},
        {ControlBody().set("lock", std::vector<std::string>{"b", "k"}).set("omit", std::vector<std::string>{}),
         R"({"lock": ["b", "k"], "omit": []})"},
        {ControlBody()
             .set("n", ControlBody().set("m", 1))
             .set("l", std::vector<ControlBody>{ControlBody(), ControlBody()}),
         R"({"n": {"m": 1}, "l": [{}, {}]})"},
        {ControlBody().set("q\"k", "\\\"\n\r\t\x1f"), R"({"q\"k": "\\\"\n\r\t\u001f"})"},
        {ControlBody().set("utf8", "gr\xc3\xbc\xc3\x9f"), "{\"utf8\": \"gr\xc3\xbc\xc3\x9f\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.body.str(), c.json);
}

// Whatever comes back where a journal should be is refused with a reason, never half read.
TEST(RequestJournalParse, RefusesWhatIsNotAJournal) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The rows go from text that does not parse, through a wrong outer type, to single wrong
    // fields. "\"[]\"" is valid JSON, but a string that merely looks like a list. The last row has
    // a good entry before the bad one, and the whole journal is still refused.
    const Case cases[] = {
        {"", "not JSON"},
        {"[{\"method\": \"GET\", \"path\": \"/a\"", "not JSON"},
        {"<html>busy</html>", "not JSON"},
        {"{}", "not a list of requests"},
        {"\"[]\"", "not a list of requests"},
        {"[1]", "an entry is not an object"},
        {R"([{"path": "/a"}])", "an entry has no method"},
        {R"([{"method": 7, "path": "/a"}])", "an entry has no method"},
        {R"([{"method": "GET"}])", "an entry has no path"},
        {R"([{"method": "GET", "path": "/a", "headers": []}])", "the headers of an entry are not an object"},
        {R"([{"method": "GET", "path": "/a", "headers": {"h": 1}}])", "a header value is not a string"},
        {R"([{"method": "GET", "path": "/a", "body_size": -1}])", "a body size is not a count"},
        {R"([{"method": "GET", "path": "/a", "body_size": "3"}])", "a body size is not a count"},
        {R"([{"method": "GET", "path": "/a", "port": 70000}])", "a port is not a port number"},
        {R"([{"method": "GET", "path": "/a"}, {"method": "GET"}])", "an entry has no path"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a message left by the row before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(RequestJournal::parse(c.text, &error).has_value()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    const auto empty = RequestJournal::parse("[]");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    const auto compact = RequestJournal::parse(R"([{"method":"GET","path":"/a?b","headers":{"Range":"bytes=0-1"}}])");
    ASSERT_TRUE(compact.has_value()) << "spacing does not matter";
    EXPECT_EQ(compact->countHeader("range", "bytes=0-1"), 1u);
    EXPECT_EQ((*compact)[0].bodySize, 0) << "fields the journal leaves out read as zero";
}

}  // namespace
}  // namespace wirax::testing
