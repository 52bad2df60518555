#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wfs-common-nextarch/ccapi/WfsBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsDirectoryStats.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatusExtendedInfo.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsMigrateImportBlockInfoProto.h"
#include "wfs-common-nextarch/ccapi/WfsObjImportBlockInfoProto.h"
#include "wfs-common-nextarch/ccapi/WfsQuotaUsage.h"
#include "wfs-common-nextarch/ccapi/WfsStoragePolicyInfo.h"
#include "wfs-common-nextarch/ccapi/WfsToken.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-base/core/WcomXmlField.h"
#include "wirax-base/text/WcomPercentCoding.h"
#include "wirax-store/core/WdoAccessPolicy.h"
#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoFilePermissionExtension.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoServerDefaults.h"
#include "wirax-store/core/WdoSnapshotDiffReport.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/WdoXAttr.h"

const std::string WfsResponseXml::RESPONSE_KEY = "response";

// The parser descends once per nesting level, so a reply nested without bound would exhaust
// the stack. Replies are parsed with one flag bit of their own that changes nothing in the
// parsing; for that flag set the loop over an element's contents is replaced by the one
// below, which is the parser's own loop plus a count of the open levels. The count is per
// thread and reset before every parse, so a parse that threw leaves nothing behind.
namespace {
// Values are read from the elements themselves, so no separate text nodes are made.
constexpr int kReplyParseFlags = rapidxml::parse_no_data_nodes | (1 << 24);
thread_local int tlsReplyDepth = 0;
// The records of the reader whose body is being parsed on this thread (null otherwise).
thread_local WfsResponseXml::PageRecords* tlsPageRecords = nullptr;
// Told of every element whose contents start at depth 1 or 2, and of every child element
// parsed inside an element of depth 2.
void rxPageEnter(WfsResponseXml::PageRecords& page, rapidxml::xml_node<char>* node, int depth);
void rxPageChild(WfsResponseXml::PageRecords& page, rapidxml::xml_node<char>* parent, rapidxml::xml_node<char>* child);
void rxPageReset(WfsResponseXml::PageRecords& page);

// The zero that ends the body being parsed on this thread: the scans below read sixteen
// bytes at a time only where all sixteen lie inside the body.
thread_local const char* tlsReplyEnd = nullptr;

// Where the name starting at p ends: the first byte the parser's own table stops a name at.
// Names and texts of a reply are a few to a few dozen bytes; read byte by byte, each costs a
// table lookup per byte and ends in a mispredicted branch, while sixteen bytes compared at
// once find the same byte. The same for texts below.
inline char* rxNameEnd(char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 15) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        // The stops below a blank are all control bytes: every byte up to a blank is flagged
        // (one compare), and a flagged control byte that names may hold (the table says) ends
        // the fast scan, the rest read byte by byte.
        const __m128i lowest = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v);
        const __m128i stop = _mm_or_si128(_mm_or_si128(lowest, is('/')), _mm_or_si128(is('>'), is('?')));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop)); mask != 0) {
            p += __builtin_ctz(mask);
            if (!rapidxml::internal::lookup_tables<0>::lookup_node_name[static_cast<unsigned char>(*p)]) return p;
            break;
        }
        p += 16;
    }
#endif
    while (rapidxml::internal::lookup_tables<0>::lookup_node_name[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// The end of a text that needs no translation: its first zero, "&" or "<".
inline char* rxPureTextEnd(char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 15) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i stop = _mm_or_si128(_mm_or_si128(is('\0'), is('&')), is('<'));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop)); mask != 0) {
            return p + __builtin_ctz(mask);
        }
        p += 16;
    }
#endif
    while (rapidxml::internal::lookup_tables<0>::lookup_text_pure_no_ws[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// Where the closing tag at p ("</" then the name) ends, past its ">", when it spells the
// element's own name and then ">" at once; null otherwise, for the parser's own reading of
// a closing tag. The parser reads the name bytes there and then blanks up to the ">": for
// the opening name again (all of whose bytes are name bytes, as they were read as a name)
// followed by ">", that reading ends at the same place, so comparing the two names (one
// sixteen-byte compare for most names) stands for a scan of the name and a skip of blanks.
inline char* rxClosingTagEnd(char* p, const char* name, size_t size, const char* end) {
    char* const q = p + 2;
    if (static_cast<size_t>(end - q) <= size) return nullptr;
#if defined(__SSE2__)
    // A name lies in the body before the tag (an empty one may be the parser's own empty
    // text), so both sixteen bytes lie inside the body.
    if (size != 0 && size < 16 && end - q >= 16) {
        const __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(name)));
        const unsigned want = (1u << size) - 1;
        if ((static_cast<unsigned>(_mm_movemask_epi8(same)) & want) != want || q[size] != '>') return nullptr;
        return q + size + 1;
    }
#endif
    for (size_t i = 0; i < size; ++i) {
        if (q[i] != name[i]) return nullptr;
    }
    return q[size] == '>' ? q + size + 1 : nullptr;
}
}  // namespace

template <>
template <>
void rapidxml::xml_document<char>::parse_node_contents<kReplyParseFlags>(char*& text, xml_node<char>* node) {
    constexpr int Flags = kReplyParseFlags;
    const int depth = ++tlsReplyDepth;
    if (depth > WfsResponseXml::kMaxDepth) throw parse_error("nested too deep", text);
    WfsResponseXml::PageRecords* page = depth <= 2 ? tlsPageRecords : nullptr;
    if (page != nullptr) rxPageEnter(*page, node, depth);
    // Most elements of a reply are one field: a name and a plain text, "<name>text</name>".
    // Such an element (text points past its "<") is read here in one go, into the very node,
    // texts and cut marks the parser makes of it; anything else (attributes, blanks in the
    // tag, entities, mixed contents, an error) is left untouched to the parser, from its "<".
    // Most others hold elements only: their tag is read here too, their contents as the
    // parser reads the contents of an element without attributes.
    const char* const end = tlsReplyEnd;
    auto parseLeaf = [this, end](char*& text, int depth, WfsResponseXml::PageRecords* page) -> xml_node<char>* {
        char* p = text;
        if (*p == '!' || *p == '?' || depth + 1 > WfsResponseXml::kMaxDepth) return nullptr;
        char* const name = p;
        p = rxNameEnd(p, end);
        if (p == name || *p != '>') return nullptr;
        char* const nameEnd = p++;
        char* const value = p;
        // Only blanks: no value, as the parser skips blanks before a closing tag.
        skip<whitespace_pred, Flags>(p);
        const bool ofElements = p[0] == '<' && p[1] != '/';
        const bool hasText = *p != '<';
        char* valueEnd = nullptr;
        if (!ofElements) {
            p = rxPureTextEnd(p, end);
            if (p[0] != '<' || p[1] != '/') return nullptr;
            valueEnd = p;
            if (char* const after = rxClosingTagEnd(p, name, nameEnd - name, end)) {
                p = after - 1;
            } else {
                p = rxNameEnd(p + 2, end);
                skip<whitespace_pred, Flags>(p);
                if (*p != '>') return nullptr;
            }
        }
        xml_node<char>* leaf = this->allocate_node(node_element);
        leaf->name(name, nameEnd - name);
        if (ofElements) {
            text = value;
            this->parse_node_contents<Flags>(text, leaf);
            *nameEnd = '\0';
            return leaf;
        }
        if (page != nullptr && depth + 1 <= 2) rxPageEnter(*page, leaf, depth + 1);
        if (hasText) {
            leaf->value(value, valueEnd - value);
            *valueEnd = '\0';
        }
        *nameEnd = '\0';
        text = p + 1;
        return leaf;
    };
    while (true) {
        char* contentsStart = text;
        skip<whitespace_pred, Flags>(text);
        char next = *text;
    afterData:
        switch (next) {
            case '<':
                if (text[1] == '/') {
                    if (char* const after = rxClosingTagEnd(text, node->name(), node->name_size(), end)) {
                        text = after;
                        --tlsReplyDepth;
                        return;
                    }
                    text = rxNameEnd(text + 2, end);
                    skip<whitespace_pred, Flags>(text);
                    if (*text != '>') throw parse_error("expected >", text);
                    ++text;
                    --tlsReplyDepth;
                    return;
                }
                ++text;
                if (xml_node<char>* child = parseLeaf(text, depth, page);
                    child != nullptr || (child = parse_node<Flags>(text)) != nullptr) {
                    node->append_node(child);
                    if (page != nullptr && depth == 2) rxPageChild(*page, node, child);
                }
                break;
            case '\0':
                throw parse_error("unexpected end of data", text);
            default:
                next = parse_and_append_data<Flags>(node, text, contentsStart);
                goto afterData;
        }
    }
}

namespace {

using RxNode = rapidxml::xml_node<char>*;

RxNode rxFirstChild(RxNode node, const char* name) {
    if (node == nullptr) return nullptr;
    return node->first_node(name, 0, true);
}

// A path or name, percent-decoded when it holds an escape ("+" is a blank). False on a
// malformed escape and on a zero byte (escaped or a character reference): no name holds
// one, and it would cut the name short wherever the name is used as a C string, so that a
// fixer would act on another file than the one listed.
bool rxDecodePath(std::string_view text, std::string& out) {
    out.clear();
    // One pass over the text (a search for a set of characters looks each one up in the set).
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '%' || c == '+'; })) {
        out.assign(text);
    } else {
        out.reserve(text.size());  // decoding never lengthens: one allocation, not one per doubling
        if (!WcomPercentCoding::decode(text, out)) return false;
    }
    return out.find('\0') == std::string::npos;
}

// The blanks of the "C" locale, tested without consulting the locale.
inline bool rxIsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whole-text decimal parse with blanks allowed around the number. Negative numbers are
// refused for unsigned fields.
bool rxParseDecimalSlow(std::string_view text, bool isSigned, int64_t& signedOut, uint64_t& unsignedOut);

