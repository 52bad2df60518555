#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptionCheckers.h"
#include "wirax-store/core/WdoOptions.h"

namespace {

struct OptionOutcome {
    int code;
    std::string message;
};

OptionOutcome outcomeOf(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto status = ctx->getStatus();
    return {status ? status->code : 0, status && status->message ? *status->message : std::string()};
}

TEST(WdoOptionsTest, Int32Readers) {
    struct Case {
        const char* text;  // null: key absent
        int32_t withContext;
        int32_t withoutContext;
        const char* message;  // empty: no error
    };
    const Case cases[] = {
        {nullptr, 7, 7, ""},
        // Decimal only: a leading 0 is no octal and 0x no hexadecimal.
        {"0x10", -1, 7, "Invalid int64_t type: 0x10"},
        {"0X1f", -1, 7, "Invalid int64_t type: 0X1f"},
        {"010", 10, 10, ""},
        {"-010", -10, -10, ""},
        {"08", 8, 8, ""},
        {"0200001", 200001, 200001, ""},
        {" 12", 12, 12, ""},
        {"-15", -15, -15, ""},
        {"12 ", -1, 7, "Invalid int64_t type: 12 "},
        {"abc", -1, 7, "Invalid int64_t type: abc"},
        {"", -1, 7, "Invalid int64_t type: "},
        {"3000000000", -1, 7, "Underflow/Overflow int64_t type: 3000000000"},
        {"-2147483649", -1, 7, "Underflow/Overflow int64_t type: -2147483649"},
        {"2147483647", 2147483647, 2147483647, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "<absent>");
        WdoOptions options;
        if (c.text) {
            options.setString("k", c.text);
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(options.getInt32(ctx, "k", 7), c.withContext);
        const auto outcome = outcomeOf(ctx);
        EXPECT_EQ(outcome.code, *c.message ? 1008 : 0);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(options.getInt32("k", 7), c.withoutContext);
    }
}

TEST(WdoOptionsTest, Int64Readers) {
    WdoOptions options;
    options.setString("big", "3000000000");
    options.setString("over", "9223372036854775808");
    options.setString("empty", "");
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(options.getInt64(ctx, "big", 0), 3000000000LL);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(options.getInt64(ctx, "over", 0), -1);
    EXPECT_EQ(outcomeOf(ctx).message, "Underflow/Overflow int64_t type: 9223372036854775808");
    // An empty value is not a number: refused rather than read as 0.
    ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(options.getInt64(ctx, "empty", 5), -1);
    EXPECT_EQ(outcomeOf(ctx).code, 1008);
    EXPECT_EQ(options.getInt64("empty", 5), 5);
}

TEST(WdoOptionsTest, BoolReaders) {
    struct Case {
        const char* text;
        bool withContext;
        bool withoutContext;
        bool error;
    };
    const Case cases[] = {
        {"true", true, true, false},    {"TRUE", true, true, false},    {"1", true, true, false},
        {"FALSE", false, false, false}, {"False", false, false, false}, {"0", false, false, false},
        {"no", false, true, true},      {"yes", false, true, true},     {"on", false, true, true},
        {" true", false, true, true},   {"01", false, true, true},      {"", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WdoOptions options;
        options.setString("flag", c.text);
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(options.getBool(ctx, "flag", true), c.withContext);
        EXPECT_EQ(!ctx->isOk(), c.error);
        if (c.error) {
            EXPECT_EQ(outcomeOf(ctx).message, std::string("Invalid bool type: ") + c.text);
        }
        EXPECT_EQ(options.getBool("flag", true), c.withoutContext);
    }
}

TEST(WdoOptionsTest, DoubleReaders) {
    struct Case {
        const char* text;
        double value;  // NaN never comes back
        const char* prefix;
    };
    const Case cases[] = {
        {"0", 0.0, ""},
        {"-2.5", -2.5, ""},
        {"1e3", 1000.0, ""},
        {" +.5", 0.5, ""},
        // Decimal only, as integers are: strtod's hexadecimal form is refused.
        {"0x1p3", -1.0, "Invalid double type: "},
        {"0X.8", -1.0, "Invalid double type: "},
        {"-0x10", -1.0, "Invalid double type: "},
        {"1e", -1.0, "Invalid double type: "},
        {".", -1.0, "Invalid double type: "},
        {"1e999", -1.0, "Underflow/Overflow int64_t type: "},
        {"inf", -1.0, "Underflow/Overflow int64_t type: "},
        {"-Infinity", -1.0, "Underflow/Overflow int64_t type: "},
        {"1.5x", -1.0, "Invalid double type: "},
        {"nan", -1.0, "Invalid double type: "},
        {"", -1.0, "Invalid double type: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WdoOptions options;
        options.setString("d", c.text);
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_DOUBLE_EQ(options.getDouble(ctx, "d", 1.5), c.value);
        EXPECT_EQ(outcomeOf(ctx).message, *c.prefix ? std::string(c.prefix) + c.text : "");
        EXPECT_DOUBLE_EQ(options.getDouble("d", 1.5), *c.prefix ? 1.5 : c.value);
    }
}

TEST(WdoOptionsTest, ConversionsWithoutAKey) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(WdoOptions::toInt32(ctx, "abc"), -1);
    EXPECT_EQ(outcomeOf(ctx).message, "Invalid int64_t type: abc");
    EXPECT_EQ(WdoOptions::toInt64(ctx, "42"), 42);
    EXPECT_FALSE(WdoOptions::toBool(ctx, "maybe"));
    EXPECT_EQ(outcomeOf(ctx).message, "Invalid bool type: maybe");
    EXPECT_DOUBLE_EQ(WdoOptions::toDouble(ctx, "2"), 2.0);
}

TEST(WdoOptionsTest, CredentialValuesStayOutOfMessagesAndLogs) {
    WdoOptions options;
    options.setString("fs.kvy.accessKeySecret", "S3CR3T");
    auto ctx = std::make_shared<WdoHandleCtx>();
    {
        LogCapture log;
        options.getInt32(ctx, "fs.kvy.accessKeySecret", 0);
        EXPECT_EQ(outcomeOf(ctx).message, "Invalid int64_t type: ******");
        // The key goes to the log line, the value does not.
        EXPECT_TRUE(log.contains("Option fs.kvy.accessKeySecret: Invalid int64_t type: ******"));
        EXPECT_FALSE(log.contains("S3CR3T"));
    }
    LogCapture log;
    EXPECT_EQ(options.getInt64("fs.kvy.accessKeySecret", 3), 3);
    EXPECT_TRUE(log.contains("fs.kvy.accessKeySecret"));
    EXPECT_FALSE(log.contains("S3CR3T"));
}

TEST(WdoOptionsTest, Writers) {
    WdoOptions options;
    options.setDouble("d", 0.1);
    options.setDouble("n", -2);
    options.setBool("t", true);
    options.setBool("f", false);
    options.setInt64("i", -1);
    options.setInt32("j", 4096);
    options.setString("s", "x");
    EXPECT_EQ(
        options.getAll(),
        (WdoOptions::ValueMap{
            {"d", "0.100000"}, {"f", "0"}, {"i", "-1"}, {"j", "4096"}, {"n", "-2.000000"}, {"s", "x"}, {"t", "1"}}));
    EXPECT_TRUE(options.contains("d"));
    EXPECT_FALSE(options.contains("D"));
}

// A configuration that stores its keys under a prefix.
class PrefixedOptions : public WdoOptions {
public:
    ValueMap::iterator find(const std::string& key) override {
        auto it = getAll().find("fs.x." + key);
        return it != getAll().end() ? it : getAll().find(key);
    }
};

TEST(WdoOptionsTest, DerivedLookUp) {
    PrefixedOptions options;
    options.setString("fs.x.timeout", "30");
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(options.getInt32(ctx, "timeout", 0), 30);
    EXPECT_TRUE(options.contains("timeout"));
    EXPECT_EQ(options.getAll().size(), 1u);
    options.setString("timeout", "5");
    EXPECT_EQ(options.getAll().size(), 2u);
}

class ThreeOptions : public WdoOptions {
public:
    void configure() override {
        setupInt32Option(&a, "a", 0);
        setupInt32Option(&b, "b", 0, [](std::shared_ptr<WdoHandleCtx>&, std::string, int32_t) {});
        setupBoolOption(&c, "c", false);
        setupStringOption(&s, "s", "dflt");
        setupDoubleOption(&d, "d", 0.5);
        setupInt64Option(&e, "e", 9);
    }
    int32_t a = 100;
    int32_t b = 100;
    bool c = false;
    std::string s;
    double d = 0;
    int64_t e = 0;
};

TEST(WdoOptionsTest, LoadStopsAfterTheNextChecker) {
    ThreeOptions options;
    options.setString("a", "abc");
    options.setString("b", "5");
    options.setString("c", "true");
    options.configure();
    auto ctx = std::make_shared<WdoHandleCtx>();
    options.load(ctx);
    EXPECT_EQ(options.a, -1);
    EXPECT_EQ(options.b, 5);
    EXPECT_FALSE(options.c);  // not reached
    EXPECT_EQ(outcomeOf(ctx).code, 1008);
    EXPECT_EQ(outcomeOf(ctx).message,
              "Invalid configure item: \"a\", value: abc, expected a value from -2147483648 to 2147483647.");
}

// A configuration that looks keys up under other names: the errors of a load name the key
// as the configuration spells it, and a checker never judges the stand-in of a value that
// did not parse.
TEST(WdoOptionsTest, LoadErrorsNameTheKeyAsTheConfigurationSpellsIt) {
    class Prefixed : public WdoOptions {
    public:
        ValueMap::iterator find(const std::string& key) override {
            auto it = getAll().find("fs.x." + key);
            return it != getAll().end() ? it : getAll().find(key);
        }
        void configure() override {
            setupInt32Option(&limit, "limit", 5, WdoOptionCheckers::checkRange<int32_t, 1, 10>);
            setupInt64Option(&wide, "wide", 5, WdoOptionCheckers::checkRange<int64_t, -1, 10>);
        }
        int32_t limit = 0;
        int64_t wide = 0;
    };
    struct Case {
        std::map<std::string, std::string> values;
        std::string message;  // empty: loads
    };
    const Case cases[] = {
        {{}, ""},
        {{{"fs.x.limit", "1"}, {"fs.x.wide", "-1"}}, ""},
        {{{"fs.x.limit", "10"}, {"wide", "10"}}, ""},
        {{{"fs.x.limit", "0"}}, "Invalid configure item: \"fs.x.limit\", value: 0, expected a value from 1 to 10."},
        {{{"limit", "11"}}, "Invalid configure item: \"limit\", value: 11, expected a value from 1 to 10."},
        {{{"fs.x.limit", "-5"}, {"limit", "3"}},
         "Invalid configure item: \"fs.x.limit\", value: -5, expected a value from 1 to 10."},
        {{{"fs.x.wide", "-2"}}, "Invalid configure item: \"fs.x.wide\", value: -2, expected a value from -1 to 10."},
        // Text that is no decimal number names the range too, with the text as written.
        {{{"fs.x.limit", "abc"}}, "Invalid configure item: \"fs.x.limit\", value: abc, expected a value from 1 to 10."},
        {{{"fs.x.limit", ""}}, "Invalid configure item: \"fs.x.limit\", value: , expected a value from 1 to 10."},
        {{{"fs.x.limit", "0x5"}}, "Invalid configure item: \"fs.x.limit\", value: 0x5, expected a value from 1 to 10."},
        {{{"fs.x.wide", "five"}},
         "Invalid configure item: \"fs.x.wide\", value: five, expected a value from -1 to 10."},
        // Leading zeros are decimal, and a refused value is named as it was written.
        {{{"fs.x.limit", "010"}}, ""},
        {{{"fs.x.limit", "08"}}, ""},
        {{{"fs.x.limit", "011"}}, "Invalid configure item: \"fs.x.limit\", value: 011, expected a value from 1 to 10."},
        {{{"fs.x.limit", "+11"}}, "Invalid configure item: \"fs.x.limit\", value: +11, expected a value from 1 to 10."},
        {{{"fs.x.wide", "-02"}}, "Invalid configure item: \"fs.x.wide\", value: -02, expected a value from -1 to 10."},
        // Numbers past the type: the same line as any value outside the range.
        {{{"fs.x.wide", "99999999999999999999"}},
         "Invalid configure item: \"fs.x.wide\", value: 99999999999999999999, expected a value from -1 to 10."},
        {{{"fs.x.wide", "-9223372036854775809"}},
         "Invalid configure item: \"fs.x.wide\", value: -9223372036854775809, expected a value from -1 to 10."},
        {{{"fs.x.limit", "2147483648"}},
         "Invalid configure item: \"fs.x.limit\", value: 2147483648, expected a value from 1 to 10."},
        {{{"limit", "-0x80000001"}},
         "Invalid configure item: \"limit\", value: -0x80000001, expected a value from 1 to 10."},
    };
    for (const auto& c : cases) {
        Prefixed options;
        for (const auto& [key, value] : c.values) options.setString(key, value);
        options.configure();
        auto ctx = std::make_shared<WdoHandleCtx>();
        options.load(ctx);
        EXPECT_EQ(outcomeOf(ctx).message, c.message) << ::testing::PrintToString(c.values);
        EXPECT_EQ(outcomeOf(ctx).code, c.message.empty() ? 0 : 1008);
    }
}

TEST(WdoOptionsTest, LoadFillsEveryMemberWhenAllIsWell) {
    ThreeOptions options;
    options.setString("a", "1");
    options.setString("c", "TRUE");
    options.setString("d", "2.25");
    options.configure();
    auto ctx = std::make_shared<WdoHandleCtx>();
    options.load(ctx);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(options.a, 1);
    EXPECT_EQ(options.b, 0);
    EXPECT_TRUE(options.c);
    EXPECT_EQ(options.s, "dflt");
    EXPECT_DOUBLE_EQ(options.d, 2.25);
    EXPECT_EQ(options.e, 9);
}

TEST(WdoOptionsTest, CheckerRejectsAnEmptyDefault) {
    class Named : public WdoOptions {
    public:
        void configure() override {
            setupStringOption(&name, "name", "",
                              [](std::shared_ptr<WdoHandleCtx>& ctx, std::string key, std::string v) {
                                  if (v.empty()) {
                                      ctx->setError(1008, ("Invalid configure item: \"" + key + "\"").c_str());
                                  }
                              });
            setupInt32Option(&after, "after", 3);
        }
        std::string name = "before";
        int32_t after = 0;
    };
    Named options;
    options.configure();
    auto ctx = std::make_shared<WdoHandleCtx>();
    options.load(ctx);
    EXPECT_EQ(options.name, "");
    EXPECT_EQ(options.after, 0);
    EXPECT_EQ(outcomeOf(ctx).message, "Invalid configure item: \"name\"");
}

TEST(WdoOptionsTest, CopiesCarryValuesButNeverAnotherObjectsBindings) {
    EXPECT_TRUE(WdoOptions(std::shared_ptr<WdoOptions>()).getAll().empty());

    auto source = std::make_shared<ThreeOptions>();
    source->setString("a", "7");
    source->setString("b", "8");
    source->configure();
    WdoOptions copy(std::static_pointer_cast<WdoOptions>(source));
    EXPECT_EQ(copy.getAll(), source->getAll());
    EXPECT_TRUE(copy.getDescriptors().empty());

    // The source may go away; loading the copy touches nothing of it.
    source.reset();
    auto ctx = std::make_shared<WdoHandleCtx>();
    copy.load(ctx);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(copy.getInt32("a", 0), 7);

    ThreeOptions configured;
    configured.configure();
    ThreeOptions assigned;
    assigned.configure();
    assigned.setString("x", "1");
    assigned = configured;
    EXPECT_EQ(assigned.getDescriptors().size(), 6u);
    EXPECT_TRUE(assigned.getAll().empty());
}

}  // namespace
