#include "wirax-base/core/WcomShownText.h"

#include "wirax-base/core/WcomBase64Util.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/text/WcomPercentCoding.h"

#include <algorithm>
#include <vector>

namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes at `at`, or 0.
size_t utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

void appendHexEscape(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.append("\\x");
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

}  // namespace

std::string WcomShownText::escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const size_t length = utf8SequenceLength(text, i);
            // U+0080..U+009F are the C1 controls (CSI among them).
            const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
            if (length > 0 && !c1) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
            appendHexEscape(out, c);
            ++i;
            continue;
        }
        switch (c) {
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case 0x1B:
                out.append("\\e");
                break;
            default:
                appendHexEscape(out, c);
                break;
        }
        ++i;
    }
    return out;
}

namespace {

// A word whose masked form is `whole` bytes long, of which `word` is the first part: cut at
// kMaxShownWordBytes, never inside a character, escaped, and marked with its whole length.
std::string cutWord(std::string_view word, size_t whole) {
    size_t cut = std::min(word.size(), WcomShownText::kMaxShownWordBytes);
    while (cut > 0 && cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return WcomShownText::escapeControls(word.substr(0, cut)) + "...(" + std::to_string(whole) + " bytes)";
}

// `notGiven`: bytes of the service's text after `text` that the caller did not hand over;
// they count as not read. `readOut`, when given, learns how much of `text` was read.
std::string boundedServiceText(std::string_view text, bool answer, std::string (*escaped)(std::string_view),
                               size_t notGiven = 0, size_t* readOut = nullptr) {
    constexpr size_t kBound = WcomShownText::kMaxServiceTextBytes;
    // Escaping never shortens a byte, so no more than the bound of the masked text can be
    // shown: only that much is read, and a held value that begins in it is masked whole.
    size_t read = 0;
    std::string kept = answer ? WcomSecretMask::maskAnswerPrefix(text, kBound, read)
                              : WcomSecretMask::maskHeldPrefix(text, kBound, read);
    if (readOut != nullptr) *readOut = read;
    if (escaped != nullptr) kept = escaped(kept);
    const size_t unseen = text.size() - read + notGiven;
    std::string out;
    out.reserve(std::min(kept.size(), kBound));
    bool restNamed = false;  // the last word's marker names the rest of the text
    for (size_t start = 0; start <= kept.size();) {
        size_t end = kept.find(' ', start);
        if (end == std::string::npos) {
            end = kept.size();
        }
        const std::string_view word = std::string_view(kept).substr(start, end - start);
        if (word.size() > WcomShownText::kMaxEchoedWordBytes) {
            // A long last word may go on in what was not read: as far as the line can tell, it
            // runs to the end of the text.
            out.append(cutWord(word, word.size() + (end == kept.size() ? unseen : 0)));
            restNamed = end == kept.size();
        } else {
            out.append(WcomShownText::escapeControls(word));
        }
        if (end == kept.size()) {
            break;
        }
        out.push_back(' ');
        start = end + 1;
    }
    const bool whole = unseen == 0 || restNamed;
    if (whole && out.size() <= kBound) {
        return out;
    }
    // The marker names the length of the escaped text and of what was not read, so that it
    // fits in the bound.
    const std::string marker = "...(" + std::to_string(out.size() + unseen) + " bytes)";
    if (out.size() + marker.size() <= kBound) {
        return out + marker;
    }
    size_t cut = kBound - marker.size();
    // Never inside a character, nor inside an escape written above.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    const size_t escape = out.rfind('\\', cut);
    if (escape != std::string::npos && cut - escape < 4) {
        cut = escape;
    }
    out.resize(cut);
    return out + marker;
}

}  // namespace

std::string WcomShownText::shownWord(std::string_view word) {
    // A held value is masked before any cut: a cut through it would leave a part that the
    // masking of the printed line no longer knows. Only as much of the word is read as can
    // be shown.
    size_t read = 0;
    const std::string kept = WcomSecretMask::maskHeldPrefix(word, kMaxShownWordBytes + 1, read);
    if (read == word.size() && kept.size() <= kMaxShownWordBytes) {
        return escapeControls(kept);
    }
    return cutWord(kept, kept.size() + (word.size() - read));
}

std::string WcomShownText::serviceText(std::string_view text) { return boundedServiceText(text, false, nullptr); }

std::string WcomShownText::serviceAnswer(std::string_view text, std::string (*escaped)(std::string_view)) {
    return boundedServiceText(text, true, escaped);
}

namespace {

// A service's text that reaches the line only decoded. `decodeFirst(wanted, decoded)` decodes
// the shortest first part of `encoded` that gives at least `wanted` bytes (or the whole),
// never cut inside one of its units, and answers how much of `encoded` it took, npos when
// that part does not decode.
template <typename DecodeFirst>
bool decodedServiceText(std::string_view encoded, std::string (*escaped)(std::string_view), std::string& shown,
                        DecodeFirst decodeFirst) {
    // Decoded bytes wanted: what the line can show, and room for a held value that begins
    // there to lie whole in what is decoded. A text thick with masked values is read further
    // than the bound; the part decoded then grows until what was read has that room after it.
    const size_t margin = WcomSecretMask::longestHeldSpelling();
    for (size_t wanted = WcomShownText::kMaxServiceTextBytes + margin + 1;; wanted *= 2) {
        std::string decoded;
        const size_t end = decodeFirst(wanted, decoded);
        if (end == std::string_view::npos) return false;
        if (end >= encoded.size()) {
            shown = boundedServiceText(decoded, true, escaped);
            return true;
        }
        // Nor inside a character: one the cut split is left with what was not decoded.
        size_t kept = decoded.size();
        for (size_t back = 1; back <= 3 && back <= decoded.size(); ++back) {
            const auto byte = static_cast<unsigned char>(decoded[decoded.size() - back]);
            if ((byte & 0xC0) == 0x80) continue;
            const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > back) kept = decoded.size() - back;
            break;
        }
        size_t read = 0;
        std::string text = boundedServiceText(std::string_view(decoded).substr(0, kept), true, escaped,
                                              (decoded.size() - kept) + (encoded.size() - end), &read);
        if (read + margin < kept) {
            shown = std::move(text);
            return true;
        }
    }
}

}  // namespace

