#pragma once

#include <string>

namespace wirax::testing {

// The URL credential source's setting that hands out one fixed record, numbered n: keys
// "url-ak-<n>", "url-sk-<n>", token "url-t-<n>", stamped with an expiry far ahead.
inline std::string fixedUrlRecord(const std::string& n) {
    return R"({"fixed": {"AccessKeyId": "url-ak-)" + n + R"(", "AccessKeySecret": "url-sk-)" + n +
           R"(", "SecurityToken": "url-t-)" + n + R"(", "Expiration": "2099-01-01T00:00:00Z"}})";
}

}  // namespace wirax::testing
