#pragma once

// A libcurl reference that sends a request the store sent, as the emulator's journal
// recorded it (method, target, headers), dated now and signed per request the way the
// store's Kvy V4 signer signs it: the canonical request (method, target, sorted query, the
// content and x-kvy- headers, unsigned payload) hashed and the string to sign MAC'd with the
// signing key, which is made again only when the day changes. The digests are done as
// efficiently as OpenSSL allows (bench/efficient_digests.h).
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench/efficient_digests.h"
#include "testing/cpp/RequestJournal.h"
#include "wirax-base/text/WcomPercentCoding.h"

class KvyV4Replay {
public:
    KvyV4Replay(std::string bucket, std::string accessKeyId, std::string secret, std::string region)
        : bucket_(std::move(bucket)),
          accessKeyId_(std::move(accessKeyId)),
          secret_(std::move(secret)),
          region_(std::move(region)) {}

    std::string authorization(const std::string& method, const std::string& path, const std::string& query,
                              const std::map<std::string, std::string>& headers, const std::string& stamp) {
        const std::string day = stamp.substr(0, 8);
        if (day != keyDay_) {
            std::string key = "tavlon_v4" + secret_;
            unsigned char out[EVP_MAX_MD_SIZE];
            for (const std::string& part : {day, region_, std::string("kvy"), std::string("tavlon_v4_request")}) {
                digests_.hmacSha256(key, part, out);
                key.assign(reinterpret_cast<const char*>(out), 32);
            }
            signingKey_ = key;
            keyDay_ = day;
        }
        canonical_.assign(method).append("\n").append(path).append("\n").append(query).append("\n");
        bool first = true;
        for (const auto& [name, value] : headers) {  // lower-case names, sorted
            if (name != "content-type" && name != "content-md5" && name.compare(0, 6, "x-kvy-") != 0) continue;
            if (!first) canonical_.push_back('\n');
            first = false;
            canonical_.append(name).append(":").append(value);
        }
        canonical_.append("\n\n\nUNSIGNED-PAYLOAD");
        unsigned char digest[32];
        digests_.sha256(canonical_, digest);
        const std::string scope = day + "/" + region_ + "/kvy/tavlon_v4_request";
        const std::string toSign = "KVY4-HMAC-SHA256\n" + stamp + "\n" + scope + "\n" + hex(digest, 32);
        unsigned char mac[32];
        digests_.hmacSha256(signingKey_, toSign, mac);
        return "Authorization: KVY4-HMAC-SHA256 Credential=" + accessKeyId_ + "/" + scope +
               ",Signature=" + hex(mac, 32);
    }

    // Sends `captured` to 127.0.0.1:port on `curl` (its connection kept between calls), with
    // `body` for a request that has one; its HTTP status, 0 when it failed.
    long send(CURL* curl, int port, const wirax::testing::JournalEntry& captured, const std::string& body = "") {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
        std::map<std::string, std::string> headers;
        for (const auto& [name, value] : captured.headers) {
            if (name == "content-length" || name == "authorization" || name == "connection") continue;
            headers[name] = value;
        }
        // The signed resource is the decoded path encoded again with its '/' kept (a key's
        // '/' may travel as %2F); a request to the bucket's own host name has the key alone in
        // its path, and the signed resource names the bucket all the same.
        const std::string target = WcomPercentCoding::encode(decoded(captured.target()), "/");
        const auto host = headers.find("host");
        const bool virtualHost =
            host != headers.end() && host->second.compare(0, bucket_.size() + 1, bucket_ + ".") == 0;
        const std::string resource = virtualHost ? "/" + bucket_ + target : target;
        headers["x-kvy-date"] = stamp;
        curl_slist* list = nullptr;
        for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
        list = curl_slist_append(list, "Accept:");
        list = curl_slist_append(
            list, authorization(captured.method, resource, sortedQuery(captured.query()), headers, stamp).c_str());
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + captured.path;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        if (captured.method == "HEAD") {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else if (captured.method == "POST") {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        } else {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        long code = 0;
        if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        curl_slist_free_all(list);
        return code;
    }

private:
    static std::string decoded(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    }
    static std::string hex(const unsigned char* bytes, size_t n) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string out(2 * n, '0');
        for (size_t i = 0; i < n; ++i) {
            out[2 * i] = kDigits[bytes[i] >> 4];
            out[2 * i + 1] = kDigits[bytes[i] & 15];
        }
        return out;
    }
    // The query's parameters in order, as the signer sorts them.
    static std::string sortedQuery(const std::string& query) {
        std::vector<std::string> parts;
        for (size_t at = 0; !query.empty() && at <= query.size();) {
            const size_t end = std::min(query.find('&', at), query.size());
            parts.push_back(query.substr(at, end - at));
            at = end + 1;
        }
        std::sort(parts.begin(), parts.end());
        std::string out;
        for (const auto& part : parts) out += (out.empty() ? "" : "&") + part;
        return out;
    }

    std::string bucket_;
    std::string accessKeyId_;
    std::string secret_;
    std::string region_;
    EfficientDigests digests_;
    std::string keyDay_;
    std::string signingKey_;
    std::string canonical_;
};
