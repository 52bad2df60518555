#include "wirax-base/core/WcomSecretMask.h"

#include <algorithm>
#include <array>

namespace {

std::string wcomSecretNormalise(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '.' || c == '-' || c == '_') {
            continue;
        }
        out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

bool wcomSecretEndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool WcomSecretMask::isSecretKey(std::string_view key) {
    const std::string norm = wcomSecretNormalise(key);
    static constexpr std::array<std::string_view, 8> kParts = {
        "secret", "password", "passwd", "token", "accesskey", "privatekey", "signingkey", "apikey",
    };
    for (auto part : kParts) {
        if (norm.find(part) != std::string::npos) {
            return true;
        }
    }
    // "fs.s3.secret.key", "crypto.sse.key": a key whose last word is "key".
    return wcomSecretEndsWith(norm, "key") && !key.empty() &&
           (key.size() == 3 || key[key.size() - 4] == '.' || key[key.size() - 4] == '_' || key[key.size() - 4] == '-');
}

std::string WcomSecretMask::maskValue(std::string_view key, std::string_view value) {
    return isSecretKey(key) ? std::string(kMasked) : std::string(value);
}

std::string WcomSecretMask::maskWord(std::string_view word) {
    const auto eq = word.find('=');
    if (eq != std::string_view::npos && isSecretKey(word.substr(0, eq))) {
        return std::string(word.substr(0, eq + 1)).append(kMasked);
    }
    return maskUrl(word);
}

std::string WcomSecretMask::maskUrl(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    const auto authorityStart = scheme + 3;
    auto authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string_view::npos) {
        authorityEnd = url.size();
    }
    const auto at = url.substr(authorityStart, authorityEnd - authorityStart).rfind('@');
    if (at == std::string_view::npos) {
        return std::string(url);
    }
    std::string out(url.substr(0, authorityStart));
    out.append(kMasked);
    out.append(url.substr(authorityStart + at));
    return out;
}

namespace {

std::string wcomSecretLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool wcomSecretQueryKey(std::string_view key) {
    const std::string lower = wcomSecretLower(key);
    return lower.find("signature") != std::string::npos || lower.find("token") != std::string::npos ||
           lower.find("credential") != std::string::npos || WcomSecretMask::isSecretKey(key);
}

}  // namespace

bool WcomSecretMask::isSecretHeader(std::string_view name) {
    // Asked of every answer's header names: compared in place, without a lowered copy.
    const auto endsWith = [name](std::string_view lowerTail) {
        if (name.size() < lowerTail.size()) {
            return false;
        }
        const std::string_view tail = name.substr(name.size() - lowerTail.size());
        for (size_t i = 0; i < tail.size(); ++i) {
            const char c = tail[i];
            if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) != lowerTail[i]) {
                return false;
            }
        }
        return true;
    };
    return endsWith("authorization") || endsWith("security-token") || endsWith("block-token");
}

std::string WcomSecretMask::maskHeaderValue(std::string_view name, std::string_view value) {
    return isSecretHeader(name) ? std::string(kMasked) : std::string(value);
}

