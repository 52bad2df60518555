/*
 * Turns a map of option texts into a checked set of read-ahead parameters and back. One table ties
 * each key to its parser and formatter, and a second holds the limits each value must keep.
 * Reading runs in three steps: parse the given options over the defaults, test the limits on the
 * finished object, then lower a minimum that exceeds its maximum. Any refusal ends the reading
 * with a text naming the key and the value.
 */
#include "wirax-store/core/io/WcomDynamicPrereadParam.h"

#include <strings.h>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/io/WcomPrereadOptionValue.h"

namespace {

using Param = WcomDynamicPrereadParam;

// Returns a view into the argument, so the text must outlive it. For two blanks, "12" and one
// blank, first is 2 and the last non-blank is 3, which gives a length of 2. A text of blanks alone
// gives an empty view.
std::string_view trimBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A whole-text conversion: nothing before or after the value, and within the type's range.
// The result is the refusal naming the key and the text, or nothing.
template <typename T>
std::optional<std::string> parseInto(const std::string& key, const std::string& text, T& out) {
    // Each branch writes out only after its checks pass, so a refused text leaves the earlier
    // value in place.
    const auto refuse = [&](const char* what) {
        return "Read-ahead option " + key + " " + what + ": \"" + text + "\"";
    };
    if constexpr (std::is_same_v<T, bool>) {
        if (text == "1" || strcasecmp(text.c_str(), "true") == 0) {
            out = true;
        } else if (text == "0" || strcasecmp(text.c_str(), "false") == 0) {
            out = false;
        } else {
            return refuse("is not a boolean (1, 0, true or false)");
        }
        return std::nullopt;
    } else if constexpr (std::is_integral_v<T>) {
        auto value = wcomPrereadIntegerOption<T>(key, text);
        if (!value) {
            // The integer reader words its own refusal, so its error is passed on unchanged.
            return value.error();
        }
        out = *value;
        return std::nullopt;
    } else {
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Tested first, because a text such as "1e999" is a well-formed number that a double
        // cannot hold, and "is not a number" would mislead.
        if (ec == std::errc::result_out_of_range) {
            return refuse("is out of range");
        }
        // from_chars stops at the first character it cannot use, so "0.5x" parses as 0.5 with end
        // at the "x"; comparing end with the end of the text refuses it.
        if (ec != std::errc() || end != text.data() + text.size()) {
            return refuse("is not a number");
        }
        // from_chars accepts "inf" and "nan", which would upset the later limit comparisons. The
        // FLT_MAX test must come before the cast, since narrowing a double beyond float's range is
        // undefined.
        if (!std::isfinite(value) || (std::is_same_v<T, float> && std::fabs(value) > FLT_MAX)) {
            return refuse("is out of range");
        }
        out = static_cast<T>(value);
        return std::nullopt;
    }
}

// These overloads are chosen by the member's type. Booleans become "1" and "0", which parseInto
// reads back.
std::string formatValue(bool value) { return value ? "1" : "0"; }
std::string formatValue(int32_t value) { return std::to_string(value); }
std::string formatValue(int64_t value) { return std::to_string(value); }
std::string formatValue(double value) {
    // Large enough for any finite double: the longest has 309 digits before the point, then the
    // point, six decimals, a sign and the closing NUL. Values are rounded to six decimals, so
    // 0.0000001 comes out as "0.000000".
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    return buffer;
}
std::string formatValue(float value) { return formatValue(static_cast<double>(value)); }

// One option: parse stores a text into the object or returns the refusal, and format gives the
// text of the stored value.
struct Field {
    const char* key;
    std::function<std::optional<std::string>(Param&, const std::string&)> parse;
    std::function<std::string(const Param&)> format;
};

// The member pointer fixes T, and with it both the parseInto branch and the formatValue overload,
// so a new option of a supported type needs only one line in the table. The key pointer is kept,
// not copied, so it must be a string literal or live as long as the table.
template <typename T>
Field field(const char* key, T Param::*member) {
    return {key, [key, member](Param& p, const std::string& text) { return parseInto(key, text, p.*member); },
            [member](const Param& p) { return formatValue(p.*member); }};
}

Field avoidStampedeField() {
    return {"avoidStampede",
            [](Param& p, const std::string& text) -> std::optional<std::string> {
                // The text is matched against the accepted list first because
                // AvoidStampedeType_from turns any unknown text into UNRECOVERABLE. The match is
                // case-sensitive, unlike that of the booleans.
                for (const char* accepted : {"off", "0", "recoverable", "1", "unrecoverable", "2"}) {
                    if (text == accepted) {
                        p.avoidStampede = Param::AvoidStampedeType_from(text);
                        return std::nullopt;
                    }
                }
                return "Read-ahead option avoidStampede is not one of off, recoverable, unrecoverable, 0, 1, 2: \"" +
                       text + "\"";
            },
            [](const Param& p) { return std::string(Param::toText(p.avoidStampede)); }};
}

// In the order the option map is read.
const std::vector<Field>& fields() {
    // Built once, on the first call; the order also decides which refusal is reported when several
    // options are malformed.
    static const std::vector<Field> table = {
        field("cacheCapacityOverhead", &Param::cacheCapacityOverhead),
        field("cleanFullyAccessed", &Param::cleanFullyAccessed),
        field("secondChanceCapacity", &Param::secondChanceCapacity),
        field("downloadSplits", &Param::downloadSplits),
        field("minDownloadBlock", &Param::minDownloadBlock),
        field("maxDownloadBlock", &Param::maxDownloadBlock),
        field("forceSplitDownloadByAlign", &Param::forceSplitDownloadByAlign),
        field("minPrefetchSize", &Param::minPrefetchSize),
        field("maxPrefetchSize", &Param::maxPrefetchSize),
        field("increaseRate", &Param::increaseRate),
        field("decreaseRate", &Param::decreaseRate),
        field("coldStart", &Param::coldStart),
        field("seekIgnoreRange", &Param::seekIgnoreRange),
        avoidStampedeField(),
        field("giveupPrefetchOnMemoryFull", &Param::giveupPrefetchOnMemoryFull),
        field("minPrefetchDistance", &Param::minPrefetchDistance),
        field("triggerDistanceWrtPrefetchSize", &Param::triggerDistanceWrtPrefetchSize),
        field("enableCleaner", &Param::enableCleaner),
        field("idleTimeInSeconds", &Param::idleTimeInSeconds),
    };
    return table;
}

// One limit: holds tests the finished object, so it may weigh several fields together, and rule
// completes the refusal text. The key must also appear in fields(), since fromOptions looks up its
// formatted value with at(), which throws for an unknown key.
struct Bound {
    const char* key;
    std::function<bool(const Param&)> holds;
    const char* rule;
};

// The values the window and download arithmetic cannot work with: divisors and units of
// zero, sizes below zero, shares outside [0, 1], and an idle cleaner that would spin.
const std::vector<Bound>& bounds() {
    static const std::vector<Bound> table = {
        {"cacheCapacityOverhead",
         [](const Param& p) { return p.cacheCapacityOverhead >= 0 && p.cacheCapacityOverhead <= 1; },
         "must be between 0 and 1"},
        {"secondChanceCapacity", [](const Param& p) { return p.secondChanceCapacity >= 0; }, "must not be negative"},
        {"downloadSplits", [](const Param& p) { return p.downloadSplits > 0; }, "must be above 0"},
        {"minDownloadBlock", [](const Param& p) { return p.minDownloadBlock > 0; }, "must be above 0"},
        {"maxDownloadBlock", [](const Param& p) { return p.maxDownloadBlock > 0; }, "must be above 0"},
        {"minPrefetchSize", [](const Param& p) { return p.minPrefetchSize >= 0; }, "must not be negative"},
        {"maxPrefetchSize", [](const Param& p) { return p.maxPrefetchSize >= 0; }, "must not be negative"},
        {"increaseRate", [](const Param& p) { return p.increaseRate > 0; }, "must be above 0"},
        {"decreaseRate", [](const Param& p) { return p.decreaseRate > 0; }, "must be above 0"},
        {"seekIgnoreRange", [](const Param& p) { return p.seekIgnoreRange >= 0; }, "must not be negative"},
        {"minPrefetchDistance", [](const Param& p) { return p.minPrefetchDistance >= 0; }, "must not be negative"},
        {"triggerDistanceWrtPrefetchSize",
         [](const Param& p) { return p.triggerDistanceWrtPrefetchSize >= 0 && p.triggerDistanceWrtPrefetchSize <= 1; },
         "must be between 0 and 1"},
        {"idleTimeInSeconds", [](const Param& p) { return !p.enableCleaner || p.idleTimeInSeconds > 0; },
         "must be above 0 while the cleaner is enabled"},
    };
    return table;
}

std::string refusal(const std::string& key, const std::string& value, const std::string& rule) {
    return "Read-ahead option " + key + " " + rule + ": \"" + value + "\"";
}

}  // namespace

