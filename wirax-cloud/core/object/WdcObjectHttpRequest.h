#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-store/core/http/WdoHttpRequest.h"

class WdcSigningContext;
class WdoAuthCredentials;

// The operation a request performs; request preparation looks at 13, 19 and 24 only.
enum WdcObjectOperationType : int32_t {
    WDC_OP_ABORT_MULTIPART_UPLOAD = 0,
    WDC_OP_COMPLETE_MULTIPART_UPLOAD = 1,
    WDC_OP_COPY_OBJECT = 2,
    WDC_OP_DELETE_MULTIPLE_OBJECTS = 3,
    WDC_OP_DELETE_OBJECT = 4,
    WDC_OP_GET_OBJECT = 5,
    WDC_OP_GET_OBJECT_TAGGING = 6,
    WDC_OP_HEAD_OBJECT = 7,
    WDC_OP_INITIATE_MULTIPART_UPLOAD = 8,
    WDC_OP_LIST_MULTIPART_UPLOADS = 9,
    WDC_OP_LIST_OBJECTS = 10,
    WDC_OP_LIST_OBJECTS_V2 = 11,
    WDC_OP_LIST_OBJECT_VERSIONS = 12,
    WDC_OP_APPEND_OBJECT = 13,
    WDC_OP_BATCH_COPY = 14,
    WDC_OP_DELETE_OBJECT_TAGGING = 15,
    WDC_OP_GET_BUCKET_INFO = 16,
    WDC_OP_GET_OBJECT_META = 17,
    WDC_OP_PREFIX_LINK = 18,
    WDC_OP_PUT_OBJECT = 19,
    WDC_OP_PUT_OBJECT_TAGGING = 20,
    WDC_OP_RESTORE_OBJECT = 21,
    WDC_OP_UPLOAD_PART = 24,
    WDC_OP_UPLOAD_PART_COPY = 25,
    WDC_OP_PUT_SYMLINK = 26,
    WDC_OP_GET_SYMLINK = 27,
    WDC_OP_PUT_ARCHIVE_DIRECT_READ = 28,
    WDC_OP_GET_ARCHIVE_DIRECT_READ = 29,
    WDC_OP_LIST_PARTS = 30,
};

// One request to an object store in either dialect: what an exchange needs beyond the
// transport-neutral request before it can be addressed and signed (dialect, operation,
// endpoint, region, service, bucket, key, credentials, query parameters, user headers,
// flags, signer version) and the record of what was signed. The dialect request classes
// set method and dialect; the inner call fills the rest; the object client puts credentials
// on it and runs internalPrepareRequest before every attempt. Must be owned by a shared
// pointer. One exchange at a time.
class WdcObjectHttpRequest : public WdoHttpRequest, public std::enable_shared_from_this<WdcObjectHttpRequest> {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using QueryMap = std::unordered_map<std::string, StringPtr>;
    using HeaderMapPtr = std::shared_ptr<std::unordered_map<std::string, StringPtr>>;

    WdcObjectHttpRequest();
    ~WdcObjectHttpRequest() override;

    // The Kvy dialect keeps the key as given; the S3 dialect stores it percent-encoded with
    // "/" kept, so set the dialect first.
    virtual void setObject(StringPtr key);
    // Sets the dialect's headers, builds the query text, URL, root URL and Host, and signs.
    // Runs again before every attempt and overwrites what an earlier run set. A body that
    // cannot be read leaves an error in getPrepareStatus(); nothing may be sent then.
    virtual void internalPrepareRequest();