std::string WcomSecretMask::maskUrlSecrets(std::string_view url) {
    std::string base = maskUrl(url);
    const auto question = base.find('?');
    if (question == std::string::npos) {
        return base;
    }
    auto fragment = base.find('#', question);
    if (fragment == std::string::npos) {
        fragment = base.size();
    }
    std::string out = base.substr(0, question + 1);
    std::string_view query(base.data() + question + 1, fragment - question - 1);
    bool first = true;
    while (true) {
        const auto amp = query.find('&');
        const std::string_view param = query.substr(0, amp);
        if (!first) {
            out.push_back('&');
        }
        first = false;
        const auto eq = param.find('=');
        if (eq != std::string_view::npos && wcomSecretQueryKey(param.substr(0, eq))) {
            out.append(param.substr(0, eq + 1)).append(kMasked);
        } else {
            out.append(param);
        }
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    out.append(base, fragment, std::string::npos);
    return out;
}

namespace {

// Elements in which a store answers a refused signature with what it computed: the
// canonical headers in them carry the security token.
constexpr std::array<std::string_view, 5> kWcomEchoElements = {
    "StringToSign", "StringToSignBytes", "CanonicalRequest", "CanonicalRequestBytes", "SignatureProvided",
};

bool wcomAnswerNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// Names of answer text that carry credentials. Narrower than the configuration keys:
// an answer's "Key" element or "key=" names an object, not a secret.
bool wcomAnswerSecretName(std::string_view name) {
    const std::string lower = wcomSecretLower(name);
    static constexpr std::array<std::string_view, 5> kParts = {"signature", "token", "credential", "secret",
                                                               "password"};
    for (auto part : kParts) {
        if (lower.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool wcomAnswerSecretElement(std::string_view name) {
    for (auto element : kWcomEchoElements) {
        if (name == element) {
            return true;
        }
    }
    return wcomAnswerSecretName(name);
}

// Whether `out`, which ends with ':', ends with a JSON member name ("name" and blanks before
// the colon) that names a credential.
bool wcomAnswerJsonSecretName(std::string_view out) {
    size_t end = out.size() - 1;
    while (end > 0 && out[end - 1] == ' ') {
        --end;
    }
    if (end < 2 || out[end - 1] != '"') {
        return false;
    }
    const auto open = out.rfind('"', end - 2);
    return open != std::string_view::npos && wcomAnswerSecretName(out.substr(open + 1, end - 2 - open));
}

}  // namespace

std::string WcomSecretMask::maskAnswer(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '<') {
            size_t nameEnd = i + 1;
            while (nameEnd < text.size() && wcomAnswerNameChar(text[nameEnd])) {
                ++nameEnd;
            }
            const std::string_view name = text.substr(i + 1, nameEnd - i - 1);
            const auto tagEnd = text.find('>', nameEnd);
            if (!name.empty() && tagEnd != std::string_view::npos && text[tagEnd - 1] != '/' &&
                wcomAnswerSecretElement(name)) {
                const std::string closing = "</" + std::string(name) + ">";
                const auto end = text.find(closing, tagEnd + 1);
                out.append(text.substr(i, tagEnd + 1 - i));
                if (end != tagEnd + 1) {
                    out.append(kMasked);
                }
                if (end == std::string_view::npos) {
                    return out;
                }
                out.append(closing);
                i = end + closing.size();
                continue;
            }
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back(c);
        ++i;
        if (c != '=' && c != ':') {
            continue;
        }
        if (c == ':' && wcomAnswerJsonSecretName(out)) {
            // A JSON member of a credential's name: its string value goes, its quotes stay.
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
                out.push_back(text[i++]);
            }
            if (i < text.size() && text[i] == '"') {
                out.push_back('"');
                ++i;
                size_t end = i;
                while (end < text.size() && text[end] != '"') {
                    end += text[end] == '\\' ? 2 : 1;
                }
                end = std::min(end, text.size());
                if (end > i) {
                    out.append(kMasked);
                }
                i = end;
            }
            continue;
        }
        size_t nameStart = out.size() - 1;
        while (nameStart > 0 && wcomAnswerNameChar(out[nameStart - 1])) {
            --nameStart;
        }
        const std::string_view name(out.data() + nameStart, out.size() - 1 - nameStart);
        if (name.empty()) {
            continue;
        }
        size_t valueEnd = i;
        if (c == '=' && wcomAnswerSecretName(name)) {
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                // A quoted value: the quotes stay, what lies between them goes.
                out.push_back(text[i]);
                ++i;
                valueEnd = text.find(out.back(), i);
            } else {
                valueEnd = text.find_first_of("&;,<>\"' \t\r\n", i);
            }
        } else if (c == ':' && isSecretHeader(name)) {
            valueEnd = text.find_first_of("\r\n<", i);
        } else {
            continue;
        }
        if (valueEnd == std::string_view::npos) {
            valueEnd = text.size();
        }
        if (valueEnd > i) {
            out.append(kMasked);
        }
        i = valueEnd;
    }
    return out;
}
