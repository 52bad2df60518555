#pragma once

// Pieces of the signer benchmarks' floors: the least a correct signer of one known request
// must do beyond the digests of its reference (bench/efficient_digests.h, whose route the
// floors take). Each floor reads the request's fields and the headers it signs through the
// request's public interface, writes the texts the signer writes for that request's known
// shape into room kept on the thread (as the signers keep theirs), digests them, writes the
// hex or Base64 by table and sets what the signer sets through the public setters. Before a
// floor is timed its Authorization is compared with the signer's for the same request, byte
// for byte, and the benchmark stops if they differ: a floor cannot be cheaper by being wrong.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/efficient_digests.h"

namespace signer_floor {

// The digests on this thread, set up once (the reference's own objects).
inline EfficientDigests& digests() {
    thread_local EfficientDigests instance;
    return instance;
}

// Text built into a kept buffer through a pointer, with room made once.
class Writer {
public:
    explicit Writer(std::string& text, size_t room) : text_(text) {
        if (text_.size() < room) text_.resize(room);
        p_ = text_.data();
    }
    Writer& put(std::string_view part) {
        std::memcpy(p_, part.data(), part.size());
        p_ += part.size();
        return *this;
    }
    Writer& put(char c) {
        *p_++ = c;
        return *this;
    }
    Writer& hex(const unsigned char* bytes, size_t count) {
        static constexpr char kDigits[] = "0123456789abcdef";
        for (size_t i = 0; i < count; ++i) {
            p_[2 * i] = kDigits[bytes[i] >> 4];
            p_[2 * i + 1] = kDigits[bytes[i] & 15];
        }
        p_ += 2 * count;
        return *this;
    }
    std::string_view view() const { return std::string_view(text_.data(), static_cast<size_t>(p_ - text_.data())); }

private:
    std::string& text_;
    char* p_;
};

// One header name of the request's known shape (as set) and where its value goes (none for
// a name that is not signed or that the floor sets itself).
struct Field {
    std::string_view name;
    std::string_view* value;
};

// One pass over the request's headers: each name is read and compared whole with the known
// ones (a signer must look at every name to tell what it signs), and the values of those
// signed are taken. A name of another shape stops the binary.
template <typename HeaderMap, size_t N>
inline void readHeaders(const HeaderMap& headers, const Field (&fields)[N]) {
    for (const auto& [name, value] : headers) {
        const Field* match = nullptr;
        for (const Field& field : fields) {
            if (field.name.size() == name.size() && std::memcmp(field.name.data(), name.data(), name.size()) == 0) {
                match = &field;
                break;
            }
        }
        if (match == nullptr) std::abort();
        if (match->value) *match->value = *value;
    }
}

// Writes through a pointer into room for at most `most` bytes; `write` returns the end.
template <typename Write>
inline void fill(std::string& out, size_t most, Write write) {
    out.resize_and_overwrite(most, [&write](char* p, size_t) { return static_cast<size_t>(write(p) - p); });
}

inline char* put(char* p, std::string_view part) {
    std::memcpy(p, part.data(), part.size());
    return p + part.size();
}

inline char* putHex(char* p, const unsigned char* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        p[2 * i] = kDigits[bytes[i] >> 4];
        p[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return p + 2 * count;
}

// The bytes as lower-case hex, appended.
inline void appendHex(std::string& out, const unsigned char* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const size_t at = out.size();
    out.resize_and_overwrite(at + 2 * count, [&](char* p, size_t) {
        for (size_t i = 0; i < count; ++i) {
            p[at + 2 * i] = kDigits[bytes[i] >> 4];
            p[at + 2 * i + 1] = kDigits[bytes[i] & 15];
        }
        return at + 2 * count;
    });
}

// The bytes in Base64 with padding, appended.
inline void appendBase64(std::string& out, const unsigned char* bytes, size_t count) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t at = out.size();
    const size_t size = 4 * ((count + 2) / 3);
    out.resize_and_overwrite(at + size, [&](char* p, size_t) {
        p += at;
        size_t i = 0;
        for (; i + 3 <= count; i += 3, p += 4) {
            const uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
            p[0] = kAlphabet[n >> 18];
            p[1] = kAlphabet[(n >> 12) & 63];
            p[2] = kAlphabet[(n >> 6) & 63];
            p[3] = kAlphabet[n & 63];
        }
        if (i < count) {
            const uint32_t n = (uint32_t{bytes[i]} << 16) | (i + 1 < count ? uint32_t{bytes[i + 1]} << 8 : 0);
            p[0] = kAlphabet[n >> 18];
            p[1] = kAlphabet[(n >> 12) & 63];
            p[2] = i + 1 < count ? kAlphabet[(n >> 6) & 63] : '=';
            p[3] = '=';
        }
        return at + size;
    });
}

// The UTC V4 stamp "yyyymmddThhmmssZ" of a time, written by arithmetic once per second on
// the thread (as the signers keep theirs); the view is valid until the thread's next call.
inline std::string_view v4Stamp(int64_t time) {
    thread_local int64_t second = INT64_MIN;
    thread_local char text[16];
    if (time != second) {
        int64_t days = time / 86400;
        int64_t rest = time % 86400;
        if (rest < 0) {
            rest += 86400;
            --days;
        }
        // Civil date of a day count (days since 1970-01-01), proleptic Gregorian.
        const int64_t z = days + 719468;
        const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const int64_t doe = z - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        const int64_t d = doy - (153 * mp + 2) / 5 + 1;
        const int64_t m = mp < 10 ? mp + 3 : mp - 9;
        const int64_t y = yoe + era * 400 + (m <= 2);
        auto two = [](char* p, int64_t v) {
            p[0] = static_cast<char>('0' + v / 10);
            p[1] = static_cast<char>('0' + v % 10);
        };
        two(text, y / 100);
        two(text + 2, y % 100);
        two(text + 4, m);
        two(text + 6, d);
        text[8] = 'T';
        two(text + 9, rest / 3600);
        two(text + 11, rest / 60 % 60);
        two(text + 13, rest % 60);
        text[15] = 'Z';
        second = time;
    }
    return std::string_view(text, 16);
}

// Stops the benchmark binary when a floor's Authorization is not the signer's.
inline void requireSame(const char* what, const std::string& floor, const std::string& signer) {
    if (floor == signer) return;
    std::fprintf(stderr, "%s: the floor's Authorization differs from the signer's\n floor:  %s\n signer: %s\n", what,
                 floor.c_str(), signer.c_str());
    std::abort();
}

}  // namespace signer_floor