    void setObjectType(WdcObjectType v) { objectType = v; }
    WdcObjectType getObjectType() const { return objectType; }
    void setOperation(WdcObjectOperationType v) { operation = v; }
    WdcObjectOperationType getOperation() const { return operation; }
    void setEndpoint(StringPtr v) { endpoint = std::move(v); }
    StringPtr getEndpoint() const { return endpoint; }
    void setS3SldSignedEndpoint(StringPtr v) { s3SldSignedEndpoint = std::move(v); }
    StringPtr getS3SldSignedEndpoint() const { return s3SldSignedEndpoint; }
    void setRegion(StringPtr v) { region = std::move(v); }
    StringPtr getRegion() const { return region; }
    void setService(StringPtr v) { service = std::move(v); }
    StringPtr getService() const { return service; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    StringPtr getBucket() const { return bucket; }
    StringPtr getObject() const { return object; }
    void setAuthCredentials(std::shared_ptr<WdoAuthCredentials> v) { credentials = std::move(v); }
    std::shared_ptr<WdoAuthCredentials> getAuthCredentials() const { return credentials; }
    void setUserRequestHeaders(HeaderMapPtr v) { userRequestHeaders = std::move(v); }
    HeaderMapPtr getUserRequestHeader() const { return userRequestHeaders; }
    const std::shared_ptr<WdcSigningContext>& getSigningContext() const { return signingContext; }

    QueryMap& getQueryParams() { return queryParams; }
    // Replaces an earlier value of the name.
    void addQueryParam(const StringPtr& name, StringPtr value);
    // Adds the parameter only for a present, non-empty value; returns the value either way.
    StringPtr addQueryParamIfSet(const char* name, StringPtr value) {
        if (value && !value->empty()) addQueryParam(std::make_shared<std::string>(name), value);
        return value;
    }
    // The value, or an absent pointer when the name was never added.
    StringPtr getQueryParam(const StringPtr& name) const;

    void setSignerVersion(int32_t v) { signerVersion = v; }
    int32_t getSignerVersion() const { return signerVersion; }
    void setEnableHttps(bool v) { https = v; }
    bool enableHttps() const { return https; }
    void setEnableMd5(bool v) { md5 = v; }
    bool enableMd5() const { return md5; }
    void setSecondLevelDomain(bool v) { secondLevelDomain = v; }
    bool isSecondLevelDomain() const { return secondLevelDomain; }

    // Set by the object client when it sends the request again after an attempt whose
    // answer was not a refusal (a server error, no answer, a cut answer): the store may have
    // acted on that attempt. A received 4xx stored nothing and does not set it.
    void noteSendMayHaveStored() { sendMayHaveStored = true; }
    // Whether an earlier send of this request may have been stored, at any layer: one the
    // object client sent again after a server error or a lost answer, or one the transport
    // sent again on its own after its answer never came (isAnswerLost).
    bool mayHaveStoredBefore() const { return sendMayHaveStored || isAnswerLost(); }

    // OK, or why the last preparation left the request unfit to send.
    const std::shared_ptr<WdcObjectStatus>& getPrepareStatus() const {
        prepareStatusUnseen.value = false;
        return prepareStatus;
    }

private:
    void prepareKvy();
    void prepareS3();
    // The Content-MD5 of the body that goes out; false when a local file cannot be read.
    bool contentMd5Of(bool s3, StringPtr& value);
    // URL, root URL and Host; false (with a warning) when the endpoint names no address. The
    // query is the sub-resources followed by the other parameters.
    bool buildAddress(bool s3, std::string_view subResources, std::string_view others);
    void fillSigningContext(const StringPtr& product, int64_t signTime);
    void failPrepare(const std::string& message);

    WdcObjectType objectType = WDC_OBJECT_TYPE_KVY;
    WdcObjectOperationType operation = WDC_OP_GET_OBJECT;
    StringPtr endpoint;
    StringPtr s3SldSignedEndpoint;
    StringPtr region;
    StringPtr service;
    StringPtr bucket;
    StringPtr object;
    std::shared_ptr<WdoAuthCredentials> credentials;
    HeaderMapPtr userRequestHeaders;
    std::shared_ptr<WdcSigningContext> signingContext;
    QueryMap queryParams;
    int32_t signerVersion = 0;
    bool https = false;
    bool md5 = false;
    bool secondLevelDomain = false;
    bool sendMayHaveStored = false;
    std::shared_ptr<WdcObjectStatus> prepareStatus;
    // The status is still the one made with the request and nobody has been handed it: the
    // first preparation may take it as its fresh status instead of making another. A copy
    // of the request shares the status, so it never counts as unseen there.
    struct UnseenFlag {
        bool value = true;
        UnseenFlag() = default;
        UnseenFlag(const UnseenFlag&) : value(false) {}
        UnseenFlag& operator=(const UnseenFlag&) {
            value = false;
            return *this;
        }
    };
    mutable UnseenFlag prepareStatusUnseen;
};
