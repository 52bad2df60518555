#pragma once

#include <memory>
#include <string>

class WfsHttpRequest;

// Version 1 header signature of namespace requests: "Authorization: KVY <id>:<signature>",
// the signature being Base64(HMAC-SHA1(secret, string to sign)) over the verb, Content-MD5,
// Content-Type, Date, the "x-kvy-" headers and the resource "/<instance>/<sub-resources>".
// Stateless.
class WfsTavlonSignerV1 {
public:
    // Sets "Date" (now) and "Authorization" on the request, replacing earlier values.
    static void setAuthorizeHeader(const std::shared_ptr<WfsHttpRequest>& request,
                                   const std::shared_ptr<std::string>& subResources);
    // The "x-kvy-" headers (exact-case prefix) as "name:value\n" lines in name order.
    static std::shared_ptr<std::string> getCanonicalHeaderStr(const std::shared_ptr<WfsHttpRequest>& request);
    // The verb of a method code; "UNKNOWN" for an unknown one.
    static const char* verbOf(int method);
};
