#include "wirax-base/core/WcomSecretMask.h"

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
    const std::string lower = wcomSecretLower(name);
    return wcomSecretEndsWith(lower, "authorization") || wcomSecretEndsWith(lower, "security-token");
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
