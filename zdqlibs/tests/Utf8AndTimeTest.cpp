/*
 * Checks a UTF-8 encoder and decoder and an ISO 8601 timestamp parser, both by tables of boundary
 * cases and by wide sweeps. The sweeps compare the decoder with a small decoder written here and
 * the parser with the C library's timegm, and feed the encoder's output back through the decoder.
 * Table tests use EXPECT, so each bad row is reported; sweeps use ASSERT, so the first mismatch
 * ends the test instead of flooding the log. The tests share helper functions but no state, and
 * can run in any order.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "zdqlibs/include/vorbek/utf8.h"
#include "zdqlibs/include/zdq/time_util.h"

namespace {

// Takes ints so that byte values above 0x7F can stand in braces without a narrowing error.
// Appending one by one also keeps a zero byte, which would end a string built from a C literal.
std::string utBytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// Independent model of RFC 3629: the scalar value and length of the sequence at the start
// of `s`, or -1 when it is not well formed (overlong, surrogate, beyond U+10FFFF, cut short).
int utModelDecode(const std::string& s, uint32_t& value) {
    // The cast matters where char is signed: 0xC2 would otherwise be negative and pass the b0 <
    // 0x80 test. An empty string would read its terminator and count as U+0000, so callers pass at
    // least one byte.
    const auto b0 = static_cast<unsigned char>(s[0]);
    int n;
    uint32_t min;
    if (b0 < 0x80) {
        value = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // min is the smallest value that needs n bytes; anything below it in this form is
        // overlong. The mask drops the length bits of the lead byte.
        n = 2, min = 0x80, value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, min = 0x800, value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, value = b0 & 0x07;
    } else {
        return -1;
    }
    if (static_cast<int>(s.size()) < n) return -1;
    for (int i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return -1;
        // Each continuation byte adds six low bits: E0 A0 80 goes 0, 0x20, 0x800, which just
        // reaches the three-byte minimum.
        value = (value << 6) | (b & 0x3F);
    }
    // The ranges can only be judged on the whole value: C1 BF gives 0x7F, below 0x80, and F5 80 80
    // 80 gives 0x140000, above the last code point. value has been written by then, so callers
    // must look at the result first.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    return n;
}

// Independent model of the instant: glibc's timegm on the broken-down UTC time.
long utTimegm(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC and normalises those out of range rather than failing; the
    // calendar test relies on this to spot days that don't exist.
    return timegm(&t);
}

std::pair<bool, long> utParse(std::string_view text) {
    return zdq::time_util::get_timestamp<zdq::time_format::iso8601>(text);
}

}  // namespace

TEST(Utf8Test, EncoderWritesTheFormOfEveryRangeWithoutChecking) {
    struct Case {
        uint32_t c;
        std::string bytes;
    };
    for (const Case& c : std::vector<Case>{{0, utBytes({0})},
                                           {0x7F, utBytes({0x7F})},
                                           {0x80, utBytes({0xC2, 0x80})},
                                           {0x7FF, utBytes({0xDF, 0xBF})},
                                           {0x800, utBytes({0xE0, 0xA0, 0x80})},
                                           {0xFFFF, utBytes({0xEF, 0xBF, 0xBF})},
                                           {0x10000, utBytes({0xF0, 0x90, 0x80, 0x80})},
                                           {0x10FFFF, utBytes({0xF4, 0x8F, 0xBF, 0xBF})},
                                           {0xD800, utBytes({0xED, 0xA0, 0x80})},
                                           {0x110000, utBytes({0xF4, 0x90, 0x80, 0x80})}}) {
        // Starting from a non-empty string shows that the encoder appends and leaves earlier text
        // alone.
        std::string text = "x";
        vorbek::encode_utf8(text, c.c);
        EXPECT_EQ(text, "x" + c.bytes) << std::hex << c.c;
    }
}

TEST(Utf8Test, DecoderAcceptsExactlyTheWellFormedSequencesAndConsumesWhatTheLeadCallsFor) {
    struct Case {
        std::string bytes;
        bool ok;
        uint32_t value;  // checked when ok, or when the first byte cannot start a sequence (0)
        // A usable lead byte moves the cursor by its full length even if a later byte is bad (E3
        // 41 42 moves 3), but not past the end (F0 90 moves 2). A byte that can't start a
        // sequence, such as C0, F5 or a lone 80, moves it by 1.
        size_t consumed;
    };
    for (const Case& c : std::vector<Case>{
             {"A", true, 0x41, 1},
             {utBytes({0xC2, 0x80}), true, 0x80, 2},
             {utBytes({0xDF, 0xBF}), true, 0x7FF, 2},
             {utBytes({0xE0, 0xA0, 0x80}), true, 0x800, 3},
             {utBytes({0xED, 0x9F, 0xBF}), true, 0xD7FF, 3},
             {utBytes({0xEE, 0x80, 0x80}), true, 0xE000, 3},
             {utBytes({0xEF, 0xBF, 0xBF}), true, 0xFFFF, 3},
             {utBytes({0xF0, 0x90, 0x80, 0x80}), true, 0x10000, 4},
             {utBytes({0xF4, 0x8F, 0xBF, 0xBF}), true, 0x10FFFF, 4},
             {utBytes({0xC0, 0x80}), false, 0, 1},
             {utBytes({0xC1, 0xBF}), false, 0, 1},
             {utBytes({0xE0, 0x9F, 0xBF}), false, 1, 3},
             {utBytes({0xED, 0xA0, 0x80}), false, 1, 3},
             {utBytes({0xF0, 0x8F, 0xBF, 0xBF}), false, 1, 4},
             {utBytes({0xF4, 0x90, 0x80, 0x80}), false, 1, 4},
             {utBytes({0x80}), false, 0, 1},
             {utBytes({0xBF}), false, 0, 1},
             {utBytes({0xF5, 0x80}), false, 0, 1},
             {utBytes({0xFF}), false, 0, 1},
             {utBytes({0xE3, 0x41, 0x42}), false, 1, 3},
             {utBytes({0xE3}), false, 1, 1},
             {utBytes({0xF0, 0x90}), false, 1, 2},
         }) {
        // Neither 0 nor 1, so a row expecting 0 passes only if the decoder really wrote it.
        uint32_t value = 99;
        const char* cursor = c.bytes.data();
        const bool ok = vorbek::decode_utf8(cursor, c.bytes.data() + c.bytes.size(), value);
        EXPECT_EQ(ok, c.ok) << c.bytes;
        EXPECT_EQ(static_cast<size_t>(cursor - c.bytes.data()), c.consumed) << c.bytes;
        // The 1 in failing rows is just a marker meaning that the value is not compared.
        if (c.ok || c.value == 0) {
            EXPECT_EQ(value, c.value) << c.bytes;
        }
    }
}

TEST(Utf8Test, DecoderAgreesWithAnIndependentModelOnEveryShortSequence) {
    // Every lead byte with every second byte, and the continuation ranges that matter after.
    for (int b0 = 0x80; b0 <= 0xFF; ++b0) {
        for (int b1 = 0; b1 <= 0xFF; ++b1) {
            // 0x80 and 0xBF are the ends of the continuation range; 0x41 and 0xC0 lie outside it.
            // Four bytes are always present, so truncated input is left to the table above.
            for (int b2 : {0x41, 0x80, 0xBF, 0xC0}) {
                for (int b3 : {0x80, 0xBF, 0x20}) {
                    const std::string s = utBytes({b0, b1, b2, b3});
                    uint32_t modelValue = 0, value = 0;
                    const int n = utModelDecode(s, modelValue);
                    const char* cursor = s.data();
                    const bool ok = vorbek::decode_utf8(cursor, s.data() + s.size(), value);
                    ASSERT_EQ(ok, n > 0) << std::hex << b0 << " " << b1 << " " << b2 << " " << b3;
                    if (ok) {
                        ASSERT_EQ(value, modelValue);
                        ASSERT_EQ(cursor - s.data(), n);
                    }
                }
            }
        }
    }
}

TEST(Utf8Test, EveryScalarValueRoundTripsAndTheEncodersUncheckedFormsAreRefused) {
    // Steps by one up to 0x20000, covering the surrogates and the one- to three-byte forms, then
    // samples every 97th value to well past 0x10FFFF.
    for (uint32_t c = 0; c <= 0x3FFFFF; c += (c < 0x20000 ? 1 : 97)) {
        std::string text;
        vorbek::encode_utf8(text, c);
        uint32_t back = 0;
        const char* cursor = text.data();
        const bool ok = vorbek::decode_utf8(cursor, text.data() + text.size(), back);
        const bool scalar = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        ASSERT_EQ(ok, scalar) << std::hex << c;
        if (scalar) {
            ASSERT_EQ(back, c);
        }
    }
}

TEST(TimestampTest, ReadsTheListingLayoutWithOrWithoutFractionAndWithOffsets) {
    struct Case {
        const char* text;
        bool ok;
        // 0 and -1 are valid instants, so only ok tells a failure from the epoch; failing rows
        // still expect 0. For "18:30:00-05:30" the offset is -19800 seconds, and subtracting it
        // moves the time forward to midnight.
        long seconds;
    };
    for (const Case& c : std::vector<Case>{
             {"1970-01-01T00:00:00.0Z", true, 0},
             {"1969-12-31T23:59:59.999Z", true, -1},
             {"2009-10-12T17:50:30.000Z", true, 1255369830},
             {"2024-01-01T00:00:00.000Z", true, 1704067200},
             {"2024-02-29T12:00:00.000Z", true, 1709208000},
             {"2000-02-29T00:00:00.000Z", true, 951782400},
             {"2024-04-30T00:00:00.000Z", true, 1714435200},
             {"0000-01-01T00:00:00.0Z", true, -62167219200},
             {"9999-12-31T23:59:59.9Z", true, 253402300799},
             {"2024-01-01T00:00:00.123456789Z", true, 1704067200},
             {"2024-01-01T00:00:00.0000000000000000000000000001Z", true, 1704067200},
             // Sound forms: no fraction, and numeric offsets (the instant is local - offset).
             {"2024-01-01T00:00:00Z", true, 1704067200},
             {"2024-01-01T08:00:00.000+08:00", true, 1704067200},
             {"2024-01-01T08:00:00+0800", true, 1704067200},
             {"2023-12-31T18:30:00-05:30", true, 1704067200},
             {"2024-01-01T00:00:00+00:00", true, 1704067200},
             // Not the layout, or not a date that exists.
             {"2023-02-29T00:00:00.000Z", false, 0},
             {"1900-02-29T00:00:00.000Z", false, 0},
             {"2024-04-31T00:00:00.000Z", false, 0},
             {"2024-00-01T00:00:00.000Z", false, 0},
             {"2024-13-01T00:00:00.000Z", false, 0},
             {"2024-01-00T00:00:00.000Z", false, 0},
             {"2024-01-01T24:00:00.000Z", false, 0},
             {"2024-01-01T00:60:00.000Z", false, 0},
             {"2024-01-01T00:00:60.000Z", false, 0},
             {"2024-01-01T00:00:00.Z", false, 0},
             {"2024-01-01T00:00:00,000Z", false, 0},
             {"2024-01-01t00:00:00.000Z", false, 0},
             {"2024-01-01T00:00:00.000z", false, 0},
             {"2024-01-01 00:00:00.000Z", false, 0},
             {"2024-1-01T00:00:00.000Z", false, 0},
             {" 2024-01-01T00:00:00.000Z", false, 0},
             {"2024-01-01T00:00:00.000Z ", false, 0},
             {"2024-01-01T00:00:00.000Z\n", false, 0},
             {"2024-01-01T00:00:00", false, 0},
             {"2024-01-01T00:00:00+24:00", false, 0},
             {"2024-01-01T00:00:00+08:60", false, 0},
             {"2024-01-01T00:00:00+8", false, 0},
             {"", false, 0},
             {"2024", false, 0},
         }) {
        const auto [ok, seconds] = utParse(c.text);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
    }
}

TEST(TimestampTest, AgreesWithTimegmAcrossTheCalendar) {
    // Mixes years divisible by 400 (leap), other centuries (not leap), ordinary years and both
    // sides of 1970.
    for (int year : {0, 1, 4, 99, 100, 400, 1600, 1899, 1900, 1969, 1970, 1999, 2000, 2023, 2024, 2100, 2400, 9999}) {
        for (int month = 1; month <= 12; ++month) {
            for (int day : {1, 28, 29, 30, 31}) {
                char text[64];
                // The parser wants exactly four year digits, hence the padding: year 4 becomes
                // "0004". The .5 must be dropped, as the model gets whole seconds.
                snprintf(text, sizeof text, "%04d-%02d-%02dT13:14:15.5Z", year, month, day);
                const auto [ok, seconds] = utParse(text);
                const long model = utTimegm(year, month, day, 13, 14, 15);
                struct tm back = {};
                const time_t t = model;
                gmtime_r(&t, &back);
                // 30 February 2023 comes back as 2 March, and 2 differs from 30, so the parser
                // must refuse that text.
                const bool exists = back.tm_mday == day;  // timegm normalises a day beyond the month
                ASSERT_EQ(ok, exists) << text;
                if (exists) {
                    ASSERT_EQ(seconds, model) << text;
                }
            }
        }
    }
}
