#pragma once

#include <memory>
#include <string>

class WdcObjectHttpRequest;
class WdoFileMetaInfo;

// The file meta info of a write as one request header ("x-kvy-meta-wirax" or its S3 twin):
// its Base64 JSON. An info that cannot be encoded is logged ("failed to encode meta info : "
// and the reason) and left out; the request goes ahead without it. Any thread.
class WdcMetaInfoHeader {
public:
    static void set(WdcObjectHttpRequest& request, const std::shared_ptr<WdoFileMetaInfo>& meta,
                    const std::shared_ptr<std::string>& header);
};
