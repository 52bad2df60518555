/*
 * Pins down the text and JSON forms in which metrics are written. Simple cases compare whole
 * strings from text() and json(), which run one metric's own serialize methods. Others pass a list
 * through manager_helper and read the result back with parsePrometheus and JsonReader, so that
 * escaping is judged by whether names, help texts, label values and numbers survive the round
 * trip. Bad UTF-8, non-finite doubles, untouched metrics and updates made during serializing are
 * covered as well.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "metric/counter.h"
#include "metric/dynamic_counter.h"
#include "metric/metric_manager.h"
#include "testing/cpp/MetricParsers.h"

namespace zdq::metric {
namespace {

using metric_test::Json;
using metric_test::JsonReader;
using metric_test::parsePrometheus;

std::string text(metric_t& m) {
    std::string out;
    m.serialize(out);
    return out;
}
std::string json(metric_t& m) {
    std::string out;
    m.serialize_to_json(out);
    return out;
}

TEST(MetricFormat, ExactBytesOfCountersAndGauges) {
    counter_t counter("wiraxsdk_requests", "all requests");
    counter.inc(40);
    counter.inc(2);
    EXPECT_EQ(text(counter),
              "# HELP wiraxsdk_requests all requests\n# TYPE wiraxsdk_requests counter\nwiraxsdk_requests 42\n");
    EXPECT_EQ(
        json(counter),
        R"({"name":"wiraxsdk_requests","help":"all requests","type":"counter","metrics":[{"labels":{},"value":42}]})");

    gauge_t zero("g", "");
    // A gauge has to be updated once, even with zero, or it writes nothing.
    zero.update(0);
    EXPECT_EQ(text(zero), "# HELP g \n# TYPE g gauge\ng 0\n");
    EXPECT_EQ(json(zero), R"({"name":"g","help":"","type":"gauge","metrics":[{"labels":{},"value":0}]})");

    gauge_t negative("n", "h");
    negative.update(-3);
    EXPECT_EQ(text(negative), "# HELP n h\n# TYPE n gauge\nn -3\n");

    struct DoubleCase {
        double value;
        const char* textValue;
        const char* jsonValue;
    };
    // The two forms print doubles differently: text has six decimals, while JSON drops trailing
    // zeros and may use an exponent, so 1500000 turns into 1.5e+06.
    for (const auto& c : {DoubleCase{2.5, "2.500000", "2.5"}, DoubleCase{1500000, "1500000.000000", "1.5e+06"}}) {
        gauge_d ratio("r", "h");
        ratio.update(c.value);
        EXPECT_EQ(text(ratio), std::string("# HELP r h\n# TYPE r gauge\nr ") + c.textValue + "\n");
        EXPECT_EQ(json(ratio),
                  std::string(R"({"name":"r","help":"h","type":"gauge","metrics":[{"labels":{},"value":)") +
                      c.jsonValue + "}]}");
    }
}

// A double gauge fed a NaN or an infinity (a ratio over zero, say) must not make the whole
// array unreadable: JSON has no number for them, so the value is null.
TEST(MetricFormat, NonFiniteDoublesAreNullInJson) {
    struct Case {
        double value;
        const char* textValue;
    };
    for (const auto& c :
         {Case{std::numeric_limits<double>::quiet_NaN(), "nan"}, Case{std::numeric_limits<double>::infinity(), "inf"},
          Case{-std::numeric_limits<double>::infinity(), "-inf"}}) {
        SCOPED_TRACE(c.textValue);
        auto bad = std::make_shared<gauge_d>("r", "h");
        bad->update(c.value);
        // A good metric follows the bad one, so the parse shows that the array goes on correctly
        // after the null.
        auto good = std::make_shared<gauge_t>("g", "h");
        good->update(7);
        EXPECT_EQ(json(*bad), R"({"name":"r","help":"h","type":"gauge","metrics":[{"labels":{},"value":null}]})");
        EXPECT_EQ(text(*bad), std::string("# HELP r h\n# TYPE r gauge\nr ") + c.textValue + "\n");
        Json doc;
        ASSERT_NO_THROW(doc = JsonReader::parse(manager_helper::serialize_to_json({bad, good})));
        ASSERT_EQ(doc.items.size(), 2u);
        EXPECT_EQ(doc.items[0].at("metrics").items.at(0).at("value").kind, Json::Null);
        EXPECT_EQ(doc.items[1].at("metrics").items.at(0).at("value").text, "7");
    }
}

TEST(MetricFormat, UntouchedMetricsWriteNothing) {
    auto counter = std::make_shared<counter_t>("c", "h");
    auto gauge = std::make_shared<gauge_d>("d", "h");
    auto dynamic = std::make_shared<dynamic_counter_1t>("dy", "h", std::array<std::string, 1>{"l"});
    metric_list list{counter, gauge, dynamic};
    EXPECT_EQ(manager_helper::serialize(list), "");
    EXPECT_EQ(manager_helper::serialize_to_json(list), "[]");
    EXPECT_EQ(manager_helper::serialize_to_json({}), "[]");
    // An increment of zero counts as a touch: the counter now appears with value 0, while the
    // gauge and the dynamic counter without series stay out.
    counter->inc(0);
    EXPECT_EQ(manager_helper::serialize_to_json(list),
              R"([{"name":"c","help":"h","type":"counter","metrics":[{"labels":{},"value":0}]}])");
}

TEST(MetricFormat, DynamicCounterWritesEverySeriesIncludingZero) {
    dynamic_counter_1t counter("dyn", "per bucket", {"bucket"});
    // Adding zero still creates the series, which is then written with its value 0.
    counter.inc({"b1"}, 0);
    EXPECT_EQ(text(counter), "# HELP dyn per bucket\n# TYPE dyn counter\ndyn{bucket=\"b1\"} 0\n");
    EXPECT_EQ(
        json(counter),
        R"({"name":"dyn","help":"per bucket","type":"counter","metrics":[{"labels":{"bucket":"b1"},"value":0}]})");
}

TEST(MetricFormat, JsonEscapesEveryNonAsciiAndControlByte) {
    struct Case {
        std::string label;
        std::string escaped;
    };
    // Text beyond ASCII is decoded from UTF-8 and written as backslash-u escapes with upper-case
    // hex digits. A code point above U+FFFF takes two: U+1F600 less 0x10000 is 0xF600, whose upper
    // ten bits 0x3D give D83D and lower ten bits 0x200 give DE00. The slash and byte 0x7F go out
    // as they are. The string with a zero byte is built by length, as a plain literal would end
    // there.
    const Case cases[] = {
        {"a\"b", R"(a\"b)"},
        {"back\\slash", R"(back\\slash)"},
        {"\b\t\n\f\r", R"(\b\t\n\f\r)"},
        {std::string("\x01\x1f", 2), R"(\u0001\u001F)"},
        {std::string(1, '\0'), R"(\u0000)"},
        {"/\x7f", "/\x7f"},
        {"\xC3\xA9", R"(\u00E9)"},
        {"\xE2\x82\xAC", R"(\u20AC)"},
        {"\xF0\x9F\x98\x80", R"(\uD83D\uDE00)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        dynamic_counter_1t counter("n", "h", {"l"});
        counter.inc({c.label}, 7);
        EXPECT_EQ(json(counter), R"({"name":"n","help":"h","type":"counter","metrics":[{"labels":{"l":")" + c.escaped +
                                     R"("},"value":7}]})");
    }
}

TEST(MetricFormat, JsonRefusesTextThatIsNotUtf8) {
    struct Case {
        std::string label;
        const char* error;
    };
    const Case cases[] = {
        {"\xFF", "illegal unicode character"},
        {"ok\xC3", "illegal unicode character"},            // cut short
        {"\xC0\xAF", "illegal unicode character"},          // overlong
        {"\xED\xA0\x80", "illegal unicode character"},      // an encoded surrogate
        {"\xF4\x90\x80\x80", "illegal unicode character"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        dynamic_counter_1t counter("n", "h", {"l"});
        counter.inc({c.label});
        // Starts non-empty so that both a partial append and a clearing of the caller's string
        // would show.
        std::string out = "kept";
        try {
            counter.serialize_to_json(out);
            ADD_FAILURE() << "no error";
        } catch (const json_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_EQ(out, "kept");  // nothing half written
        // The good metric comes first in the list, yet the call throws: one bad label fails the
        // whole array instead of being left out of it.
        auto good = std::make_shared<counter_t>("good", "h");
        good->inc();
        auto bad = std::make_shared<dynamic_counter_1t>("bad", "h", std::array<std::string, 1>{"l"});
        bad->inc({c.label});
        EXPECT_THROW(manager_helper::serialize_to_json({good, bad}), json_error);
        // The text form has no such check: the bytes pass through.
        EXPECT_NE(text(counter).find(c.label), std::string::npos);
    }
}

// Label values a bucket or stream name might carry, including ones that would break the
// text form's structure if written raw.
const std::vector<std::string> kHostile = {"plain", "quote\"inside",   "back\\slash", "trailing\\", "line\nfeed",
                                           "}{",    "a=\"b\",c=\"d\"", "caf\xC3\xA9", "tab\there",  "",
                                           "\\n",   "# HELP x y"};

TEST(MetricFormat, HostileLabelValuesRoundTripThroughBothForms) {
    auto counter = std::make_shared<dynamic_counter_1t>("wiraxsdk_bucket_requests", "help with \\ and\nnewline",
                                                        std::array<std::string, 1>{"bucket"});
    std::map<std::string, int64_t> expected;
    int64_t n = 1;
    // Each label gets its own count, 1 to 12, so that two labels mixed up or merged in the output
    // would show in the map comparison.
    for (const auto& v : kHostile) {
        counter->inc({v}, n);
        expected[v] = n++;
    }
    auto gauge = std::make_shared<gauge_t>("wiraxsdk_open_streams", "open \"streams\"");
    gauge->update(-12);
    // The gauge goes first; the JSON checks below index the items and so depend on this order.
    metric_list list{gauge, counter};

    auto families = parsePrometheus(manager_helper::serialize(list));
    ASSERT_EQ(families.size(), 2u);
    const auto& dyn = families.at("wiraxsdk_bucket_requests");
    EXPECT_EQ(dyn.help, "help with \\ and\nnewline");
    EXPECT_EQ(dyn.type, "counter");
    std::map<std::string, int64_t> seen;
    for (const auto& s : dyn.samples) {
        // A quote left raw in a value such as a="b",c="d" would end the value early and parse as
        // further labels.
        ASSERT_EQ(s.labels.size(), 1u);
        EXPECT_EQ(s.labels[0].first, "bucket");
        seen[s.labels[0].second] = std::stoll(s.value);
    }
    // Map equality catches a missing, an extra and an altered label value at once.
    EXPECT_EQ(seen, expected);
    const auto& g = families.at("wiraxsdk_open_streams");
    EXPECT_EQ(g.help, "open \"streams\"");
    EXPECT_EQ(g.type, "gauge");
    ASSERT_EQ(g.samples.size(), 1u);
    EXPECT_TRUE(g.samples[0].labels.empty());
    EXPECT_EQ(g.samples[0].value, "-12");

    const std::string array = manager_helper::serialize_to_json(list);
    // The help text holds a line feed, which has to leave as an escape.
    EXPECT_EQ(array.find('\n'), std::string::npos);  // one line
    Json doc = JsonReader::parse(array);
    ASSERT_EQ(doc.kind, Json::Array);
    ASSERT_EQ(doc.items.size(), 2u);
    EXPECT_EQ(doc.items[0].at("name").text, "wiraxsdk_open_streams");
    EXPECT_EQ(doc.items[0].at("help").text, "open \"streams\"");
    EXPECT_EQ(doc.items[0].at("metrics").items.at(0).at("value").text, "-12");
    const Json& obj = doc.items[1];
    EXPECT_EQ(obj.at("help").text, "help with \\ and\nnewline");
    EXPECT_EQ(obj.at("type").text, "counter");
    // Emptied so that counts from the text form cannot stand in for ones the JSON form lacks.
    seen.clear();
    for (const auto& m : obj.at("metrics").items) {
        const auto& labels = m.at("labels");
        ASSERT_EQ(labels.members.size(), 1u);
        EXPECT_EQ(labels.members[0].first, "bucket");
        seen[labels.members[0].second.text] = std::stoll(m.at("value").text);
    }
    EXPECT_EQ(seen, expected);
}

TEST(MetricFormat, HostileNamesCannotStartAnotherLine) {
    counter_t counter("evil\nname\"9\n#\\TYPE", "h");
    counter.inc(1);
    const std::string out = text(counter);
    auto families = parsePrometheus(out);
    ASSERT_EQ(families.size(), 1u);
    // Three line ends belong to the HELP, TYPE and sample lines; a further one would be a line
    // feed of the name written raw.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    // Escaping loses nothing: the parser gives the name back with its line feeds, quote and
    // backslash.
    EXPECT_EQ(families.begin()->first, "evil\nname\"9\n#\\TYPE");
    EXPECT_EQ(families.begin()->second.samples.at(0).value, "1");
}

TEST(MetricFormat, TextWritersAgreeWithTheParserUnderConcurrentUpdates) {
    auto counter = std::make_shared<counter_t>("c", "h");
    std::atomic<bool> stop{false};
    // Increments without pause, so that the serializing below overlaps with updates. The counter
    // changes while it is read, so the loop can only check the order of the values, not exact
    // ones.
    std::thread writer([&] {
        while (!stop) {
            counter->inc();
        }
    });
    int64_t last = 0;
    for (int i = 0; i < 200; ++i) {
        auto families = parsePrometheus(manager_helper::serialize({counter}));
        if (families.empty()) {
            continue;  // not yet touched
        }
        int64_t v = std::stoll(families.at("c").samples.at(0).value);
        EXPECT_GE(v, last);  // a lone writer's count never goes back
        last = v;
    }
    // Must come before the join, since the writer runs until it sees the flag.
    stop = true;
    writer.join();
}

}  // namespace
}  // namespace zdq::metric
