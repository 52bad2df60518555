#include "wirax-store/core/WdoOptions.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <type_traits>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-store/core/WdoHandleCtx.h"

namespace {

// A parse failure's status text is the fixed prefix followed by the offending text (a
// credential's value hidden); the key goes to the log line.
void wdoOptionFail(std::shared_ptr<WdoHandleCtx>& ctx, const char* prefix, const char* text, const std::string* key) {
    std::string message(prefix);
    message += key != nullptr ? WcomSecretMask::maskValue(*key, text) : std::string(text);
    if (key != nullptr) {
        LOG(WARNING) << "Option " << *key << ": " << message;
    }
    if (ctx) {
        ctx->setError(WdoCode::OptionParseError, message.c_str());
    }
}

// A whole decimal integer (leading blanks and one sign allowed, as strtoll takes them); -1
// with the error set on failure. Settings are written in decimal: a leading 0 is no octal
// and "0x" no hexadecimal, so "010" is ten and "0x10" is refused.
bool wdoParseInt64(std::shared_ptr<WdoHandleCtx>& ctx, const char* text, const std::string* key, int64_t& out) {
    if (text == nullptr || *text == '\0') {
        wdoOptionFail(ctx, "Invalid int64_t type: ", text ? text : "", key);
        out = -1;
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno == EINVAL || end == nullptr || *end != '\0' || end == text) {
        wdoOptionFail(ctx, "Invalid int64_t type: ", text, key);
        out = -1;
        return false;
    }
    if (errno == ERANGE) {
        wdoOptionFail(ctx, "Underflow/Overflow int64_t type: ", text, key);
        out = -1;
        return false;
    }
    out = value;
    return true;
}

int32_t wdoToInt32(std::shared_ptr<WdoHandleCtx>& ctx, const char* text, const std::string* key) {
    int64_t value = 0;
    if (!wdoParseInt64(ctx, text, key, value)) {
        return -1;
    }
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        wdoOptionFail(ctx, "Underflow/Overflow int64_t type: ", text, key);
        return -1;
    }
    return static_cast<int32_t>(value);
}

int64_t wdoToInt64(std::shared_ptr<WdoHandleCtx>& ctx, const char* text, const std::string* key) {
    int64_t value = 0;
    return wdoParseInt64(ctx, text, key, value) ? value : -1;
}

bool wdoToBool(std::shared_ptr<WdoHandleCtx>& ctx, const char* text, const std::string* key) {
    if (text != nullptr) {
        if (strcasecmp(text, "true") == 0 || (text[0] == '1' && text[1] == '\0')) {
            return true;
        }
        if (strcasecmp(text, "false") == 0 || (text[0] == '0' && text[1] == '\0')) {
            return false;
        }
    }
    wdoOptionFail(ctx, "Invalid bool type: ", text ? text : "", key);
    return false;
}

// Whether a text that strtod read whole is written in decimal: digits with at most one
// point, and an exponent of decimal digits ("0.5", "-2", "1e-3"). strtod also reads a
// hexadecimal form ("0x1p-2"), which a setting never takes, as no integer setting does.
bool wdoIsDecimal(const char* text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (*p == '+' || *p == '-') {
        ++p;
    }
    bool digits = false;
    for (; digit(*p); ++p) {
        digits = true;
    }
    if (*p == '.') {
        for (++p; digit(*p); ++p) {
            digits = true;
        }
    }
    if (!digits) {
        return false;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') {
            ++p;
        }
        if (!digit(*p)) {
            return false;
        }
        while (digit(*p)) {
            ++p;
        }
    }
    return *p == '\0';
}

