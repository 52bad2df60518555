#pragma once

#include <cstdint>
#include <expected>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// What a committer outside this system needs to complete one multipart upload left open by
// the magic-commit writer: the destination, the upload, its part ETags in part order, the
// length and the checksum. Stored as JSON text in a companion ".pending" object; the keys,
// their order, the value forms and the escaping are a stored format and never change.
// Built by one thread; the mutators ignore null strings and never fail.
class WdcObjectCommitData {
public:
    using StringPtr = std::shared_ptr<std::string>;

    WdcObjectCommitData() = default;
    virtual ~WdcObjectCommitData() = default;

    // created = saved = ms, date = the local time of that second ("%Y-%m-%d %H:%M:%S").
    void touch(int64_t ms);
    void addEtag(const StringPtr& etag);
    void addLength(int64_t n) { length += n; }
    void setLength(int64_t n) { length = n; }
    // The stored URI carries no user info: credentials never reach the record.
    void setUri(const StringPtr& value);
    void setUploadId(const StringPtr& value);
    void setBucket(const StringPtr& value);
    void setDestinationKey(const StringPtr& value);
    void setChecksum(const StringPtr& value);

    // The JSON text, without any whitespace; "illegal unicode character" when a string
    // holds ill-formed UTF-8 (then no text at all).
    std::expected<std::string, std::string> toJson() const;

    // The URI text with the user info ("id:secret:token@") of its authority removed.
    static std::string withoutUserInfo(std::string_view uri);

    const int32_t VERSION = 2;
    const int64_t serialVersionUID = 65538;
    const int32_t version = 2;
    std::string filename;
    std::string uri;
    std::string uploadId;
    std::string bucket;
    std::string destinationKey;
    int64_t created = 0;
    int64_t saved = 0;
    std::string date;
    std::string jobId;
    std::string taskId;
    std::string text;
    std::list<std::string> etags;
    std::string checksum;
    std::map<std::string, std::string> extraData;
    int64_t length = 0;
};