bool WcomShownText::percentEncodedServiceAnswer(std::string_view encoded, std::string& shown) {
    return decodedServiceText(encoded, nullptr, shown, [encoded](size_t wanted, std::string& decoded) {
        size_t end = 0;
        for (size_t n = 0; end < encoded.size() && n < wanted; ++n) {
            end += encoded[end] == '%' ? 3 : 1;
        }
        end = std::min(end, encoded.size());
        if (!WcomPercentCoding::decode(encoded.substr(0, end), decoded)) return std::string_view::npos;
        // The text ends at a zero byte, as the service's C string does.
        if (const size_t zero = decoded.find('\0'); zero != std::string::npos) {
            decoded.resize(zero);
            return encoded.size();
        }
        return end;
    });
}

bool WcomShownText::base64EncodedServiceAnswer(std::string_view encoded, std::string (*escaped)(std::string_view),
                                               std::string& shown) {
    return decodedServiceText(encoded, escaped, shown, [encoded](size_t wanted, std::string& decoded) {
        // Whole groups of four characters, three bytes each.
        const size_t end = std::min(encoded.size(), (wanted + 2) / 3 * 4);
        std::vector<unsigned char> bytes(end + 1, 0);
        const int n = WcomBase64Util::base64Decode(bytes.data(), encoded.data(), static_cast<int>(end),
                                                   static_cast<int>(bytes.size()));
        if (n <= 0) return std::string_view::npos;
        decoded.assign(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(n));
        return end;
    });
}