// Finite values only: NaN would slip past every range checker, and an infinity or a
// value beyond the double range is an overflow. Decimal only, as integers are.
double wdoToDouble(std::shared_ptr<WdoHandleCtx>& ctx, const char* text, const std::string* key) {
    if (text == nullptr || *text == '\0') {
        wdoOptionFail(ctx, "Invalid double type: ", text ? text : "", key);
        return -1.0;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (errno == EINVAL || end == nullptr || *end != '\0' || end == text || std::isnan(value)) {
        wdoOptionFail(ctx, "Invalid double type: ", text, key);
        return -1.0;
    }
    if (errno == ERANGE || std::isinf(value)) {
        wdoOptionFail(ctx, "Underflow/Overflow int64_t type: ", text, key);
        return -1.0;
    }
    if (!wdoIsDecimal(text)) {
        wdoOptionFail(ctx, "Invalid double type: ", text, key);
        return -1.0;
    }
    return value;
}

// Runs a context-taking reader against a private context; a failure gives the default
// and a warning, since these callers have no status to report it through.
template <typename T, typename Reader>
T wdoReadQuietly(const std::string& key, T defaultValue, Reader reader) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    T value = reader(ctx);
    if (!ctx->isOk()) {
        LOG(WARNING) << "Option " << key << " ignored, using its default";
        return defaultValue;
    }
    return value;
}

}  // namespace

WdoOptions::WdoOptions() = default;

WdoOptions::WdoOptions(const std::shared_ptr<WdoOptions>& source) {
    if (source) {
        values_ = source->values_;
        spellings_ = source->spellings_;
    }
}

WdoOptions::WdoOptions(const WdoOptions& other) : values_(other.values_), spellings_(other.spellings_) {}

WdoOptions& WdoOptions::operator=(const WdoOptions& other) {
    if (this != &other) {
        values_ = other.values_;
        spellings_ = other.spellings_;
        changed();
    }
    return *this;
}

WdoOptions::~WdoOptions() = default;

void WdoOptions::setWrittenAs(const std::string& key, const std::string& written) {
    if (key != written) {
        spellings_[key] = written;
    }
}

const std::string& WdoOptions::writtenAs(const std::string& key) const {
    const auto it = spellings_.find(key);
    return it == spellings_.end() ? key : it->second;
}

bool WdoOptions::repeatsAnotherSpelling(const std::string& key) const {
    const auto it = spellings_.find(key);
    return it != spellings_.end() && values_.contains(it->second);
}

WdoOptions::ValueMap::iterator WdoOptions::find(const std::string& key) { return values_.find(key); }

void WdoOptions::configure() {}

bool WdoOptions::contains(const std::string& key) { return find(key) != values_.end(); }

std::string WdoOptions::getString(std::shared_ptr<WdoHandleCtx>& /*ctx*/, std::string key, std::string defaultValue) {
    auto it = find(key);
    return it == values_.end() ? defaultValue : it->second;
}

int32_t WdoOptions::getInt32(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, int32_t defaultValue) {
    auto it = find(key);
    return it == values_.end() ? defaultValue : wdoToInt32(ctx, it->second.c_str(), &key);
}

int64_t WdoOptions::getInt64(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, int64_t defaultValue) {
    auto it = find(key);
    return it == values_.end() ? defaultValue : wdoToInt64(ctx, it->second.c_str(), &key);
}

bool WdoOptions::getBool(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, bool defaultValue) {
    auto it = find(key);
    return it == values_.end() ? defaultValue : wdoToBool(ctx, it->second.c_str(), &key);
}

double WdoOptions::getDouble(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, double defaultValue) {
    auto it = find(key);
    return it == values_.end() ? defaultValue : wdoToDouble(ctx, it->second.c_str(), &key);
}

std::string WdoOptions::getString(std::string key, std::string defaultValue) {
    auto it = find(key);
    return it == values_.end() ? defaultValue : it->second;
}

int32_t WdoOptions::getInt32(std::string key, int32_t defaultValue) {
    return wdoReadQuietly<int32_t>(key, defaultValue, [&](auto& ctx) { return getInt32(ctx, key, defaultValue); });
}

int64_t WdoOptions::getInt64(std::string key, int64_t defaultValue) {
    return wdoReadQuietly<int64_t>(key, defaultValue, [&](auto& ctx) { return getInt64(ctx, key, defaultValue); });
}

