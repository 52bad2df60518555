#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

// The digests and MACs that signing and content checks need, done the cheap way: each
// algorithm is fetched from OpenSSL once, each thread reuses one digest context, and the
// HMAC is two plain digests over the padded key. Looking an algorithm up by name, making a
// context or a MAC object per call costs more than hashing the short texts of a signature.
namespace WfsDigest {

enum class Kind { MD5, SHA1, SHA256 };

constexpr unsigned kMaxSize = EVP_MAX_MD_SIZE;

// The fetched algorithm, for callers that stream a digest themselves (files).
const EVP_MD* algorithm(Kind kind);

// digest(data) into out; false when OpenSSL fails (out is then unspecified).
bool digest(Kind kind, std::string_view data, unsigned char* out, unsigned* length);

// HMAC(key, data) into out; false when OpenSSL fails. MD5 is not offered as a MAC.
bool hmac(Kind kind, std::string_view data, std::string_view key, unsigned char* out, unsigned* length);

// The raw results as strings; empty when OpenSSL fails.
std::string digest(Kind kind, std::string_view data);
std::string hmac(Kind kind, std::string_view data, std::string_view key);

// The key of the V4 signing schemes: four HMAC-SHA256 steps,
//   k = HMAC(prefix + secret, day); k = HMAC(k, region); k = HMAC(k, service);
//   key = HMAC(k, terminator).
// It changes once a day per region and service, so each thread keeps the few keys it used
// last; a request signed with another secret, day, region or service gets its own key.
// The key is the thread's kept copy (empty when OpenSSL fails): valid until the thread's
// next call.
const std::string& v4SigningKey(std::string_view prefix, std::string_view secret, std::string_view day,
                                std::string_view region, std::string_view service, std::string_view terminator);

}  // namespace WfsDigest
