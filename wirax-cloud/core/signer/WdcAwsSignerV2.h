#pragma once

#include <memory>
#include <string>

class WdcObjectHttpRequest;

// AWS Signature Version 2 in its header form: "AWS <id>:<Base64 HMAC-SHA1>" over the verb,
// Content-MD5, Content-Type, Date (empty when the request carries x-amz-date), the
// lower-cased "x-amz-" headers (values as sent) and the resource "/bucket/key" (the key as
// stored) with its sub-resources. The sub-resources are given as they go out in the query
// ("?partNumber=1&uploadId=a%2Bb", percent-encoded) and signed decoded ("...&uploadId=a+b"),
// as the scheme prescribes. Stateless.
class WdcAwsSignerV2 {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using RequestPtr = std::shared_ptr<WdcObjectHttpRequest>;

    static void setAuthorizeHeader(const RequestPtr& request, const StringPtr& subResources);
    static StringPtr getCanonicalHeader(const RequestPtr& request);
};