bool WdoOptions::getBool(std::string key, bool defaultValue) {
    return wdoReadQuietly<bool>(key, defaultValue, [&](auto& ctx) { return getBool(ctx, key, defaultValue); });
}

double WdoOptions::getDouble(std::string key, double defaultValue) {
    return wdoReadQuietly<double>(key, defaultValue, [&](auto& ctx) { return getDouble(ctx, key, defaultValue); });
}

int32_t WdoOptions::toInt32(std::shared_ptr<WdoHandleCtx>& ctx, const char* text) {
    return wdoToInt32(ctx, text, nullptr);
}

int64_t WdoOptions::toInt64(std::shared_ptr<WdoHandleCtx>& ctx, const char* text) {
    return wdoToInt64(ctx, text, nullptr);
}

bool WdoOptions::toBool(std::shared_ptr<WdoHandleCtx>& ctx, const char* text) { return wdoToBool(ctx, text, nullptr); }

double WdoOptions::toDouble(std::shared_ptr<WdoHandleCtx>& ctx, const char* text) {
    return wdoToDouble(ctx, text, nullptr);
}

void WdoOptions::setString(std::string key, std::string value) {
    values_[std::move(key)] = std::move(value);
    changed();
}

void WdoOptions::setInt32(std::string key, int32_t value) {
    values_[std::move(key)] = std::to_string(value);
    changed();
}

void WdoOptions::setInt64(std::string key, int64_t value) {
    values_[std::move(key)] = std::to_string(value);
    changed();
}

void WdoOptions::setBool(std::string key, bool value) {
    values_[std::move(key)] = value ? "1" : "0";
    changed();
}

void WdoOptions::setDouble(std::string key, double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    values_[std::move(key)] = buffer;
    changed();
}

template <typename T>
void WdoOptions::addDescriptor(T* member, std::string key, T defaultValue, WdoOptionChecker<T> checker) {
    descriptors_.push_back(std::make_shared<WdoOptionConfigTemplate<T>>(std::move(key), member, std::move(defaultValue),
                                                                        std::move(checker)));
}

void WdoOptions::setupStringOption(std::string* member, std::string key) {
    addDescriptor<std::string>(member, std::move(key), std::string(), nullptr);
}

void WdoOptions::setupStringOption(std::string* member, std::string key, std::string defaultValue) {
    addDescriptor<std::string>(member, std::move(key), std::move(defaultValue), nullptr);
}

void WdoOptions::setupStringOption(std::string* member, std::string key, std::string defaultValue,
                                   WdoOptionChecker<std::string> checker) {
    addDescriptor<std::string>(member, std::move(key), std::move(defaultValue), std::move(checker));
}

void WdoOptions::setupInt32Option(int32_t* member, std::string key, int32_t defaultValue) {
    addDescriptor<int32_t>(member, std::move(key), defaultValue, nullptr);
}

void WdoOptions::setupInt32Option(int32_t* member, std::string key, int32_t defaultValue,
                                  WdoOptionChecker<int32_t> checker) {
    addDescriptor<int32_t>(member, std::move(key), defaultValue, std::move(checker));
}

void WdoOptions::setupInt64Option(int64_t* member, std::string key, int64_t defaultValue) {
    addDescriptor<int64_t>(member, std::move(key), defaultValue, nullptr);
}

void WdoOptions::setupInt64Option(int64_t* member, std::string key, int64_t defaultValue,
                                  WdoOptionChecker<int64_t> checker) {
    addDescriptor<int64_t>(member, std::move(key), defaultValue, std::move(checker));
}

void WdoOptions::setupBoolOption(bool* member, std::string key, bool defaultValue) {
    addDescriptor<bool>(member, std::move(key), defaultValue, nullptr);
}

void WdoOptions::setupDoubleOption(double* member, std::string key, double defaultValue) {
    addDescriptor<double>(member, std::move(key), defaultValue, nullptr);
}

