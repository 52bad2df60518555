#include "wirax-base/core/WcomShownText.h"

#include "wirax-base/core/WcomSecretMask.h"

#include <algorithm>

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

std::string WcomShownText::shownWord(std::string_view word) {
    // A held secret is masked before any cut: a cut through it would leave a part that the
    // masking of the printed line no longer knows.
    std::string held;
    if (WcomSecretMask::maskHeldInto(word, held)) {
        word = held;
    }
    if (word.size() <= kMaxShownWordBytes) {
        return escapeControls(word);
    }
    // Cut before a UTF-8 continuation byte, never inside a character.
    size_t cut = kMaxShownWordBytes;
    while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return escapeControls(word.substr(0, cut)) + "...(" + std::to_string(word.size()) + " bytes)";
}

std::string WcomShownText::serviceText(std::string_view text) {
    std::string held;
    if (WcomSecretMask::maskHeldInto(text, held)) {
        text = held;
    }
    std::string out;
    out.reserve(std::min(text.size(), 4 * kMaxEchoedWordBytes));
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view word = text.substr(start, end - start);
        out.append(word.size() > kMaxEchoedWordBytes ? shownWord(word) : escapeControls(word));
        if (end == text.size()) {
            break;
        }
        out.push_back(' ');
        start = end + 1;
    }
    if (out.size() <= kMaxServiceTextBytes) {
        return out;
    }
    // The marker names the length of the escaped text, so that it fits in the bound.
    const std::string marker = "...(" + std::to_string(out.size()) + " bytes)";
    size_t cut = kMaxServiceTextBytes - marker.size();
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