std::expected<WcomDynamicPrereadParam, std::string> WcomDynamicPrereadParam::fromOptions(
    const std::unordered_map<std::string, std::string>& options) {
    // Starts from the member defaults, which stay for every option that is absent or blank.
    Param p;
    // The loop follows the table, not the map, so keys the table does not know are ignored without
    // a refusal.
    for (const auto& f : fields()) {
        const auto it = options.find(f.key);
        if (it == options.end()) {
            continue;
        }
        const std::string text(trimBlanks(it->second));
        if (text.empty()) {
            continue;
        }
        if (auto refused = f.parse(p, text)) {
            return std::unexpected(*refused);
        }
    }
    // Taken before the limits are tested, so that a refusal can quote a value the caller never
    // gave. The idleTimeInSeconds limit also depends on enableCleaner, so the key it names may be
    // absent from the map.
    const auto formatted = p.toOption();
    for (const auto& b : bounds()) {
        if (!b.holds(p)) {
            const auto given = options.find(b.key);
            return std::unexpected(
                refusal(b.key, given != options.end() ? given->second : formatted.at(b.key), b.rule));
        }
    }
    // A crossed pair is mended with a warning, not refused: a minimum of 8 with a maximum of 4
    // becomes 4 and 4. Doing this after the limits keeps the result valid, as the maximum is
    // already known to be above 0.
    if (p.minDownloadBlock > p.maxDownloadBlock) {
        LOG(WARNING) << "minDownloadBlock(" << p.minDownloadBlock << ") is larger than maxDownloadBlock("
                     << p.maxDownloadBlock << "), setting min to max";
        p.minDownloadBlock = p.maxDownloadBlock;
    }
    // The maximum may be 0 here, in which case the minimum becomes 0 too.
    if (p.minPrefetchSize > p.maxPrefetchSize) {
        LOG(WARNING) << "minPrefetchSize(" << p.minPrefetchSize << ") is larger than maxPrefetchSize("
                     << p.maxPrefetchSize << "), setting min to max";
        p.minPrefetchSize = p.maxPrefetchSize;
    }
    return p;
}