namespace {

// A value as a refusal quotes it: a credential's hidden, a long one cut.
std::string wdoShownValue(const std::string& key, const std::string& text) {
    return WcomShownText::shownWord(WcomSecretMask::maskValue(key, text));
}

// Which side of T's range a text that reads as a whole integer lies beyond: 1 above, -1
// below, 0 inside it or not a number.
template <typename T>
int wdoBeyondType(const char* text) {
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno == EINVAL || end == nullptr || end == text || *end != '\0') {
        return 0;
    }
    if (errno == ERANGE) {
        return value > 0 ? 1 : -1;
    }
    if (value > static_cast<long long>(std::numeric_limits<T>::max())) {
        return 1;
    }
    return value < static_cast<long long>(std::numeric_limits<T>::min()) ? -1 : 0;
}

// The refusal of a number written beyond what its setting's type holds, in the words of
// every other value out of range: 'Invalid configure item: "<key>", value: <text>,
// expected a value from <lo> to <hi>.'. The rule is the checker's own. A range checker
// that refuses the type's last value on that side names its range; a checker that takes
// either end of the type (or no checker) takes one range reaching that end, whose other
// end is found by asking it. A rule that is no range (a multiple) gives its own words.
// Empty when none of these says more than the parse failure.
template <typename T>
std::string wdoBeyondTypeRefusal(const WdoOptionChecker<T>& checker, const std::string& shown, const std::string& text,
                                 int side) {
    constexpr T kMin = std::numeric_limits<T>::min();
    constexpr T kMax = std::numeric_limits<T>::max();
    const auto refusal = [&](T value) -> std::string {
        if (!checker) {
            return {};
        }
        auto probe = std::make_shared<WdoHandleCtx>();
        checker(probe, shown, value);
        if (probe->isOk()) {
            return {};
        }
        const auto message = probe->getStatus()->message;
        return message && !message->empty() ? *message : std::string("refused");
    };
    const std::string head = "Invalid configure item: \"" + shown + "\", value: ";
    const T edge = side > 0 ? kMax : kMin;
    const T other = side > 0 ? kMin : kMax;
    const std::string edgeHead = head + std::to_string(edge);
    const std::string atEdge = refusal(edge);
    const bool edgeWords = atEdge.starts_with(edgeHead);
    if (edgeWords && atEdge.find(", expected a value from ", edgeHead.size()) == edgeHead.size()) {
        return head + text + atEdge.substr(edgeHead.size());
    }
    const std::string atOther = refusal(other);
    if (atEdge.empty() || atOther.empty()) {
        // The range reaches the type's end on a side the checker takes: search the other.
        T lo = kMin;
        T hi = kMax;
        if (!atEdge.empty() || !atOther.empty()) {
            T taken = atEdge.empty() ? edge : other;    // a value the checker takes
            T refused = atEdge.empty() ? other : edge;  // a value it refuses
            for (T middle = std::midpoint(refused, taken); middle != refused && middle != taken;
                 middle = std::midpoint(refused, taken)) {
                (refusal(middle).empty() ? taken : refused) = middle;
            }
            (refused < taken ? lo : hi) = taken;
        }
        return head + text + ", expected a value from " + std::to_string(lo) + " to " + std::to_string(hi) + ".";
    }
    // Both ends refused by a rule that is not a range (a multiple): its own words.
    return edgeWords ? head + text + atEdge.substr(edgeHead.size()) : std::string();
}