// Eight bytes of a text as one word, the first byte lowest.
inline uint64_t rxLoad8(const char* p) {
    uint64_t word;
    __builtin_memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// Whether all eight bytes of a word are decimal digits: each has 3 for its high half, and
// still has once 6 is added to it (a byte above '9' carries into 4).
inline bool rxEightDigits(uint64_t word) {
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
    return ((word & kHigh) | (((word + 0x0606060606060606) & kHigh) >> 4)) == 0x3333333333333333;
}

// The number eight digits spell, the first byte the most significant digit: pairs, then
// fours, then the eight combined, with multiplies instead of a step per digit.
inline uint64_t rxEightDigitsValue(uint64_t word) {
    word -= 0x3030303030303030;
    word = word * 10 + (word >> 8);
    return ((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
            ((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
           32;
}

inline bool rxParseDecimal(std::string_view text, bool isSigned, int64_t& signedOut, uint64_t& unsignedOut) {
    // Most values are a few plain digits: up to 18 of them cannot overflow. Ids, lengths and
    // offsets have ten or more, so eight are read at a time while they are all digits.
    if (!text.empty() && text.size() <= 18) [[likely]] {
        uint64_t value = 0;
        size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            const uint64_t word = rxLoad8(text.data() + i);
            if (!rxEightDigits(word)) break;
            value = value * 100000000 + rxEightDigitsValue(word);
        }
        // The last few digits after whole words of digits: the eight bytes that end the text,
        // the ones already read turned into leading zeros.
        if (i >= 8 && i < text.size() && text.size() - i < 8) {
            static constexpr uint64_t kPowersOfTen[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
            const size_t left = text.size() - i;
            const uint64_t tail = ~uint64_t{0} << (8 * (8 - left));
            const uint64_t word = (rxLoad8(text.data() + text.size() - 8) & tail) | (0x3030303030303030 & ~tail);
            if (rxEightDigits(word)) {
                value = value * kPowersOfTen[left] + rxEightDigitsValue(word);
                i = text.size();
            }
        }
        for (; i < text.size(); ++i) {
            unsigned digit = static_cast<unsigned char>(text[i]) - '0';
            if (digit > 9) break;
            value = value * 10 + digit;
        }
        if (i == text.size()) [[likely]] {
            signedOut = static_cast<int64_t>(value);
            unsignedOut = value;
            return true;
        }
    }
    return rxParseDecimalSlow(text, isSigned, signedOut, unsignedOut);
}

// Blanks, a plus sign, long or signed texts.
bool rxParseDecimalSlow(std::string_view text, bool isSigned, int64_t& signedOut, uint64_t& unsignedOut) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && rxIsBlank(text[begin])) ++begin;
    while (end > begin && rxIsBlank(text[end - 1])) --end;
    // One sign at most, and a digit right after it: from_chars reads a '-' itself, which
    // after a '+' would be a second sign.
    const bool plus = begin < end && text[begin] == '+';
    if (plus) ++begin;
    const size_t digit = !plus && begin < end && text[begin] == '-' ? begin + 1 : begin;
    if (digit >= end || text[digit] < '0' || text[digit] > '9') return false;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    if (isSigned) {
        auto [ptr, ec] = std::from_chars(first, last, signedOut);
        return ec == std::errc() && ptr == last;
    }
    if (*first == '-') return false;
    auto [ptr, ec] = std::from_chars(first, last, unsignedOut);
    return ec == std::errc() && ptr == last;
}

// A number that has no default: a present, non-empty decimal within [min, max]. Fields whose
// absent-value default would stand for a real mode, id or type are read this way.
enum class RxBounded { kRead, kEmpty, kNotOfType, kOutOfRange };

template <typename T>
RxBounded rxParseBounded(std::string_view text, T min, T max, T& out) {
    static_assert(std::is_signed_v<T>);
    if (text.empty()) return RxBounded::kEmpty;
    int64_t value = 0;
    uint64_t unused = 0;
    if (!rxParseDecimal(text, true, value, unused) || value < std::numeric_limits<T>::min() ||
        value > std::numeric_limits<T>::max()) {
        return RxBounded::kNotOfType;
    }
    if (value < min || value > max) return RxBounded::kOutOfRange;
    out = static_cast<T>(value);
    return RxBounded::kRead;
}

// The failure of a bounded field, with its log line: a text that is no number of the field's
// type fails as the typed getters fail, one outside the field's own range names the field.
template <typename T>
WfsResponseXml::StatusPtr rxInvalidBounded(RxBounded how, const char* getter, const char* what, std::string_view text) {
    const char* type = sizeof(T) == 2 ? "short" : sizeof(T) == 4 ? "int" : "long";
    const std::string shown = how == RxBounded::kEmpty ? std::string(" (empty)") : std::string(text);
    const std::string message =
        std::string(" Invalid ") + (how == RxBounded::kNotOfType ? type : what) + " value" + shown;
    LOG(INFO) << getter << message;
    return WfsStatus::Corruption(message);
}

}  // namespace

WfsResponseXml::StatusPtr WfsResponseXml::parseResponse(const StringPtr& body) {
    // Nothing of an earlier reply may be read once its body is released.
    parsed_ = false;
    responseNode_ = nullptr;
    document_.clear();
    rxPageReset(*pageRecords_);
    body_ = body ? body : std::make_shared<std::string>();
    try {
        struct Install {
            WfsResponseXml::PageRecords* saved;
            explicit Install(WfsResponseXml::PageRecords* page) : saved(tlsPageRecords) { tlsPageRecords = page; }
            ~Install() { tlsPageRecords = saved; }
        } install(pageRecords_.get());
        tlsReplyDepth = 0;
        tlsReplyEnd = body_->data() + body_->size();
        document_.parse<kReplyParseFlags>(body_->data());
    } catch (const rapidxml::parse_error&) {
        document_.clear();
        rxPageReset(*pageRecords_);
        LOG(INFO) << "parseResponse"
                  << " Bad Rest Response";
        return WfsStatus::Corruption("Bad Rest Response");
    }
    for (RxNode child = document_.first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_element &&
            std::string_view(child->name(), child->name_size()) == RESPONSE_KEY) {
            responseNode_ = child;
            parsed_ = true;
            return WfsStatus::OK();
        }
    }
    LOG(INFO) << "parseResponse"
              << " Missing response";
    return WfsStatus::Corruption("Missing response key");
}

WfsResponseXml::StatusPtr WfsResponseXml::getNodeString(Node node, const char* name, StringPtr& out,
                                                        const StringPtr& defaultValue, bool required) {
    std::string_view text;
    bool present = false;
    StatusPtr status = findText(node, name, required, text, &present);
    if (status->ok()) out = present ? std::make_shared<std::string>(text) : defaultValue;
    return status;
}

// The text of the first child `name` as a view into the body (no copy); empty when absent.
WfsResponseXml::StatusPtr WfsResponseXml::findText(Node node, const char* name, bool required, std::string_view& text,
                                                   bool* present) {
    const auto found = WcomXmlField::text(parsed_ ? node : nullptr, name, required, text);
    if (found == WcomXmlField::Found::kNoNode) return WfsStatus::Corruption("Bad Rest Response");
    if (found == WcomXmlField::Found::kMissing) {
        return WfsStatus::Corruption(std::string("Not Found required value : ") + (name != nullptr ? name : ""));
    }
    if (present != nullptr) *present = found == WcomXmlField::Found::kText;
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getNodeBool(Node node, const char* name, bool& out, bool defaultValue,
                                                      bool required) {
    std::string_view view;
    StatusPtr status = findText(node, name, required, view);
    if (!status->ok()) return status;
    if (view.empty()) {
        out = defaultValue;
        return WfsStatus::OK();
    }
    // Only two spellings, in any letter case; compared without copying the text.
    auto sameIgnoringCase = [&view](std::string_view word) {
        return view.size() == word.size() && std::equal(view.begin(), view.end(), word.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    if (sameIgnoringCase("true")) {
        out = true;
    } else if (sameIgnoringCase("false")) {
        out = false;
    } else {
        const std::string text(view);
        LOG(INFO) << "getNodeBool"
                  << " Invalid bool value" << text;
        return WfsStatus::Corruption(" Invalid bool value" + text);
    }
    return WfsStatus::OK();
}

template <typename T>
WfsResponseXml::StatusPtr WfsResponseXml::readInteger(Node node, const char* name, const char* getter, const char* what,
                                                      T& out, T defaultValue, bool required) {
    std::string_view text;
    StatusPtr status = findText(node, name, required, text);
    if (!status->ok()) return status;
    if (text.empty()) {
        out = defaultValue;
        return WfsStatus::OK();
    }
    constexpr bool isSigned = std::is_signed_v<T>;
    int64_t s = 0;
    uint64_t u = 0;
    bool good = rxParseDecimal(text, isSigned, s, u);
    if constexpr (isSigned) {
        good = good && s >= std::numeric_limits<T>::min() && s <= std::numeric_limits<T>::max();
    } else {
        good = good && u <= std::numeric_limits<T>::max();
    }
    if (!good) {
        LOG(INFO) << getter << " Invalid " << what << " value" << text;
        return WfsStatus::Corruption(std::string(" Invalid ") + what + " value" + std::string(text));
    }
    out = isSigned ? static_cast<T>(s) : static_cast<T>(u);
    return WfsStatus::OK();
}

template <typename T>
WfsResponseXml::StatusPtr WfsResponseXml::readBounded(Node node, const char* name, const char* getter, T& out, T min,
                                                      T max) {
    std::string_view text;
    StatusPtr status = findText(node, name, true, text);
    if (!status->ok()) return status;
    const RxBounded how = rxParseBounded(text, min, max, out);
    return how == RxBounded::kRead ? WfsStatus::OK() : rxInvalidBounded<T>(how, getter, name, text);
}

WfsResponseXml::StatusPtr WfsResponseXml::getNodeShort(Node node, const char* name, int16_t& out, int16_t defaultValue,
                                                       bool required) {
    return readInteger(node, name, "getNodeShort", "short", out, defaultValue, required);
}

WfsResponseXml::StatusPtr WfsResponseXml::getNodeInt(Node node, const char* name, int32_t& out, int32_t defaultValue,
                                                     bool required) {
    return readInteger(node, name, "getNodeInt", "int", out, defaultValue, required);
}

WfsResponseXml::StatusPtr WfsResponseXml::getNodeLong(Node node, const char* name, int64_t& out, int64_t defaultValue,
                                                      bool required) {
    return readInteger(node, name, "getNodeLong", "long", out, defaultValue, required);
}

WfsResponseXml::StatusPtr WfsResponseXml::getNodeUint32(Node node, const char* name, uint32_t& out,
                                                        uint32_t defaultValue, bool required) {
    return readInteger(node, name, "getNodeUint32", "uint32", out, defaultValue, required);
}

WfsResponseXml::StatusPtr WfsResponseXml::getNodeUint64(Node node, const char* name, uint64_t& out,
                                                        uint64_t defaultValue, bool required) {
    return readInteger(node, name, "getNodeUint64", "uint64", out, defaultValue, required);
}

WfsResponseXml::StatusPtr WfsResponseXml::getPath(Node node, const char* name, StringPtr& out,
                                                  const StringPtr& defaultValue, bool required) {
    StringPtr text;
    StatusPtr status = getNodeString(node, name, text, defaultValue, required);
    if (!status->ok()) return status;
    if (!text || text->empty()) {
        out = text;
        return WfsStatus::OK();
    }
    std::string decoded;
    if (!rxDecodePath(*text, decoded)) {
        return std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Failed to decode path: " + *text);
    }
    out = std::make_shared<std::string>(std::move(decoded));
    return WfsStatus::OK();
}

// ---- file statuses ----------------------------------------------------------------------
//
// A listing page holds thousands of statuses of about twenty fields each, so a status is
// read in one pass over its children (each child's name picks its slot), numbers are read
// without a status object per field, and the records, permissions and strings of a page
// come from one block per page. The fields are then taken in the fixed order below, so the
// first failure reported is the same as if each were looked up by name.

namespace {

enum RxStatusField : uint8_t {
    kFileId,
    kLength,
    kPath,
    kPermission,
    kHasAcl,
    kOwner,
    kOwnerGroup,
    kMtime,
    kAtime,
    kSymlink,
    kIsDir,
    kStoragePolicy,
    kFsState,
    kStorageState,
    kChildNum,
    kBlockSize,
    kDeltaGeneration,
    kBackendLocation,
    kReplication,
    kExtended,
    kStatusFieldCount
};

constexpr std::string_view kStatusFieldNames[kStatusFieldCount] = {
    "fileId",      "length",       "path",     "permission", "hasAcl",          "owner",
    "ownerGroup",  "mtime",        "atime",    "symlink",    "isDir",           "storagePolicy",
    "fsState",     "storageState", "childNum", "blockSize",  "deltaGeneration", "backendLocation",
    "replication", "extended",
};

// The slot of a child name, or -1: told apart by length and first letter, then confirmed
// with a compare of known length (which the compiler turns into a few word compares).
template <size_t N>
inline bool rxNameIs(const char* name, const char (&word)[N]) {
    return __builtin_memcmp(name, word, N - 1) == 0;
}

// Equal bytes of a short name, compared in line: a call to the library's compare costs more
// than the compare itself for names of a few letters, and a reply holds thousands of them.
inline bool rxSameName(const char* a, const char* b, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Equal bytes of two texts of a few dozen bytes, a word at a time.
inline bool rxSameBytes(const char* a, const char* b, size_t size) {
    if (size < 8) return rxSameName(a, b, size);
    for (size_t i = 0; i + 8 < size; i += 8) {
        if (rxLoad8(a + i) != rxLoad8(b + i)) return false;
    }
    return rxLoad8(a + size - 8) == rxLoad8(b + size - 8);
}

int rxStatusFieldOf(const char* n, size_t size) {
    switch (size) {
        case 4:
            return rxNameIs(n, "path") ? kPath : -1;
        case 5:
            switch (n[0]) {
                case 'o':
                    return rxNameIs(n, "owner") ? kOwner : -1;
                case 'm':
                    return rxNameIs(n, "mtime") ? kMtime : -1;
                case 'a':
                    return rxNameIs(n, "atime") ? kAtime : -1;
                case 'i':
                    return rxNameIs(n, "isDir") ? kIsDir : -1;
                default:
                    return -1;
            }
        case 6:
            switch (n[0]) {
                case 'f':
                    return rxNameIs(n, "fileId") ? kFileId : -1;
                case 'l':
                    return rxNameIs(n, "length") ? kLength : -1;
                case 'h':
                    return rxNameIs(n, "hasAcl") ? kHasAcl : -1;
                default:
                    return -1;
            }
        case 7:
            return rxNameIs(n, "symlink") ? kSymlink : rxNameIs(n, "fsState") ? kFsState : -1;
        case 8:
            return rxNameIs(n, "childNum") ? kChildNum : rxNameIs(n, "extended") ? kExtended : -1;
        case 9:
            return rxNameIs(n, "blockSize") ? kBlockSize : -1;
        case 10:
            return rxNameIs(n, "permission") ? kPermission : rxNameIs(n, "ownerGroup") ? kOwnerGroup : -1;
        case 11:
            return rxNameIs(n, "replication") ? kReplication : -1;
        case 12:
            return rxNameIs(n, "storageState") ? kStorageState : -1;
        case 13:
            return rxNameIs(n, "storagePolicy") ? kStoragePolicy : -1;
        case 15:
            return rxNameIs(n, "deltaGeneration")   ? kDeltaGeneration
                   : rxNameIs(n, "backendLocation") ? kBackendLocation
                                                    : -1;
        default:
            return -1;
    }
}

// The first child of each of N names, found in one pass over the children.
template <size_t N>
struct RxChildren {
    const std::string_view* names;
    RxNode node[N] = {};

    // Small name sets: each child's name is compared with the set.
    RxChildren(RxNode parent, const std::string_view (&set)[N]) : names(set) {
        for (RxNode child = parent->first_node(); child != nullptr; child = child->next_sibling()) {
            const std::string_view name(child->name(), child->name_size());
            for (size_t i = 0; i < N; ++i) {
                // Length and first letter tell most names apart before any compare.
                if (node[i] == nullptr && name.size() == set[i].size() && !name.empty() && name[0] == set[i][0] &&
                    rxSameName(name.data(), set[i].data(), name.size())) {
                    node[i] = child;
                    break;
                }
            }
        }
    }
    std::string_view text(int f) const {
        return node[f] != nullptr ? std::string_view(node[f]->value(), node[f]->value_size()) : std::string_view();
    }

protected:
    explicit RxChildren(const std::string_view* set) : names(set) {}
};

// A status has about twenty fields: each child's name picks its slot directly.
struct RxStatusChildren : RxChildren<kStatusFieldCount> {
    explicit RxStatusChildren(RxNode status) : RxChildren(kStatusFieldNames) {
        for (RxNode child = status->first_node(); child != nullptr; child = child->next_sibling()) {
            int slot = rxStatusFieldOf(child->name(), child->name_size());
            if (slot >= 0 && node[slot] == nullptr) node[slot] = child;
        }
    }
};

// Field readers over a collected child; the failures are the getters' own, with their logs.
template <class Children>
struct RxFieldReader {
    const Children& c;
    WfsResponseXml::StatusPtr& failure;
    // A quiet reader only says that a field did not read: the caller reads it again aloud.
    bool quiet = false;

    bool missing(int f, bool required) {
        if (c.node[f] != nullptr || !required) [[likely]]
            return false;
        return reportMissing(f);
    }
    [[gnu::noinline]] bool reportMissing(int f) {
        if (quiet) return true;
        LOG(WARNING) << "getNodeString"
                     << " Not Found required value : " << c.names[f];
        failure = WfsStatus::Corruption("Not Found required value : " + std::string(c.names[f]));
        return true;
    }
    template <class T>
    bool number(int f, bool required, T defaultValue, T& out, const char* getter, const char* what) {
        if (missing(f, required)) return false;
        std::string_view view = c.text(f);
        out = defaultValue;
        if (view.empty()) return true;
        int64_t value = 0;
        uint64_t unused = 0;
        if (!rxParseDecimal(view, true, value, unused) || value < std::numeric_limits<T>::min() ||
            value > std::numeric_limits<T>::max()) [[unlikely]] {
            return reportInvalid(getter, what, view);
        }
        out = static_cast<T>(value);
        return true;
    }
    // Out of line, so that the reading of a number stays small enough to be made in place.
    [[gnu::noinline, gnu::cold]] bool reportInvalid(const char* getter, const char* what, std::string_view view) {
        if (quiet) return false;
        LOG(INFO) << getter << " Invalid " << what << " value" << view;
        failure = WfsStatus::Corruption(std::string(" Invalid ") + what + " value" + std::string(view));
        return false;
    }
    bool readLong(int f, bool required, int64_t def, int64_t& out) {
        return number<int64_t>(f, required, def, out, "getNodeLong", "long");
    }
    bool readInt(int f, bool required, int32_t def, int32_t& out) {
        return number<int32_t>(f, required, def, out, "getNodeInt", "int");
    }
    bool readShort(int f, bool required, int16_t def, int16_t& out) {
        return number<int16_t>(f, required, def, out, "getNodeShort", "short");
    }
    // A required field with no default (see rxParseBounded).
    template <class T>
    bool readBounded(int f, T min, T max, T& out, const char* getter) {
        if (missing(f, true)) return false;
        const std::string_view view = c.text(f);
        const RxBounded how = rxParseBounded(view, min, max, out);
        if (how == RxBounded::kRead) return true;
        if (!quiet) failure = rxInvalidBounded<T>(how, getter, c.names[f].data(), view);
        return false;
    }
    // A file id is never negative (the record keeps it unsigned), and a mode is a
    // non-negative short: -1 would read as every right and the sticky bit (01777).
    bool readFileId(int f, int64_t& out) {
        return readBounded<int64_t>(f, 0, std::numeric_limits<int64_t>::max(), out, "getFileInfo");
    }
    bool readMode(int f, int16_t& out) {
        return readBounded<int16_t>(f, 0, std::numeric_limits<int16_t>::max(), out, "getFileInfo");
    }
    bool readBool(int f, bool& out, bool required = false) {
        if (missing(f, required)) return false;
        std::string_view view = c.text(f);
        out = false;
        if (view.empty()) return true;
        auto same = [&view](std::string_view word) {
            return view.size() == word.size() &&
                   std::equal(view.begin(), view.end(), word.begin(), [](char a, char b) { return (a | 0x20) == b; });
        };
        if (same("true")) {
            out = true;
        } else if (!same("false")) {
            if (quiet) return false;
            LOG(INFO) << "getNodeBool"
                      << " Invalid bool value" << view;
            failure = WfsStatus::Corruption(" Invalid bool value" + std::string(view));
            return false;
        }
        return true;
    }
    bool readPath(int f, bool required, std::string& out) {
        if (missing(f, required)) return false;
        std::string_view view = c.text(f);
        if (!rxDecodePath(view, out)) {
            failure =
                std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Failed to decode path: " + std::string(view));
            return false;
        }
        return true;
    }
};

}  // namespace

// Named, not anonymous: the reader's page records hold an allocator.
namespace wfs_reply_page {

// Where the records, strings and permissions of decoded statuses live: blocks shared by the
// records of a page (one allocation per kind, not one per field), or, for a single status,
// allocations of their own. A record holds its strings and permission, so those live in a
// block of their own that the records' block holds: were they together, the records would
// hold their own block and it would never be freed.
struct RxStatusParts {
    std::vector<WdoFilePermissionExtension> permissions;
    std::vector<std::string> strings;
};

struct RxStatusPage {
    std::vector<WfsFileStatus> records;
    std::shared_ptr<RxStatusParts> parts = std::make_shared<RxStatusParts>();

    // A path per entry, and an owner and a group whenever they differ from the entry
    // before (in a listing of many owners, at nearly every entry): room for all three, so
    // that no entry's strings fall back to allocations of their own (the vectors never move).
    explicit RxStatusPage(size_t count) {
        records.reserve(count);
        parts->permissions.reserve(count);
        parts->strings.reserve(3 * count + 16);
    }
};

class RxStatusAllocator {
public:
    explicit RxStatusAllocator(std::shared_ptr<RxStatusPage> page = nullptr) : page_(std::move(page)) {}

    // For pages whose length is not known ahead: a new block of `count` records once the
    // current one is full.
    void reserveNext(size_t count) {
        if (!page_ || page_->records.size() == page_->records.capacity()) page_ = std::make_shared<RxStatusPage>(count);
    }

    std::shared_ptr<std::string> string(std::string&& text) {
        if (!page_ || page_->parts->strings.size() == page_->parts->strings.capacity()) {
            return std::make_shared<std::string>(std::move(text));
        }
        const auto& parts = page_->parts;
        return {parts, &parts->strings.emplace_back(std::move(text))};
    }
    std::shared_ptr<WdoFilePermission> permission(int16_t mode, bool acl) {
        if (!page_ || page_->parts->permissions.size() == page_->parts->permissions.capacity()) {
            return std::make_shared<WdoFilePermissionExtension>(mode, acl);
        }
        const auto& parts = page_->parts;
        return {parts, &parts->permissions.emplace_back(mode, acl)};
    }
    // Owners and groups repeat from one entry to the next: a page shares one string between
    // neighbours with the same text.
    std::shared_ptr<std::string> repeated(int slot, std::string_view text) {
        std::shared_ptr<std::string>& last = last_[slot];
        if (page_ && last && *last == text) return last;
        last = string(std::string(text));
        return last;
    }
    std::shared_ptr<WfsFileStatus> record() {
        if (!page_ || page_->records.size() == page_->records.capacity()) return std::make_shared<WfsFileStatus>();
        return {page_, &page_->records.emplace_back()};
    }

private:
    std::shared_ptr<RxStatusPage> page_;
    std::shared_ptr<std::string> last_[2];
};

}  // namespace wfs_reply_page

namespace {

using wfs_reply_page::RxStatusAllocator;
using wfs_reply_page::RxStatusPage;

// Fills status from the children of a "status" element, in the fixed order; the fields read
// before a failure keep their new values. False with the failure in `failure`.
// A quiet fill (reader null) reads no extended information: it reports that it did not read.
bool rxFillStatus(WfsResponseXml* reader, RxNode node, WfsFileStatus& status, RxStatusAllocator& alloc,
                  WfsResponseXml::StatusPtr& failure) {
    RxStatusChildren children(node);
    RxFieldReader<RxStatusChildren> r{children, failure, reader == nullptr};
    int64_t i64 = 0;
    int32_t i32 = 0;
    int16_t i16 = 0;
    bool flag = false;
    std::string text;
    if (!r.readFileId(kFileId, i64)) return false;
    status.setFileId(static_cast<uint64_t>(i64));
    if (!r.readLong(kLength, true, -1, i64)) return false;
    status.setLen(i64);
    if (!r.readPath(kPath, true, text)) return false;
    status.setPath(alloc.string(std::move(text)));
    int16_t mode = 0;
    if (!r.readMode(kPermission, mode)) return false;
    if (!r.readBool(kHasAcl, flag)) return false;
    status.setPermission(alloc.permission(mode, flag));
    if (r.missing(kOwner, true)) return false;
    status.setOwner(alloc.repeated(0, children.text(kOwner)));
    if (r.missing(kOwnerGroup, true)) return false;
    status.setGroup(alloc.repeated(1, children.text(kOwnerGroup)));
    if (!r.readLong(kMtime, true, -1, i64)) return false;
    status.setModificationTime(i64);
    if (!r.readLong(kAtime, true, -1, i64)) return false;
    status.setAccessTime(i64);
    if (children.node[kSymlink] != nullptr) status.setSymlink(alloc.string(std::string(children.text(kSymlink))));
    if (!r.readBool(kIsDir, flag)) return false;
    status.setIsdir(flag);
    if (!r.readInt(kStoragePolicy, true, 0, i32)) return false;
    status.setStoragePolicy(i32);
    if (!r.readInt(kFsState, false, 0, i32)) return false;
    status.setFsState(i32);
    if (!r.readInt(kStorageState, false, 0, i32)) return false;
    status.setStorageState(i32);
    // The count is kept in 32 bits: a larger count is refused, not cut.
    if (!r.readInt(kChildNum, false, 0, i32)) return false;
    status.setChildrenNum(i32);
    if (!r.readLong(kBlockSize, false, 0, i64)) return false;
    status.setBlockSize(i64);
    if (!r.readLong(kDeltaGeneration, false, 0, i64)) return false;
    status.setDeltaGeneration(i64);
    std::string_view location = children.text(kBackendLocation);
    if (children.node[kBackendLocation] == nullptr || location == WfsConstant::KVY_DEFAULT_BACKEND_LOCATION) {
        // A new record already holds the shared default.
        if (status.getBackendLocation() != WfsConstant::KVY_DEFAULT_BACKEND_LOCATION_PTR) {
            status.setBackendLocation(WfsConstant::KVY_DEFAULT_BACKEND_LOCATION_PTR);
        }
    } else {
        status.setBackendLocation(alloc.string(std::string(location)));
    }
    if (!r.readShort(kReplication, false, 0, i16)) return false;
    status.setReplication(i16);

    RxNode extended = children.node[kExtended];
    if (extended != nullptr) {
        if (reader == nullptr) return false;
        auto info = std::make_shared<WfsFileStatusExtendedInfo>();
        status.setExtendedInfo(info);
        int64_t convertTime = -1;
        auto st = reader->getNodeLong(extended, "storageConvertTime", convertTime, -1, false);
        if (!st->ok()) return failure = st, false;
        info->storageConvertTime = convertTime;
        RxNode policyNode = WcomXmlField::child(extended, "storagePolicyInfo");
        if (policyNode != nullptr) {
            auto policy = std::make_shared<WfsStoragePolicyInfo>();
            int32_t restoreDays = -1;
            if (!(st = reader->getNodeInt(policyNode, "restoreDays", restoreDays, -1, false))->ok()) {
                return failure = st, false;
            }
            policy->setRestoreDays(restoreDays);
            info->storagePolicyInfo = policy;
        }
    }
    return true;
}

}  // namespace

// A listing page of thousands of entries is read while it is parsed: each "status" entry of
// the first "fileStatuses" of the reply is read as soon as its element is complete, while
// its nodes are still in the cache, instead of walking the whole tree again afterwards.
// Those entries are read quietly; the first that does not read (or that holds extended
// information) drops them all, and the page is then read from the tree when asked for, with
// the usual statuses and logs. The records are handed out once, to the first reader of that
// very element; any other reading reads the tree.
namespace wfs_reply_page {
struct RxBlockRecords;

// Whether records read while parsing are those of a list when it is read: nothing changes
// the tree after the parse (its nodes are handed out to be read, never written), and every
// child the parser appends to the list is seen, in order. So the list still holds the
// entries read when its first and last child are the ones seen, which is checked without
// walking the list a second time (a page of thousands of entries is out of the cache by
// then).
struct RxSeenChildren {
    rapidxml::xml_node<char>* first = nullptr;
    rapidxml::xml_node<char>* last = nullptr;
    void saw(rapidxml::xml_node<char>* child) {
        if (first == nullptr) first = child;
        last = child;
    }
    // A list without children has no last child to ask for.
    bool same(rapidxml::xml_node<char>* list) const {
        return list->first_node() == first && (first == nullptr || list->last_node() == last);
    }
};
}  // namespace wfs_reply_page

namespace {
using wfs_reply_page::RxSeenChildren;
// The blocks of the first "blocks" of depth 2 in a "response" are read the same way.
void rxBlockRecordsStart(WfsResponseXml::PageRecords& page);
void rxPageBlock(WfsResponseXml::PageRecords& page, RxNode child);
}  // namespace

struct WfsResponseXml::PageRecords {
    bool inResponse = false;     // the element of depth 1 being parsed is a "response"
    RxNode blockList = nullptr;  // the first "blocks" of depth 2 inside one
    std::shared_ptr<wfs_reply_page::RxBlockRecords> blocks;
    RxNode statusList = nullptr;   // the first "fileStatuses" of depth 2 inside one
    bool statusesDropped = false;  // an entry did not read quietly
    // The first and last child of the list seen while parsing (see RxSeenChildren).
    wfs_reply_page::RxSeenChildren statusChildren;
    std::vector<std::shared_ptr<WfsFileStatus>> statuses;
    RxStatusAllocator allocator;

    void reset() {
        inResponse = false;
        blockList = nullptr;
        blocks.reset();
        statusList = nullptr;
        statusesDropped = false;
        statusChildren = {};
        statuses.clear();
        allocator = RxStatusAllocator();
    }
    void dropStatuses() {
        statusesDropped = true;
        statuses.clear();
        allocator = RxStatusAllocator();
    }
    // The records read for `list` when they are those of its entries; handed out once.
    bool takeStatuses(RxNode list, WfsResponseXml::FileStatusList& out) {
        if (list == nullptr || list != statusList || statusesDropped || !statusChildren.same(list)) return false;
        out.insert(out.end(), std::make_move_iterator(statuses.begin()), std::make_move_iterator(statuses.end()));
        dropStatuses();
        return true;
    }
};

namespace {

constexpr size_t kPageRecordsBlock = 256;

void rxPageReset(WfsResponseXml::PageRecords& page) { page.reset(); }

void rxPageEnter(WfsResponseXml::PageRecords& page, RxNode node, int depth) {
    const std::string_view name(node->name(), node->name_size());
    if (depth == 1) {
        page.inResponse = name == WfsResponseXml::RESPONSE_KEY;
    } else if (page.inResponse && page.statusList == nullptr && name == "fileStatuses") {
        page.statusList = node;
    } else if (page.inResponse && page.blockList == nullptr && name == "blocks") {
        page.blockList = node;
        rxBlockRecordsStart(page);
    }
}

void rxPageChild(WfsResponseXml::PageRecords& page, RxNode parent, RxNode child) {
    if (parent == page.blockList) return rxPageBlock(page, child);
    if (parent != page.statusList) return;
    page.statusChildren.saw(child);
    if (page.statusesDropped) return;
    if (child->type() != rapidxml::node_element || child->name_size() != 6 || !rxNameIs(child->name(), "status")) {
        return;
    }
    page.allocator.reserveNext(kPageRecordsBlock);
    auto record = page.allocator.record();
    WfsResponseXml::StatusPtr failure;
    if (!rxFillStatus(nullptr, child, *record, page.allocator, failure)) {
        page.dropStatuses();
        return;
    }
    page.statuses.push_back(std::move(record));
}

}  // namespace

WfsResponseXml::WfsResponseXml()
    : pageRecords_(std::make_unique<PageRecords>()), body_(std::make_shared<std::string>()) {}

WfsResponseXml::~WfsResponseXml() { document_.clear(); }

WfsResponseXml::StatusPtr WfsResponseXml::getFileInfo(Node node, std::shared_ptr<WfsFileStatus>& status) {
    if (!parsed_ || node == nullptr) {
        LOG(INFO) << "getNodeString"
                  << " Bad Rest Response";
        return WfsStatus::Corruption("Bad Rest Response");
    }
    RxStatusAllocator own;
    StatusPtr failure;
    return rxFillStatus(this, node, *status, own, failure) ? WfsStatus::OK() : failure;
}

WfsResponseXml::StatusPtr WfsResponseXml::getFileStatus(Node node, std::shared_ptr<WfsFileStatus>& status) {
    if (!parsed_) {
        LOG(INFO) << "getFileStatus"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    RxNode statusNode = WcomXmlField::child(node, "status");
    if (statusNode == nullptr) {
        LOG(INFO) << "getFileStatus"
                  << "Missing status";
        return WfsStatus::Corruption("Missing status");
    }
    return getFileInfo(statusNode, status);
}

WfsResponseXml::StatusPtr WfsResponseXml::getFileStatus(Node node, std::shared_ptr<WdoFileStatus>& status) {
    if (!parsed_) {
        LOG(INFO) << "getFileStatus"
                  << " Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    RxNode statusNode = rxFirstChild(node, "status");
    if (statusNode == nullptr) {
        LOG(INFO) << "getFileStatus"
                  << " Missing status";
        return WfsStatus::Corruption("Missing status");
    }
    return getFileInfo(statusNode, status);
}

WfsResponseXml::StatusPtr WfsResponseXml::getFileInfo(Node statusNode, std::shared_ptr<WdoFileStatus>& status) {
    RxStatusChildren children(statusNode);
    StatusPtr failure;
    RxFieldReader<RxStatusChildren> r{children, failure};
    WdoFileStatus& s = *status;
    int64_t i64 = 0;
    int32_t i32 = 0;
    bool flag = false;
    std::string text;
    if (!r.readFileId(kFileId, i64)) return r.failure;
    s.fileId = std::make_shared<std::string>(std::to_string(i64));
    if (!r.readLong(kLength, true, -1, i64)) return r.failure;
    s.size = i64;
    if (!r.readPath(kPath, true, text)) return r.failure;
    s.path = std::make_shared<WdoPath>(std::make_shared<std::string>(text));
    s.path->init(nullptr);
    // A bare absolute path is no URI, but it is what the service sends for a path.
    if (!s.path->valid && !text.starts_with('/')) LOG(WARNING) << "shouldn't be here, path is invalid, " << text;
    int16_t mode = 0;
    if (!r.readMode(kPermission, mode)) return r.failure;
    s.permission = std::make_shared<WdoFilePermission>(mode);
    if (!r.readBool(kHasAcl, flag)) return r.failure;
    s.permission = std::make_shared<WdoFilePermissionExtension>(mode, flag);
    if (r.missing(kOwner, true)) return r.failure;
    s.owner = std::make_shared<std::string>(children.text(kOwner));
    if (r.missing(kOwnerGroup, true)) return r.failure;
    s.group = std::make_shared<std::string>(children.text(kOwnerGroup));
    if (!r.readLong(kMtime, true, -1, i64)) return r.failure;
    s.mtime = i64;
    if (!r.readLong(kAtime, true, -1, i64)) return r.failure;
    s.atime = i64;
    bool hasSymlink = children.node[kSymlink] != nullptr;
    if (hasSymlink) {
        std::string target(children.text(kSymlink));
        s.symlink = std::make_shared<WdoPath>(std::make_shared<std::string>(target));
        s.symlink->init(nullptr);
        if (!s.symlink->valid && !target.starts_with('/')) {
            LOG(WARNING) << "shouldn't be here, path is invalid, " << target;
        }
    }
    if (!r.readBool(kIsDir, flag)) return r.failure;
    s.type = flag ? 1 : hasSymlink ? 3 : 2;
    if (!r.readInt(kStoragePolicy, true, 0, i32)) return r.failure;
    s.storagePolicy = i32;
    if (!r.readInt(kFsState, false, 0, i32)) return r.failure;
    s.fsState = i32;
    if (!r.readInt(kStorageState, false, 0, i32)) return r.failure;
    s.storageState = i32;
    if (!r.readInt(kChildNum, false, 0, i32)) return r.failure;
    s.childrenNum = i32;
    if (!r.readLong(kBlockSize, false, 0, i64)) return r.failure;
    s.blockSize = i64;
    if (!r.readLong(kDeltaGeneration, false, 0, i64)) return r.failure;
    s.deltaGeneration = i64;
    if (children.node[kBackendLocation] != nullptr) {
        s.backendLocation = std::make_shared<std::string>(children.text(kBackendLocation));
    }
    int16_t replication = 0;
    if (!r.readShort(kReplication, false, 0, replication)) return r.failure;
    s.replication = replication;
    return WfsStatus::OK();
}

namespace {

WfsResponseXml::StatusPtr rxReadStatusList(WfsResponseXml& reader, WfsResponseXml::PageRecords& page, const char* op,
                                           RxNode parent, bool parsed,
                                           std::shared_ptr<WfsResponseXml::FileStatusList>& list) {
    if (!parsed) {
        LOG(INFO) << op << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    RxNode statuses = WcomXmlField::child(parent, "fileStatuses");
    if (statuses == nullptr) {
        LOG(INFO) << op << "Missing fileStatuses";
        return WfsStatus::Corruption("Missing fileStatues");
    }
    if (!list) list = std::make_shared<WfsResponseXml::FileStatusList>();
    if (page.takeStatuses(statuses, *list)) return WfsStatus::OK();
    std::vector<RxNode> entries;
    for (RxNode entry = statuses->first_node(); entry != nullptr; entry = entry->next_sibling()) {
        if (entry->type() == rapidxml::node_element && entry->name_size() == 6 && rxNameIs(entry->name(), "status")) {
            entries.push_back(entry);
        }
    }
    RxStatusAllocator allocator(std::make_shared<RxStatusPage>(entries.size()));
    list->reserve(list->size() + entries.size());
    WfsResponseXml::StatusPtr failure;
    for (RxNode entry : entries) {
        auto record = allocator.record();
        if (!rxFillStatus(&reader, entry, *record, allocator, failure)) return failure;
        list->push_back(std::move(record));
    }
    return WfsStatus::OK();
}

}  // namespace

namespace {

WfsResponseXml::StatusPtr rxReadWdoStatusList(WfsResponseXml& reader, const char* op, RxNode parent, bool parsed,
                                              std::shared_ptr<WfsResponseXml::WdoFileStatusList>& list) {
    if (!parsed) {
        LOG(INFO) << op << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    RxNode statuses = rxFirstChild(parent, "fileStatuses");
    if (statuses == nullptr) {
        LOG(INFO) << op << "Missing fileStatuses";
        return WfsStatus::Corruption("Missing fileStatues");
    }
    if (!list) list = std::make_shared<WfsResponseXml::WdoFileStatusList>();
    for (RxNode entry = statuses->first_node(); entry != nullptr; entry = entry->next_sibling()) {
        if (entry->type() != rapidxml::node_element || entry->name_size() != 6 || !rxNameIs(entry->name(), "status")) {
            continue;
        }
        auto record = std::make_shared<WdoFileStatus>();
        auto status = reader.getFileInfo(entry, record);
        if (!status->ok()) return status;
        list->push_back(std::move(record));
    }
    return WfsStatus::OK();
}

}  // namespace

WfsResponseXml::StatusPtr WfsResponseXml::getFileStatuses(Node, std::shared_ptr<WdoFileStatusList>& list) {
    return rxReadWdoStatusList(*this, "getFileStatuses", responseNode_, parsed_, list);
}

WfsResponseXml::StatusPtr WfsResponseXml::getNodeFileStatuses(Node node, std::shared_ptr<WdoFileStatusList>& list) {
    return rxReadWdoStatusList(*this, "getNodeFileStatuses", node, parsed_, list);
}

WfsResponseXml::StatusPtr WfsResponseXml::getFileStatuses(Node, std::shared_ptr<FileStatusList>& list) {
    return rxReadStatusList(*this, *pageRecords_, "getFileStatuses", responseNode_, parsed_, list);
}

WfsResponseXml::StatusPtr WfsResponseXml::getNodeFileStatuses(Node node, std::shared_ptr<FileStatusList>& list) {
    return rxReadStatusList(*this, *pageRecords_, "getNodeFileStatuses", node, parsed_, list);
}

// ---- blocks -------------------------------------------------------------------------------

namespace {

constexpr std::string_view kLocatedNames[] = {"extendedBlock", "blockToken", "offset", "corrupt"};
constexpr std::string_view kExtendedNames[] = {"poolId",   "blockId",     "generationStamp",
                                               "numBytes", "backendType", "backendLocation"};
constexpr std::string_view kTokenNames[] = {"identifier", "password", "kind", "service"};

// The slot of a child of a block, an extended block or a token, or -1: each name is told
// by its length (and first letter where two lengths agree) and confirmed with one compare
// of known length, whatever order the children come in. Trying each name of the set in
// turn costs a block of a thousand-block answer more than reading its numbers.
int rxLocatedFieldOf(const char* n, size_t size) {
    switch (size) {
        case 13:
            return rxNameIs(n, "extendedBlock") ? 0 : -1;
        case 10:
            return rxNameIs(n, "blockToken") ? 1 : -1;
        case 6:
            return rxNameIs(n, "offset") ? 2 : -1;
        case 7:
            return rxNameIs(n, "corrupt") ? 3 : -1;
        default:
            return -1;
    }
}

int rxExtendedFieldOf(const char* n, size_t size) {
    switch (size) {
        case 6:
            return rxNameIs(n, "poolId") ? 0 : -1;
        case 7:
            return rxNameIs(n, "blockId") ? 1 : -1;
        case 15:
            return rxNameIs(n, "generationStamp") ? 2 : rxNameIs(n, "backendLocation") ? 5 : -1;
        case 8:
            return rxNameIs(n, "numBytes") ? 3 : -1;
        case 11:
            return rxNameIs(n, "backendType") ? 4 : -1;
        default:
            return -1;
    }
}

int rxTokenFieldOf(const char* n, size_t size) {
    switch (size) {
        case 10:
            return rxNameIs(n, "identifier") ? 0 : -1;
        case 8:
            return rxNameIs(n, "password") ? 1 : -1;
        case 4:
            return rxNameIs(n, "kind") ? 2 : -1;
        case 7:
            return rxNameIs(n, "service") ? 3 : -1;
        default:
            return -1;
    }
}

// The first child of each name of a set whose slots slotOf tells, in one pass.
template <size_t N, int (*SlotOf)(const char*, size_t)>
struct RxSlotChildren : RxChildren<N> {
    RxSlotChildren(RxNode parent, const std::string_view (&set)[N]) : RxChildren<N>(set) {
        for (RxNode child = parent->first_node(); child != nullptr; child = child->next_sibling()) {
            const int slot = SlotOf(child->name(), child->name_size());
            if (slot >= 0 && this->node[slot] == nullptr) this->node[slot] = child;
        }
    }
};

using RxLocatedChildren = RxSlotChildren<4, rxLocatedFieldOf>;
using RxExtendedChildren = RxSlotChildren<6, rxExtendedFieldOf>;
using RxTokenChildren = RxSlotChildren<4, rxTokenFieldOf>;

}  // namespace

namespace wfs_reply_page {

// The pool id, token kind and token service repeat from one block to the next: while one
// answer is read, a block shares the string of its neighbour when the text is the same.
struct RxRepeatedTexts {
    std::shared_ptr<std::string> last[3];
    std::shared_ptr<std::string> get(int slot, std::string_view text) {
        auto& held = last[slot];
        // Compared in line: a call to the library's compare costs more than these few bytes.
        if (!held || held->size() != text.size() || !rxSameBytes(held->data(), text.data(), text.size())) {
            held = std::make_shared<std::string>(text);
        }
        return held;
    }
};

}  // namespace wfs_reply_page

namespace {

using wfs_reply_page::RxRepeatedTexts;
thread_local RxRepeatedTexts* tlsRepeated = nullptr;

// Installs a cache of repeated texts for the reads of one scope.
struct RxRepeatedScope {
    RxRepeatedTexts* saved;
    explicit RxRepeatedScope(RxRepeatedTexts* cache) : saved(tlsRepeated) { tlsRepeated = cache; }
    ~RxRepeatedScope() { tlsRepeated = saved; }
    RxRepeatedScope(const RxRepeatedScope&) = delete;
    RxRepeatedScope& operator=(const RxRepeatedScope&) = delete;
};

std::shared_ptr<std::string> rxRepeated(int slot, std::string_view text) {
    return tlsRepeated != nullptr ? tlsRepeated->get(slot, text) : std::make_shared<std::string>(text);
}

}  // namespace

namespace wfs_reply_page {

// The records of the blocks of one answer, allocated together (a block is made of eight
// objects of its own otherwise). The parts come in three tiers, each holding the one below
// and none holding its own or one above, so that no tier keeps itself alive: texts; block
// infos (which hold a text) and the empty location lists; extended blocks and tokens (which
// hold infos and texts); the located blocks on top. The vectors never move: a block beyond
// the count reserved is allocated on its own.
struct RxBlockTexts {
    std::vector<std::string> strings;
};
struct RxBlockInfos {
    std::shared_ptr<RxBlockTexts> below;
    std::vector<WfsBlockInfo> infos;
    std::vector<WfsLocatedBlock::LocationList> locations;
    std::vector<WfsLocatedBlock::DatanodeList> cached;
};
struct RxBlockParts {
    std::shared_ptr<RxBlockInfos> below;
    std::vector<WfsExtendedBlock> extended;
    std::vector<WfsToken> tokens;
};
struct RxBlockPage {
    std::shared_ptr<RxBlockParts> below;
    std::vector<WfsLocatedBlock> blocks;
};

class RxBlockAllocator {
public:
    RxBlockAllocator() = default;
    explicit RxBlockAllocator(size_t count) { start(count); }

    // For lists whose length is not known ahead: new blocks of `count` once these are full.
    void reserveNext(size_t count) {
        if (!page_ || page_->blocks.size() == page_->blocks.capacity()) start(count);
    }

    std::shared_ptr<WfsLocatedBlock> block() {
        if (!page_ || page_->blocks.size() == page_->blocks.capacity()) return std::make_shared<WfsLocatedBlock>();
        // No location yet: the reading gives every block one (a copy of the default one of
        // its own unless the answer names one), as a block made on its own has.
        auto& ext = parts_->extended.emplace_back(nullptr, held(infos_, infos_->infos.emplace_back(nullptr)));
        return held(page_, page_->blocks.emplace_back(held(parts_, ext), held(infos_, infos_->locations.emplace_back()),
                                                      held(infos_, infos_->cached.emplace_back())));
    }
    std::shared_ptr<std::string> string(std::string_view text) {
        if (!texts_ || texts_->strings.size() == texts_->strings.capacity()) return std::make_shared<std::string>(text);
        return held(texts_, texts_->strings.emplace_back(text));
    }
    std::shared_ptr<WfsToken> token(std::shared_ptr<std::string> identifier, std::shared_ptr<std::string> password,
                                    std::shared_ptr<std::string> kind, std::shared_ptr<std::string> service) {
        if (!parts_ || parts_->tokens.size() == parts_->tokens.capacity()) {
            return std::make_shared<WfsToken>(std::move(identifier), std::move(password), std::move(kind),
                                              std::move(service));
        }
        return held(parts_, parts_->tokens.emplace_back(std::move(identifier), std::move(password), std::move(kind),
                                                        std::move(service)));
    }

private:
    void start(size_t count) {
        texts_ = std::make_shared<RxBlockTexts>();
        infos_ = std::make_shared<RxBlockInfos>();
        parts_ = std::make_shared<RxBlockParts>();
        page_ = std::make_shared<RxBlockPage>();
        texts_->strings.reserve(2 * count);
        infos_->below = texts_;
        infos_->infos.reserve(count);
        infos_->locations.reserve(count);
        infos_->cached.reserve(count);
        parts_->below = infos_;
        parts_->extended.reserve(count);
        parts_->tokens.reserve(count);
        page_->below = parts_;
        page_->blocks.reserve(count);
    }

    template <class Tier, class T>
    static std::shared_ptr<T> held(const std::shared_ptr<Tier>& tier, T& object) {
        return {tier, &object};
    }
    std::shared_ptr<RxBlockTexts> texts_;
    std::shared_ptr<RxBlockInfos> infos_;
    std::shared_ptr<RxBlockParts> parts_;
    std::shared_ptr<RxBlockPage> page_;
};

// The blocks of a block list read while it was parsed (see WfsResponseXml::PageRecords).
struct RxBlockRecords {
    bool dropped = false;
    RxSeenChildren children;
    std::vector<std::shared_ptr<WfsLocatedBlock>> blocks;
    RxBlockAllocator allocator;
    RxRepeatedTexts repeated;

    void drop() {
        dropped = true;
        blocks.clear();
        allocator = RxBlockAllocator();
    }
};

}  // namespace wfs_reply_page

namespace {

using wfs_reply_page::RxBlockAllocator;
using wfs_reply_page::RxBlockRecords;

// Fills block from a "block" element; parts from alloc when given. False with the failure
// (none and no log when quiet).
bool rxReadLocatedBlock(RxNode node, WfsLocatedBlock& block, RxBlockAllocator* alloc,
                        WfsResponseXml::StatusPtr& failure, bool quiet = false) {
    auto text = [alloc](std::string_view value) {
        return alloc != nullptr ? alloc->string(value) : std::make_shared<std::string>(value);
    };
    RxLocatedChildren located(node, kLocatedNames);
    if (RxNode ext = located.node[0]) {
        RxExtendedChildren e(ext, kExtendedNames);
        RxFieldReader<RxExtendedChildren> r{e, failure, quiet};
        int64_t blockId = -1, gs = -1, numBytes = -1;
        int32_t backendType = -1;
        if (r.missing(0, true)) return false;
        if (!r.readLong(1, true, -1, blockId) || !r.readLong(2, true, -1, gs) || !r.readLong(3, true, -1, numBytes) ||
            !r.readInt(4, true, -1, backendType)) {
            return false;
        }
        block.setPoolId(rxRepeated(0, e.text(0)));
        block.setBlockId(blockId);
        block.setGenerationStamp(gs);
        block.setNumBytes(numBytes);
        if (backendType == 0) {
            block.setBackendType(0);
        } else if (backendType == 1) {
            block.setBackendType(1);
            const std::string_view location = e.text(5);
            if (e.node[5] == nullptr || location == WfsConstant::KVY_DEFAULT_BACKEND_LOCATION) {
                block.setBackendLocation(WfsConstant::KVY_DEFAULT_BACKEND_LOCATION_PTR);
            } else {
                block.setBackendLocation(text(location));
            }
        } else {
            // A block whose data lives in a place this client does not know cannot be read.
            if (quiet) return false;
            LOG(INFO) << "The Block backendType is unsupport : " << backendType;
            failure = WfsStatus::Corruption("The Block backendType is unsupport : " + std::to_string(backendType));
            return false;
        }
    }
    if (RxNode tokenNode = located.node[1]) {
        RxTokenChildren t(tokenNode, kTokenNames);
        RxFieldReader<RxTokenChildren> r{t, failure, quiet};
        for (int i = 0; i < 4; ++i) {
            if (r.missing(i, true)) return false;
        }
        auto identifier = text(t.text(0));
        auto password = text(t.text(1));
        auto kind = rxRepeated(1, t.text(2));
        auto service = rxRepeated(2, t.text(3));
        block.setToken(alloc != nullptr ? alloc->token(std::move(identifier), std::move(password), std::move(kind),
                                                       std::move(service))
                                        : std::make_shared<WfsToken>(std::move(identifier), std::move(password),
                                                                     std::move(kind), std::move(service)));
    }
    RxFieldReader<RxLocatedChildren> r{located, failure, quiet};
    int64_t offset = -1;
    bool corrupt = false;
    if (!r.readLong(2, true, -1, offset) || !r.readBool(3, corrupt, true)) return false;
    block.setStartOffset(offset);
    block.setCorrupt(corrupt);
    if (!block.getBackendLocation()) {
        block.setBackendLocation(std::make_shared<std::string>(WfsConstant::KVY_DEFAULT_BACKEND_LOCATION));
    }
    return true;
}

void rxBlockRecordsStart(WfsResponseXml::PageRecords& page) { page.blocks = std::make_shared<RxBlockRecords>(); }

void rxPageBlock(WfsResponseXml::PageRecords& page, RxNode child) {
    RxBlockRecords& records = *page.blocks;
    records.children.saw(child);
    if (records.dropped || child->name_size() != 5 || !rxNameIs(child->name(), "block")) return;
    records.allocator.reserveNext(kPageRecordsBlock);
    auto block = records.allocator.block();
    RxRepeatedScope scope(&records.repeated);
    WfsResponseXml::StatusPtr failure;
    if (!rxReadLocatedBlock(child, *block, &records.allocator, failure, true)) return records.drop();
    records.blocks.push_back(std::move(block));
}

}  // namespace

WfsResponseXml::StatusPtr WfsResponseXml::getLocatedBlocks(Node node, std::shared_ptr<WfsLocatedBlocksInfo>& info) {
    if (!parsed_) {
        LOG(INFO) << "getLocatedBlocks"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    StatusPtr st;
    RxRepeatedTexts repeated;
    RxRepeatedScope install(&repeated);
    int64_t fileLength = -1;
    if (!(st = getNodeLong(node, "fileLength", fileLength, -1, true))->ok()) return st;
    bool underConstruction = false;
    if (!(st = getNodeBool(node, "underConstruction", underConstruction, false, true))->ok()) return st;
    bool lastComplete = false;
    if (!(st = getNodeBool(node, "isLastBlockComplete", lastComplete, false, true))->ok()) return st;
    int64_t fileId = -1;
    if (!(st = getNodeLong(node, "fileId", fileId, -1, false))->ok()) return st;
    std::shared_ptr<WfsLocatedBlock> lastBlock;
    RxNode lastNode = WcomXmlField::child(node, "lastBlock");
    if (lastNode != nullptr) {
        VLOG(99) << "Last block exists";
        if (!(st = getLocatedBlock(lastNode, lastBlock))->ok()) return st;
    }
    RxNode blocksNode = WcomXmlField::child(node, "blocks");
    if (blocksNode == nullptr) {
        LOG(INFO) << "getLocatedBlocks"
                  << "Missing blocks";
        return WfsStatus::Corruption("Missing blocks");
    }
    auto blocks = std::make_shared<WfsLocatedBlocksInfo::LocatedBlockList>();
    auto isBlock = [](RxNode b) { return b->name_size() == 5 && rxNameIs(b->name(), "block"); };
    // The blocks read while parsing, when they are these; handed out once.
    RxBlockRecords* early = blocksNode == pageRecords_->blockList ? pageRecords_->blocks.get() : nullptr;
    if (early != nullptr && !early->dropped && early->children.same(blocksNode)) {
        *blocks = std::move(early->blocks);
        early->drop();
    } else {
        std::vector<RxNode> entries;
        for (RxNode b = blocksNode->first_node(); b != nullptr; b = b->next_sibling()) {
            if (isBlock(b)) entries.push_back(b);
        }
        blocks->reserve(entries.size());
        RxBlockAllocator allocator(entries.size());
        StatusPtr failure;
        for (RxNode b : entries) {
            auto block = allocator.block();
            if (!rxReadLocatedBlock(b, *block, &allocator, failure)) return failure;
            blocks->push_back(std::move(block));
        }
    }
    auto deltas = std::make_shared<WfsLocatedBlocksInfo::DeltaList>();
    if (!(st = getDeltaBlocksInfos(node, deltas))->ok()) return st;
    info = std::make_shared<WfsLocatedBlocksInfo>(fileLength, underConstruction, blocks, lastBlock, lastComplete,
                                                  nullptr, fileId, deltas);
    return WfsStatus::OK();
}

// A block answer of a thousand blocks is read like a listing page: each element's children
// in one pass, in the fixed order of the reads.
WfsResponseXml::StatusPtr WfsResponseXml::getLocatedBlock(Node node, std::shared_ptr<WfsLocatedBlock>& block) {
    if (!parsed_) {
        LOG(INFO) << "getLocatedBlock"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    block = std::make_shared<WfsLocatedBlock>();
    StatusPtr failure;
    return rxReadLocatedBlock(node, *block, nullptr, failure) ? WfsStatus::OK() : failure;
}

WfsResponseXml::StatusPtr WfsResponseXml::getDeltaBlocksInfos(
    Node node, std::shared_ptr<std::vector<std::shared_ptr<WfsDeltaBlocksInfo>>>& list) {
    if (!parsed_) {
        LOG(INFO) << "getDeltaBlocksInfos"
                  << " Missing response";
        return WfsStatus::Corruption("Missiong response");
    }
    RxNode deltas = WcomXmlField::child(node, "deltaBlocks");
    if (deltas == nullptr) {
        // Most files have no delta generations: this is no news on the read path.
        VLOG(3) << "getDeltaBlocksInfos"
                << " Missing deltaBlocks";
        return WfsStatus::OK();
    }
    if (!list) list = std::make_shared<std::vector<std::shared_ptr<WfsDeltaBlocksInfo>>>();
    for (RxNode d = deltas->first_node("deltaBlock", 0, true); d != nullptr;
         d = d->next_sibling("deltaBlock", 0, true)) {
        auto info = std::make_shared<WfsDeltaBlocksInfo>(nullptr);
        StatusPtr st = getDeltaBlocksInfo(d, info);
        if (!st->ok()) return st;
        VLOG(1) << "Parse delta block " << *info->toString();
        list->push_back(std::move(info));
    }
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getDeltaBlocksInfo(Node node, std::shared_ptr<WfsDeltaBlocksInfo>& info) {
    StatusPtr st;
    int64_t generation = -1;
    int32_t op = -1;
    if (!(st = getNodeLong(node, "generationStamp", generation, -1, true))->ok()) return st;
    if (!(st = getNodeInt(node, "deltaOpType", op, -1, true))->ok()) return st;
    // The operation is kept in one byte: anything else is no operation this client knows.
    if (op < std::numeric_limits<int8_t>::min() || op > std::numeric_limits<int8_t>::max()) {
        LOG(INFO) << "getDeltaBlocksInfo"
                  << " Invalid deltaOpType " << op;
        return WfsStatus::Corruption("Invalid deltaOpType " + std::to_string(op));
    }
    info->setDeltaGeneration(generation);
    info->setDeltaOp(static_cast<WfsDeltaOp>(op));
    RxNode blocks = WcomXmlField::child(node, "blocks");
    if (blocks == nullptr) {
        LOG(INFO) << "getDeltaBlocksInfo"
                  << "Missing blocks";
        return WfsStatus::Corruption("Missing blocks");
    }
    for (RxNode b = blocks->first_node("block", 0, true); b != nullptr; b = b->next_sibling("block", 0, true)) {
        auto block = std::make_shared<WfsDeltaBlockInfo>();
        if (!(st = getDeltaBlock(b, block))->ok()) return st;
        info->addDeltaBlockInfo(block);
    }
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getDeltaBlock(Node node, std::shared_ptr<WfsDeltaBlockInfo>& block) {
    StatusPtr st;
    int64_t offset = -1, numBytes = -1;
    int32_t backendType = -1, dataType = -1;
    StringPtr location;
    if (!(st = getNodeLong(node, "fileOffset", offset, -1, true))->ok()) return st;
    if (!(st = getNodeLong(node, "numBytes", numBytes, -1, true))->ok()) return st;
    if (!(st = getNodeInt(node, "backendType", backendType, -1, true))->ok()) return st;
    if (!(st = getNodeInt(node, "dataType", dataType, -1, true))->ok()) return st;
    if (!(st = getNodeString(node, "backendLocation", location, WfsConstant::KVY_DEFAULT_BACKEND_LOCATION_PTR, true))
             ->ok())
        return st;
    if (dataType < std::numeric_limits<int8_t>::min() || dataType > std::numeric_limits<int8_t>::max()) {
        LOG(INFO) << "getDeltaBlock"
                  << " Invalid dataType " << dataType;
        return WfsStatus::Corruption("Invalid dataType " + std::to_string(dataType));
    }
    if (backendType == 0 || backendType == 1) {
        block->setBackendType(static_cast<WfsBackendType>(backendType));
    } else {
        LOG(INFO) << "The Block backendType is unsupport : " << backendType;
        return WfsStatus::Corruption("The Block backendType is unsupport : " + std::to_string(backendType));
    }
    block->setNumBytes(numBytes);
    block->setFileOffset(offset);
    block->setDataType(static_cast<WfsDataType>(dataType));
    block->setBackendLocation(location);
    RxNode migrate = WcomXmlField::child(node, "migrateImportBlock");
    if (migrate != nullptr) {
        StringPtr inodeId;
        if (!(st = getNodeString(migrate, "inodeId", inodeId, std::make_shared<std::string>(), true))->ok()) return st;
        auto record = std::make_shared<WfsMigrateImportBlockInfoProto>();
        record->setInodeId(inodeId);
        block->setMigrateImportBlock(record);
    }
    RxNode obj = WcomXmlField::child(node, "objImportBlock");
    if (obj != nullptr) {
        StringPtr md5;
        if (!(st = getNodeString(obj, "md5", md5, std::make_shared<std::string>(), false))->ok()) return st;
        auto record = std::make_shared<WfsObjImportBlockInfoProto>();
        record->setMd5(md5);
        block->setObjImportBlock(record);
    }
    return WfsStatus::OK();
}

// ---- namespace records --------------------------------------------------------------------

WfsResponseXml::Node WfsResponseXml::findRootChild(const char* reader, const char* element, const char* message,
                                                   StatusPtr& failure) {
    if (!parsed_) {
        LOG(INFO) << reader << "Missing response";
        failure = WfsStatus::Corruption("Missing response");
        return nullptr;
    }
    RxNode found = WcomXmlField::child(responseNode_, element);
    if (found == nullptr) {
        LOG(INFO) << reader << message;
        failure = WfsStatus::Corruption(message);
    }
    return found;
}

WfsResponseXml::StatusPtr WfsResponseXml::getAccessPolicy(Node node, std::shared_ptr<WdoAccessPolicy>& policy) {
    StatusPtr st;
    int32_t type = 1;
    // No default: an empty type would read as 1, a root policy. The service's types fit a byte.
    if (!(st = readBounded<int32_t>(node, "policyType", "getAccessPolicy", type, 0, 255))->ok()) return st;
    StringPtr text;
    if (!(st = getNodeString(node, "policyStr", text, std::make_shared<std::string>(), true))->ok()) return st;
    policy->policyType = type;
    policy->policyStr = text;
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getAccessPolicies(
    Node, std::shared_ptr<std::vector<std::shared_ptr<WdoAccessPolicy>>>& policies) {
    StatusPtr failure;
    RxNode list = findRootChild("getAccessPolicies", "accessPolicies", "Missing accessPolicies", failure);
    if (list == nullptr) return failure;
    if (!policies) policies = std::make_shared<std::vector<std::shared_ptr<WdoAccessPolicy>>>();
    for (RxNode p = list->first_node("policy", 0, true); p != nullptr; p = p->next_sibling("policy", 0, true)) {
        auto policy = std::make_shared<WdoAccessPolicy>();
        StatusPtr st = getAccessPolicy(p, policy);
        if (!st->ok()) return st;
        policies->push_back(std::move(policy));
    }
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getServerDefaults(Node, std::shared_ptr<WdoServerDefaults>& defaults) {
    StatusPtr failure;
    RxNode n = findRootChild("getServerDefaults", "serverDefaults", "Missing serverDefaults", failure);
    if (n == nullptr) return failure;
    StatusPtr st;
    auto negative = [](const char* name, int64_t value) {
        return WfsStatus::InvalidArgument(std::string("Invalid ") + name + " " + std::to_string(value));
    };
    int64_t blockSize = -1, trashInterval = -1;
    int32_t bytesPerChecksum = -1, writePacketSize = -1, fileBufferSize = -1, checksumType = -1, policyId = -1;
    int16_t replication = -1;
    bool encrypt = false;
    StringPtr keyProviderUri;
    if (!(st = getNodeLong(n, "blockSize", blockSize, -1, true))->ok()) return st;
    if (blockSize < 0) return negative("blockSize", blockSize);
    if (!(st = getNodeInt(n, "bytesPerChecksum", bytesPerChecksum, -1, true))->ok()) return st;
    if (bytesPerChecksum < 0) return negative("bytesPerChecksum", bytesPerChecksum);
    if (!(st = getNodeInt(n, "writePacketSize", writePacketSize, -1, true))->ok()) return st;
    if (writePacketSize < 0) return negative("writePacketSize", writePacketSize);
    if (!(st = getNodeShort(n, "replication", replication, -1, true))->ok()) return st;
    if (replication < 0) return negative("replication", replication);
    if (!(st = getNodeInt(n, "fileBufferSize", fileBufferSize, -1, true))->ok()) return st;
    if (fileBufferSize < 0) return negative("fileBufferSize", fileBufferSize);
    if (!(st = getNodeBool(n, "encryptDataTransfer", encrypt, false, true))->ok()) return st;
    if (!(st = getNodeLong(n, "trashInterval", trashInterval, -1, true))->ok()) return st;
    if (trashInterval < 0) return negative("trashInterval", trashInterval);
    if (!(st = getNodeInt(n, "checksumType", checksumType, -1, true))->ok()) return st;
    if (checksumType < 0) return negative("checksumType", checksumType);
    if (!(st = getNodeString(n, "keyProviderUri", keyProviderUri, nullptr, true))->ok()) return st;
    if (!(st = getNodeInt(n, "storagePolicyId", policyId, -1, true))->ok()) return st;
    if (policyId < 0) return negative("storagePolicyId", policyId);
    defaults =
        std::make_shared<WdoServerDefaults>(blockSize, bytesPerChecksum, writePacketSize, replication, fileBufferSize,
                                            encrypt, trashInterval, checksumType, keyProviderUri, policyId);
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getDirStats(Node, std::shared_ptr<WfsDirectoryStats>& stats) {
    StatusPtr failure;
    RxNode n = findRootChild("getDirStats", "stats", "Missing stats", failure);
    if (n == nullptr) return failure;
    if (!stats) stats = std::make_shared<WfsDirectoryStats>();
    const std::pair<const char*, int64_t WfsDirectoryStats::*> fields[] = {
        {"timestamp", &WfsDirectoryStats::timestamp},
        {"directoryCount", &WfsDirectoryStats::directoryCount},
        {"fileCount", &WfsDirectoryStats::fileCount},
        {"size", &WfsDirectoryStats::size},
        {"stdSize", &WfsDirectoryStats::stdSize},
        {"iaSize", &WfsDirectoryStats::iaSize},
        {"arSize", &WfsDirectoryStats::arSize},
        {"coldArSize", &WfsDirectoryStats::coldArSize},
        {"deepColdArSize", &WfsDirectoryStats::deepColdArSize},
    };
    for (const auto& [name, member] : fields) {
        int64_t value = 0;
        StatusPtr st = getNodeLong(n, name, value, 0, true);
        if (!st->ok()) return st;
        (*stats).*member = value;
    }
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getQuotaUsage(Node, std::shared_ptr<WfsQuotaUsage>& usage) {
    StatusPtr failure;
    RxNode n = findRootChild("getQuotaUsage", "quotaUsage", "Missing quotaUsage", failure);
    if (n == nullptr) return failure;
    if (!usage) usage = std::make_shared<WfsQuotaUsage>();
    StatusPtr st;
    if (!(st = getNodeLong(n, "quota", usage->quota, -1, true))->ok()) return st;
    if (!(st = getNodeLong(n, "fileAndDirectoryCount", usage->fileAndDirectoryCount, -1, true))->ok()) return st;
    if (!(st = getNodeLong(n, "spaceQuota", usage->spaceQuota, -1, true))->ok()) return st;
    if (!(st = getNodeLong(n, "spaceConsumed", usage->spaceConsumed, -1, true))->ok()) return st;
    RxNode types = WcomXmlField::child(n, "storageTypeQuotas");
    if (types == nullptr) {
        LOG(INFO) << "getQuotaUsage"
                  << "Missing storageTypeQuotas";
        return WfsStatus::Corruption("Missing storageTypeQuotas");
    }
    for (RxNode q = types->first_node("storageTypeQuota", 0, true); q != nullptr;
         q = q->next_sibling("storageTypeQuota", 0, true)) {
        auto entry = std::make_shared<WfsStorageTypeQuotaUsage>();
        if (!(st = getNodeInt(q, "storageType", entry->storageType, -1, true))->ok()) return st;
        if (!(st = getNodeLong(q, "quota", entry->quota, -1, true))->ok()) return st;
        if (!(st = getNodeLong(q, "consumed", entry->consumed, -1, true))->ok()) return st;
        usage->typeQuotaUsage.emplace(entry->storageType, entry);
    }
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getXAttrs(Node, const char* name,
                                                    std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>>& xattrs) {
    if (!parsed_) {
        LOG(INFO) << "getXAttrs"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    xattrs = std::make_shared<std::vector<std::shared_ptr<WdoXAttr>>>();
    RxNode list = name != nullptr ? WcomXmlField::child(responseNode_, name) : nullptr;
    if (list == nullptr) {
        LOG(INFO) << "getXAttrs"
                  << "Missing xAttrs";
        return WfsStatus::Corruption("Missing xAttrs");
    }
    for (RxNode x = list->first_node("xAttr", 0, true); x != nullptr; x = x->next_sibling("xAttr", 0, true)) {
        StatusPtr st;
        int32_t nameSpace = -1;
        StringPtr attrName, value;
        if (!(st = getNodeInt(x, "namespace", nameSpace, -1, true))->ok()) return st;
        if (!(st = getNodeString(x, "name", attrName, std::make_shared<std::string>(), true))->ok()) return st;
        if (!(st = getNodeString(x, "value", value, std::make_shared<std::string>(), false))->ok()) return st;
        xattrs->push_back(std::make_shared<WdoXAttr>(nameSpace, attrName, value));
    }
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getAclStatus(Node, const char* name, std::shared_ptr<WdoAclStatus>& status) {
    if (!parsed_) {
        LOG(INFO) << "getAclStatus"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    RxNode n = name != nullptr ? WcomXmlField::child(responseNode_, name) : nullptr;
    if (n == nullptr) {
        LOG(INFO) << "getAclStatus"
                  << "Missing result";
        return WfsStatus::Corruption("Missing result");
    }
    status = std::make_shared<WdoAclStatus>();
    StatusPtr st;
    StringPtr owner, group;
    int16_t permission = -1;
    bool sticky = false, hasAcl = false;
    auto empty = std::make_shared<std::string>();
    if (!(st = getNodeString(n, "owner", owner, empty, true))->ok()) return st;
    if (!(st = getNodeString(n, "group", group, empty, true))->ok()) return st;
    // An empty or negative mode would read as every right and the sticky bit (01777).
    constexpr int16_t kModeMax = std::numeric_limits<int16_t>::max();
    if (!(st = readBounded<int16_t>(n, "permission", "getAclStatus", permission, 0, kModeMax))->ok()) return st;
    if (!(st = getNodeBool(n, "stickyBit", sticky, false, true))->ok()) return st;
    if (!(st = getNodeBool(n, "hasAcl", hasAcl, false, false))->ok()) return st;
    status->setOwner(owner);
    status->setGroup(group);
    status->setPermission(std::make_shared<WdoFilePermissionExtension>(permission, hasAcl));
    status->setStickyBit(sticky);
    auto entries = std::make_shared<WdoAclStatus::EntryList>();
    RxNode entriesNode = WcomXmlField::child(n, "entries");
    if (entriesNode != nullptr) {
        auto read = std::make_shared<WdoAclStatus::EntryList>();
        for (RxNode e = entriesNode->first_node("aclEntry", 0, true); e != nullptr;
             e = e->next_sibling("aclEntry", 0, true)) {
            int32_t type = -1, scope = -1, action = -1;
            StringPtr entryName;
            if (!(st = getNodeInt(e, "type", type, -1, true))->ok()) return st;
            if (!(st = getNodeInt(e, "scope", scope, -1, true))->ok()) return st;
            if (!(st = getNodeInt(e, "permission", action, -1, true))->ok()) return st;
            if (!(st = getNodeString(e, "name", entryName, std::make_shared<std::string>(), false))->ok()) return st;
            auto entry = std::make_shared<WdoAclEntry>();
            entry->setPermission(action);
            entry->setType(type);
            entry->setScope(scope);
            entry->setName(entryName);
            read->push_back(std::move(entry));
        }
        entries = read;
    }
    status->setEntries(entries);
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getJobList(Node, std::shared_ptr<std::vector<StringPtr>>& states) {
    StatusPtr failure;
    RxNode n = findRootChild("getJobList", "jobList", "Missing job list", failure);
    if (n == nullptr) return failure;
    if (!states) states = std::make_shared<std::vector<StringPtr>>();
    for (RxNode e = n->first_node("jobEntry", 0, true); e != nullptr; e = e->next_sibling("jobEntry", 0, true)) {
        StringPtr state;
        StatusPtr st = getNodeString(e, "jobState", state, nullptr, true);
        if (!st->ok()) return st;
        states->push_back(state);
    }
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getNodeBatchJobWdoError(Node node, const StringPtr& jobId,
                                                                  std::shared_ptr<WdoStatus>& status) {
    if (!parsed_ || node == nullptr) {
        LOG(INFO) << "getNodeBatchJobWdoError"
                  << " Missing Response";
        return WfsStatus::Corruption("Missing Response");
    }
    StatusPtr st;
    int32_t errCode = 0;
    StringPtr errMsg;
    if (!(st = getNodeInt(node, "errCode", errCode, 0, true))->ok()) return st;
    if (!(st = getNodeString(node, "errMsg", errMsg, nullptr, true))->ok()) return st;
    if (errCode == 0) {
        status = std::make_shared<WdoStatus>();
        return WfsStatus::OK();
    }
    // The code is a 16-bit service code; a wider number is no code the service sends.
    if (errCode < 0 || errCode > 0xFFFF) {
        LOG(INFO) << "getNodeBatchJobWdoError"
                  << " Invalid errCode " << errCode;
        return WfsStatus::Corruption("Invalid errCode " + std::to_string(errCode));
    }
    std::string text;
    if (errMsg && !errMsg->empty()) {
        // The service's text, decoded only as far as its line can show it.
        std::string shown;
        if (!WcomShownText::percentEncodedServiceAnswer(*errMsg, shown)) {
            LOG(WARNING) << "Failed to decode error message: " << WcomShownText::serviceAnswer(*errMsg);
            return WfsStatus::Corruption("Failed to decode error message");
        }
        text = shown + " [BatchJobId]: " + (jobId && !jobId->empty() ? *jobId : std::string("<EMPTY>"));
    }
    const WfsStatus failure(static_cast<WfsCode>(errCode), text);
    status = std::make_shared<WdoStatus>(WfsStatus::toWdoCode(failure.getCode()), failure.toWdoMessage());
    return WfsStatus::OK();
}

// ---- snapshot diffs -----------------------------------------------------------------------

WfsResponseXml::StatusPtr WfsResponseXml::getDiffReportTypeFromStr(StringPtr text, int32_t& type) {
    static const char* const kNames[] = {"Create", "Modify", "Delete", "Rename", ""};
    for (int32_t value = 0; value < 5; ++value) {
        if (text && WdoStrUtil::equalsIgnoreCase(*text, std::string(kNames[value]))) {
            type = value;
            return WfsStatus::OK();
        }
    }
    type = WFS_DIFF_UNKNOWN;
    return WfsStatus::InvalidArgument("Cannot find type for " + (text ? *text : std::string()));
}

WfsResponseXml::StatusPtr WfsResponseXml::getDiffReportEntry(Node node, std::shared_ptr<WdoDiffReportEntry>& entry) {
    StatusPtr st;
    StringPtr typeText;
    if (!(st = getNodeString(node, "diffType", typeText, nullptr, true))->ok()) return st;
    if (!typeText || typeText->empty()) {
        LOG(WARNING) << "Invalid diff report entry";
        return WfsStatus::Corruption("Invalid diff report entry");
    }
    int32_t type = WFS_DIFF_UNKNOWN;
    if (!(st = getDiffReportTypeFromStr(typeText, type))->ok()) {
        LOG(WARNING) << "Invalid diff type " << *typeText;
        return st;
    }
    StringPtr source, target;
    if (!(st = getPath(node, "sourcePath", source, std::make_shared<std::string>(), true))->ok()) return st;
    if (!(st = getPath(node, "targetPath", target, std::make_shared<std::string>(), true))->ok()) return st;
    entry = std::make_shared<WdoDiffReportEntry>(type, source, target);
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getDiffList(
    Node, std::shared_ptr<std::vector<std::shared_ptr<WdoDiffReportEntry>>>& entries) {
    StatusPtr failure;
    RxNode list = findRootChild("getDiffList", "diffList", "Missing diff list", failure);
    if (list == nullptr) return failure;
    if (!entries) entries = std::make_shared<std::vector<std::shared_ptr<WdoDiffReportEntry>>>();
    for (RxNode e = list->first_node("diffEntry", 0, true); e != nullptr; e = e->next_sibling("diffEntry", 0, true)) {
        std::shared_ptr<WdoDiffReportEntry> entry;
        StatusPtr st = getDiffReportEntry(e, entry);
        if (!st->ok()) return st;
        entries->push_back(entry);
    }
    return WfsStatus::OK();
}

WfsResponseXml::StatusPtr WfsResponseXml::getDiffReport(Node node, const char* name,
                                                        std::shared_ptr<WdoSnapshotDiffReport>& report) {
    if (!parsed_) {
        LOG(INFO) << "getDiffReport"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    RxNode reportNode = name != nullptr ? WcomXmlField::child(node, name) : nullptr;
    if (reportNode == nullptr) {
        LOG(INFO) << "getDiffReport"
                  << "Missing diff report";
        return WfsStatus::OK();
    }
    RxNode list = WcomXmlField::child(reportNode, "diffList");
    if (list == nullptr) {
        LOG(INFO) << "getDiffReport"
                  << "Missing diff list";
        return WfsStatus::Corruption("Missing diffList");
    }
    StatusPtr st;
    StringPtr from, to, root;
    auto empty = std::make_shared<std::string>();
    if (!(st = getNodeString(reportNode, "fromSnapshot", from, empty, true))->ok()) return st;
    if (!(st = getNodeString(reportNode, "toSnapshot", to, empty, true))->ok()) return st;
    if (!(st = getNodeString(reportNode, "snapshotRoot", root, empty, true))->ok()) return st;
    auto entries = std::make_shared<WdoSnapshotDiffReport::EntryList>();
    for (RxNode e = list->first_node("diffEntry", 0, true); e != nullptr; e = e->next_sibling("diffEntry", 0, true)) {
        std::shared_ptr<WdoDiffReportEntry> entry;
        if (!(st = getDiffReportEntry(e, entry))->ok()) return st;
        entries->push_back(entry);
    }
    report = std::make_shared<WdoSnapshotDiffReport>(root, from, to, entries);
    return WfsStatus::OK();
}

// ---- batch results ------------------------------------------------------------------------

WfsResponseXml::StatusPtr WfsResponseXml::readBatchBase(Node node, WdoBatchJobResult& result) {
    StatusPtr st;
    auto empty = std::make_shared<std::string>();
    if (!(st = getNodeString(node, "state", result.state, empty, true))->ok()) return st;
    if (!(st = getNodeString(node, "jobId", result.jobId, std::make_shared<std::string>(), false))->ok()) return st;
    if (!(st = getNodeString(node, "nextContinuationToken", result.nextContinuationToken,
                             std::make_shared<std::string>(), false))
             ->ok())
        return st;
    if (!(st = getNodeBool(node, "truncated", result.truncated, false, false))->ok()) return st;
    return WfsStatus::OK();
}

namespace {

// A task reported as failed is a failure even when the service sent no error code.
void rxFailedWithoutCode(std::shared_ptr<WdoStatus>& status, uint32_t taskNo) {
    if (status && status->isOk()) {
        status = std::make_shared<WdoStatus>(
            WdoCode::IOError, "Caused by error 0: task " + std::to_string(taskNo) + " failed without an error code");
    }
}

// Walks the "resultDetail" elements of a batch reply for the four kinds with one detail per
// element; readSuccess fills a detail of a task that succeeded.
template <class Result, class ReadSuccess>
WfsResponseXml::StatusPtr rxReadSimpleBatch(WfsResponseXml& reader, RxNode node, Result& result,
                                            ReadSuccess readSuccess) {
    using Detail = typename Result::DetailList::value_type::element_type;
    RxNode list = WcomXmlField::child(node, "resultList");
    if (list == nullptr) return WfsStatus::OK();
    for (RxNode d = list->first_node("resultDetail", 0, true); d != nullptr;
         d = d->next_sibling("resultDetail", 0, true)) {
        auto detail = std::make_shared<Detail>();
        WfsResponseXml::StatusPtr st;
        bool success = false;
        if (!(st = reader.getNodeUint32(d, "taskNo", detail->taskNo, 0, true))->ok()) return st;
        if (!(st = reader.getNodeBool(d, "success", success, false, true))->ok()) return st;
        if (success) {
            if (!(st = readSuccess(d, *detail))->ok()) return st;
            detail->status = std::make_shared<WdoStatus>();
        } else {
            if (!(st = reader.getNodeBatchJobWdoError(d, result.jobId, detail->status))->ok()) return st;
            rxFailedWithoutCode(detail->status, detail->taskNo);
        }
        result.resultList->push_back(detail);
    }
    return WfsStatus::OK();
}

}  // namespace

WfsResponseXml::StatusPtr WfsResponseXml::getWdoRenameBatchResult(Node node,
                                                                  std::shared_ptr<WdoRenameBatchResult>& result) {
    if (!parsed_) {
        LOG(INFO) << "getWdoRenameBatchResult"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    result = std::make_shared<WdoRenameBatchResult>();
    StatusPtr st = readBatchBase(node, *result);
    if (!st->ok()) return st;
    return rxReadSimpleBatch(*this, node, *result, [this](Node d, WdoRenameBatchResultDetail& detail) {
        return getNodeBool(d, "result", detail.result, false, true);
    });
}

WfsResponseXml::StatusPtr WfsResponseXml::getWdoRemoveBatchResult(Node node,
                                                                  std::shared_ptr<WdoRemoveBatchResult>& result) {
    if (!parsed_) {
        LOG(INFO) << "getWdoRemoveBatchResult"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    result = std::make_shared<WdoRemoveBatchResult>();
    StatusPtr st = readBatchBase(node, *result);
    if (!st->ok()) return st;
    return rxReadSimpleBatch(*this, node, *result, [this](Node d, WdoRemoveBatchResultDetail& detail) {
        return getNodeBool(d, "result", detail.result, false, true);
    });
}

WfsResponseXml::StatusPtr WfsResponseXml::getWdoGetContentSummaryBatchResult(
    Node node, std::shared_ptr<WdoGetContentSummaryBatchResult>& result) {
    if (!parsed_) {
        LOG(INFO) << "getWdoGetContentSummaryBatchResult"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    result = std::make_shared<WdoGetContentSummaryBatchResult>();
    StatusPtr st = readBatchBase(node, *result);
    if (!st->ok()) return st;
    return rxReadSimpleBatch(*this, node, *result, [this](Node d, WdoGetContentSummaryBatchResultDetail& detail) {
        RxNode s = WcomXmlField::child(d, "summary");
        if (s == nullptr) {
            LOG(INFO) << "getWdoGetContentSummaryBatchResult"
                      << " missing summary";
            return WfsStatus::Corruption("Missing summary");
        }
        auto summary = std::make_shared<WdoContentSummary>();
        StatusPtr r;
        if (!(r = getNodeLong(s, "length", summary->length, -1, true))->ok()) return r;
        if (!(r = getNodeLong(s, "fileCount", summary->fileCount, -1, true))->ok()) return r;
        if (!(r = getNodeLong(s, "directoryCount", summary->directoryCount, -1, true))->ok()) return r;
        if (!(r = getNodeLong(s, "quota", summary->quota, -1, true))->ok()) return r;
        if (!(r = getNodeLong(s, "spaceConsumed", summary->spaceConsumed, -1, true))->ok()) return r;
        if (!(r = getNodeLong(s, "spaceQuota", summary->spaceQuota, -1, true))->ok()) return r;
        detail.summary = summary;
        return WfsStatus::OK();
    });
}

WfsResponseXml::StatusPtr WfsResponseXml::getWfsGetFileStatusBatchResult(
    Node node, std::shared_ptr<WfsGetFileStatusBatchResult>& result) {
    if (!parsed_) {
        LOG(INFO) << "getWfsGetFileStatusBatchResult"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    result = std::make_shared<WfsGetFileStatusBatchResult>();
    StatusPtr st = readBatchBase(node, *result);
    if (!st->ok()) return st;
    return rxReadSimpleBatch(*this, node, *result, [this](Node d, WfsGetFileStatusBatchResultDetail& detail) {
        detail.fileStatus = std::make_shared<WfsFileStatus>();
        return getFileStatus(d, detail.fileStatus);
    });
}

WfsResponseXml::StatusPtr WfsResponseXml::getWfsListDirBatchResult(Node node,
                                                                   std::shared_ptr<WfsListDirBatchResult>& result) {
    if (!parsed_) {
        LOG(INFO) << "getWfsListDirBatchResult"
                  << "Missing response";
        return WfsStatus::Corruption("Missing response");
    }
    result = std::make_shared<WfsListDirBatchResult>();
    StatusPtr st = readBatchBase(node, *result);
    if (!st->ok()) return st;
    RxNode list = WcomXmlField::child(node, "resultList");
    if (list == nullptr) return WfsStatus::OK();
    std::shared_ptr<WfsListDirBatchResultDetail> current;
    for (RxNode d = list->first_node("resultDetail", 0, true); d != nullptr;
         d = d->next_sibling("resultDetail", 0, true)) {
        uint32_t taskNo = 0;
        bool success = false;
        if (!(st = getNodeUint32(d, "taskNo", taskNo, 0, true))->ok()) return st;
        if (!(st = getNodeBool(d, "success", success, false, true))->ok()) return st;
        if (current && current->taskNo == taskNo) {
            if (!current->status->isOk()) continue;  // the task failed already: later pages are void
            if (success) {
                // A page after a failed page always has a list to go into.
                if (!current->fileStatuses) current->fileStatuses = std::make_shared<FileStatusList>();
                if (!(st = getNodeFileStatuses(d, current->fileStatuses))->ok()) return st;
            } else {
                current->fileStatuses = nullptr;
                if (!(st = getNodeBatchJobWdoError(d, result->jobId, current->status))->ok()) return st;
                rxFailedWithoutCode(current->status, taskNo);
            }
            continue;
        }
        if (current) result->resultList->push_back(current);
        current = std::make_shared<WfsListDirBatchResultDetail>();
        current->taskNo = taskNo;
        current->status = std::make_shared<WdoStatus>();
        if (success) {
            current->fileStatuses = std::make_shared<FileStatusList>();
            if (!(st = getNodeFileStatuses(d, current->fileStatuses))->ok()) return st;
        } else {
            if (!(st = getNodeBatchJobWdoError(d, result->jobId, current->status))->ok()) return st;
            rxFailedWithoutCode(current->status, taskNo);
        }
    }
    if (current) result->resultList->push_back(current);
    return WfsStatus::OK();
}