// Gives every option in the table, including those still at their defaults, in texts that the
// parsers can read.
std::unordered_map<std::string, std::string> WcomDynamicPrereadParam::toOption() const {
    std::unordered_map<std::string, std::string> out;
    for (const auto& f : fields()) {
        out.emplace(f.key, f.format(*this));
    }
    return out;
}

std::string WcomDynamicPrereadParam::toString() const {
    std::string out = "{";
    // The map is unordered, so the order of the pairs is not fixed; each pair ends with a comma,
    // the last one too, as in "{coldStart:1,}".
    for (const auto& [key, value] : toOption()) {
        out += key + ":" + value + ",";
    }
    return out + "}";
}

std::unordered_map<std::string, std::string> WcomDynamicPrereadParam::defaultOptions() {
    return WcomDynamicPrereadParam{}.toOption();
}

WcomDynamicPrereadParam::AvoidStampedeType WcomDynamicPrereadParam::AvoidStampedeType_from(std::string_view text) {
    if (text == "off" || text == "0") {
        return OFF;
    }
    if (text == "recoverable" || text == "1") {
        return RECOVERABLE;
    }
    // Everything else lands here, including an empty text and "OFF" in capitals, so callers that
    // must refuse unknown words check them first.
    return UNRECOVERABLE;
}

const char* WcomDynamicPrereadParam::toText(AvoidStampedeType type) {
    switch (type) {
        case OFF:
            return "off";
        case RECOVERABLE:
            return "recoverable";
        case UNRECOVERABLE:
            return "unrecoverable";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; the
    // avoidStampede parser refuses this word.
    return "unknown";
}