// Reads one descriptor of value type T into its member and runs its checker; false when
// the walk must stop. Sets `matched` when the descriptor is of type T. Errors name the key
// as the configuration spells it ("fs.tqr.timeout.millisecond"), or the descriptor's own
// key when the configuration does not set it, so that the one line a command prints says
// which setting to mend.
template <typename T, typename Read>
bool wdoApplyDescriptor(WdoOptions& options, const std::shared_ptr<WdoOptionConfig>& base,
                        std::shared_ptr<WdoHandleCtx>& ctx, bool& matched, Read read) {
    auto descriptor = std::dynamic_pointer_cast<WdoOptionConfigTemplate<T>>(base);
    if (!descriptor) {
        return true;
    }
    matched = true;
    const auto found = options.find(descriptor->key);
    const std::string shown = found != options.getAll().end() ? options.writtenAs(found->first) : descriptor->key;
    constexpr bool kInteger = std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>;
    auto parsed = std::make_shared<WdoHandleCtx>();
    *descriptor->member = read(parsed, descriptor->key, descriptor->defaultValue);
    if (!parsed->isOk()) {
        if (ctx) {
            const std::string text = found != options.getAll().end() ? found->second : std::string();
            const auto status = parsed->getStatus();
            std::string message;
            if constexpr (kInteger) {
                // A number past the type is judged on its side; any other text that is no
                // decimal number gets the same words, so that the line names what the key
                // takes rather than how the text failed to parse.
                const int side = wdoBeyondType<T>(text.c_str());
                message = wdoBeyondTypeRefusal<T>(descriptor->checker, shown, wdoShownValue(shown, text),
                                                  side != 0 ? side : 1);
            } else if constexpr (std::is_same_v<T, bool>) {
                message = "Invalid configure item: \"" + shown + "\", value: " + wdoShownValue(shown, text) +
                          ", expected true, false, 1 or 0.";
            }
            if (message.empty()) {
                message = "Invalid configure item: \"" + shown + "\": " + (status->message ? *status->message : "");
            }
            ctx->setError(status->code, std::make_shared<std::string>(std::move(message)));
        }
        // A checker would judge the stand-in value, not the text that was refused.
        return !descriptor->checker;
    }
    if (!descriptor->checker) {
        return true;
    }
    descriptor->checker(ctx, shown, *descriptor->member);
    if (!ctx || ctx->isOk()) {
        return true;
    }
    if constexpr (kInteger) {
        // The checker names the number it judged; the line names the text as written
        // ("0200001", "+5"), never a value nobody wrote.
        const auto status = ctx->getStatus();
        const std::string head = "Invalid configure item: \"" + shown + "\", value: ";
        const std::string judged = std::to_string(*descriptor->member);
        if (found != options.getAll().end() && found->second != judged && status->message &&
            status->message->starts_with(head + judged)) {
            ctx->setError(status->code,
                          std::make_shared<std::string>(head + wdoShownValue(shown, found->second) +
                                                        status->message->substr(head.size() + judged.size())));
        }
    }
    return false;
}

}  // namespace

void WdoOptions::load(std::shared_ptr<WdoHandleCtx>& ctx) {
    changed();  // the bound members change
    for (size_t i = 0; i < descriptors_.size(); ++i) {
        const auto descriptor = descriptors_[i];
        if (!descriptor) {
            continue;
        }
        bool matched = false;
        bool goOn = wdoApplyDescriptor<std::string>(
            *this, descriptor, ctx, matched,
            [&](auto&, const std::string& key, const std::string& def) { return getString(key, def); });
        if (!matched) {
            goOn = wdoApplyDescriptor<int32_t>(
                *this, descriptor, ctx, matched,
                [&](auto& parsed, const std::string& key, int32_t def) { return getInt32(parsed, key, def); });
        }
        if (!matched) {
            goOn = wdoApplyDescriptor<int64_t>(
                *this, descriptor, ctx, matched,
                [&](auto& parsed, const std::string& key, int64_t def) { return getInt64(parsed, key, def); });
        }
        if (!matched) {
            goOn = wdoApplyDescriptor<bool>(
                *this, descriptor, ctx, matched,
                [&](auto& parsed, const std::string& key, bool def) { return getBool(parsed, key, def); });
        }
        if (!matched) {
            goOn = wdoApplyDescriptor<double>(
                *this, descriptor, ctx, matched,
                [&](auto& parsed, const std::string& key, double def) { return getDouble(parsed, key, def); });
        }
        if (!goOn) {
            return;
        }
    }
}
