#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

// Decides which configuration values are credentials and hides them before any text that
// carries them reaches a log line, standard output, an error text or a JSON description.
// Every operation may be called from any thread. The masks by name (maskValue, maskWord,
// maskUrl, maskHeaderValue, maskUrlSecrets, maskAnswer) mask the held values (holdSecret)
// first, so that a held value under a credential's name is masked whole whatever it carries.
class WcomSecretMask {
public:
    // The text that stands in for a hidden value.
    static constexpr std::string_view kMasked = "******";

    // True when the key names a credential: a secret, a password, a token or an access,
    // private or signing key ("sts.access.key", "fs.kvy.accessKeySecret",
    // "fs.kvy.securityToken"). Letter case and the separators '.', '-' and '_' do not count.
    static bool isSecretKey(std::string_view key);

    // The value itself, or kMasked when the key names a credential.
    static std::string maskValue(std::string_view key, std::string_view value);

    // A "key=value" word with its value hidden when the key names a credential, and a URL
    // with its user info hidden; any other word unchanged.
    static std::string maskWord(std::string_view word);

    // Hides the user info ("id:secret:token@") of a URL: the text between "://" and the
    // last '@' of the authority becomes kMasked. Text without user info is unchanged.
    static std::string maskUrl(std::string_view url);

    // True for the HTTP headers that carry credentials: "Authorization" (and
    // "Proxy-Authorization") and every name ending in "security-token" or "block-token" (a
    // block access token), in any letter case.
    static bool isSecretHeader(std::string_view name);
    // The header's value, or kMasked when the header carries credentials.
    static std::string maskHeaderValue(std::string_view name, std::string_view value);

    // A URL fit for a log line: user info hidden as by maskUrl, and the values of query
    // parameters that carry credentials (names containing "signature", "token" or
    // "credential", or naming a secret as isSecretKey does) replaced by kMasked.
    static std::string maskUrlSecrets(std::string_view url);

    // A peer's answer (an error document, a response head or body) fit for a status text or
    // a log line. Hidden as kMasked: the contents of the elements in which a store echoes a
    // request it refused (StringToSign, StringToSignBytes, CanonicalRequest,
    // CanonicalRequestBytes, SignatureProvided) and of elements whose names contain
    // "signature", "token", "credential", "secret" or "password"; the values of "name=value"
    // pairs under such names (to the next '&', blank, quote, ',', ';' or '<'); the string
    // values of JSON members under such names ("AccessKeySecret": "..."); and the rest
    // of the line after "name:" for a header that carries credentials (isSecretHeader). An
    // element cut off before its end tag is hidden to the end of the text.
    static std::string maskAnswer(std::string_view text);
    // The answer masked as by maskAnswer, read only as far as maskHeldPrefix reads it for
    // `bound` bytes; what was read is masked by name as a text that ends there.
    static std::string maskAnswerPrefix(std::string_view text, size_t bound, size_t& read);

    // The secret values the process holds. A value is masked wherever a line leaves the
    // process (log sinks, standard output and error, metrics files, status texts) whatever
    // surrounds it: as it is, percent-encoded (hex digits in either case), JSON-escaped ("\/",
    // "\u002f", and "\u00e9", "\u20ac" for the UTF-8 of a character past ASCII) and
    // XML-escaped ("&amp;", "&#x2F;", "&#233;", "&#8364;", with leading zeros as in "&#00083;",
    // up to eight digits), escaped twice in any two of these ways ("%2541", "\\\"", "%5C%22",
    // "&amp;lt;"), and in any mix of these from byte to byte; every reading of the text is
    // tried ("%41" in a value is found as it is and as "%2541"). Values shorter than
    // kMinHeldLength are not held: a short value could match ordinary words; credentials are
    // far longer. A value held through a shared string is in use while one of the strings it
    // was held through lives; a value held as a view stays in use. Past kMaxHeld values, the
    // oldest no longer in use are dropped (a refreshed key, once nothing signs with it), so
    // that a process refreshing its keys for months stays small; a value in use is never
    // dropped. Any thread may hold or mask at any time; masking reads an immutable snapshot
    // and costs one pass over the text when it carries none of the values.
    static constexpr size_t kMinHeldLength = 8;
    static constexpr size_t kMaxHeld = 64;
    static void holdSecret(std::string_view value);
    static void holdSecret(const std::shared_ptr<std::string>& value);
    // The text with every held value replaced by kMasked.
    static std::string maskHeld(std::string_view text);
    // Whether `text` carries a held value; when it does, `masked` is the masked text.
    static bool maskHeldInto(std::string_view text, std::string& masked);
    // The same string when it carries no held value, a masked copy otherwise (null stays).
    static std::shared_ptr<std::string> maskHeld(const std::shared_ptr<std::string>& text);
    // The text masked as by maskHeld, read only as far as its masked form needs for `bound`
    // bytes: a value that begins before that place is masked whole (read to the end of its
    // spelling), and what follows is neither read nor returned. `read` is how many bytes of
    // `text` the result stands for. The work is bounded by `bound` and the longest spelling
    // of a held value, whatever the length of `text`.
    static std::string maskHeldPrefix(std::string_view text, size_t bound, size_t& read);
    // The most bytes the spelling of a held value may take in a text (the longest value, each
    // byte under two layers of the longest escape): a text that goes on this far past the
    // place where a value begins holds that value whole. 0 when nothing is held.
    static size_t longestHeldSpelling();
    // Forgets every held value; for tests that hold their own.
    static void forgetHeldSecrets();
};

// A URL made fit for a log line (maskUrlSecrets) the first time it is shown, so that a
// request whose detailed log lines are off does not pay for masking its URL. Holds a view:
// the URL must outlive it. One thread at a time.
class WcomMaskedUrl {
public:
    explicit WcomMaskedUrl(std::string_view url) : url_(url) {}
    WcomMaskedUrl(const WcomMaskedUrl&) = delete;
    WcomMaskedUrl& operator=(const WcomMaskedUrl&) = delete;

    const std::string& str() const {
        if (!masked_) {
            shown_ = WcomSecretMask::maskUrlSecrets(url_);
            masked_ = true;
        }
        return shown_;
    }
    friend std::ostream& operator<<(std::ostream& out, const WcomMaskedUrl& url) { return out << url.str(); }
    friend std::string operator+(std::string_view text, const WcomMaskedUrl& url) {
        return std::string(text).append(url.str());
    }
    friend std::string operator+(const WcomMaskedUrl& url, std::string_view text) {
        return std::string(url.str()).append(text);
    }

private:
    std::string_view url_;
    mutable std::string shown_;
    mutable bool masked_ = false;
};
