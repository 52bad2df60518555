#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-store/core/http/WdoHttpRequest.h"

class WfsRequestXml;
class WfsRequestParameterBase;
class WdoAuthCredentials;

// The request of one namespace RPC: addressing (endpoint, instance name, path or virtual-host
// style), signing inputs (signer version, region, service, credentials), query parameters,
// the user's extra headers and the XML body builder. Derived requests name the RPC in their
// constructor. Must be owned by a shared pointer (the signers take it as one). Setters keep
// the caller's pointer, nothing is copied. One thread at a time.
class WfsHttpRequest : public WdoHttpRequest, public std::enable_shared_from_this<WfsHttpRequest> {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using HeaderMapPtr = std::shared_ptr<std::unordered_map<std::string, StringPtr>>;
    using QueryMap = std::unordered_map<std::string, StringPtr>;

    // Placeholder Host of path-style requests; the address is in the URL.
    static const std::string PATH_STYLE_HOST;

    WfsHttpRequest();
    ~WfsHttpRequest() override;

    virtual StringPtr getRequestType() { return requestType; }
    // Sets the token, content-type and user headers, builds the query text, signs and, when
    // the request has no URL yet, sets host and URL. Anything that must stop the request
    // (no credentials, an unknown signer version) is left in getPrepareStatus().
    virtual void internalPrepareRequest();
    // OK when the last preparation signed the request; the sender refuses anything else.
    const std::shared_ptr<WfsStatus>& getPrepareStatus() const { return prepareStatus; }

    StringPtr getEndpoint() const { return endpoint; }
    void setEndpoint(StringPtr v) { endpoint = std::move(v); }
    const StringPtr& getService() const { return service; }
    void setService(StringPtr v) { service = std::move(v); }
    const StringPtr& getRegion() const { return region; }
    void setRegion(StringPtr v) { region = std::move(v); }
    const StringPtr& getBucket() const { return bucket; }
    void setBucket(StringPtr v) { bucket = std::move(v); }
    const StringPtr& getObject() const { return object; }
    void setObject(StringPtr v) { object = std::move(v); }
    StringPtr getPath() const { return path; }
    void setPath(StringPtr v) { path = std::move(v); }
    const std::shared_ptr<WdoAuthCredentials>& getAuthCredentials() const { return authCredentials; }
    void setAuthCredentials(std::shared_ptr<WdoAuthCredentials> v) { authCredentials = std::move(v); }
    StringPtr getRequestUser() const { return requestUser; }
    void setRequestUser(StringPtr v) { requestUser = std::move(v); }
    StringPtr getClientName() const { return clientName; }
    void setClientName(StringPtr v) { clientName = std::move(v); }
    StringPtr getCallerContext() const { return callerContext; }
    void setCallerContext(StringPtr v) { callerContext = std::move(v); }
    StringPtr getCallerContextSignature() const { return callerContextSignature; }
    void setCallerContextSignature(StringPtr v) { callerContextSignature = std::move(v); }
    int32_t getSignerVersion() const { return signerVersion; }
    void setSignerVersion(int32_t v) { signerVersion = v; }
    bool enableHttps() const { return enableHttps_; }
    void setEnableHttps(bool v) { enableHttps_ = v; }
    bool enableMd5() const { return enableMd5_; }
    void setEnableMd5(bool v) { enableMd5_ = v; }
    bool isSecondLevelDomain() const { return secondLevelDomain; }
    void setSecondLevelDomain(bool v) { secondLevelDomain = v; }
    bool isUseNewClientVersion() const { return useNewClientVersion; }
    void setUseNewClientVersion(bool v) { useNewClientVersion = v; }
    HeaderMapPtr getUserRequestHeader() const { return userRequestHeaders; }
    void setUserRequestHeaders(HeaderMapPtr headers);
    const std::shared_ptr<WfsRequestXml>& getRequestXml() const { return requestXml; }

    QueryMap& getQueryParams() { return queryParams; }
    StringPtr getQueryParam(const StringPtr& key) const;
    void addQueryParam(const StringPtr& key, StringPtr value);

    // Starts the body: the envelope with this request's type, user, instance and context.
    void initRequestXml(const StringPtr& type);
    static StringPtr encodePath(const StringPtr& path);

    // Writes the body: the envelope naming bodyType (the request type unless set), then every
    // parameter the request declares (WfsRequestParameter.h), in the order of declaration.
    // When the envelope, a parameter or the printing fails, getBodyStatus() says so and the
    // body is not set: such a request must not be sent.
    void prepareRequest();
    // OK when the last prepareRequest wrote the whole body.
    const std::shared_ptr<WfsStatus>& getBodyStatus() const { return bodyStatus; }

protected:
    StringPtr requestType;
    // The request type the body names, when it differs from the one of the header.
    StringPtr bodyType;

private:
    StringPtr endpoint;
    StringPtr service;
    StringPtr region;
    StringPtr bucket;
    StringPtr object;
    StringPtr path;
    StringPtr requestUser;
    StringPtr clientName;
    StringPtr callerContext;
    StringPtr callerContextSignature;
    std::shared_ptr<WfsRequestXml> requestXml;
    std::shared_ptr<WdoAuthCredentials> authCredentials;
    HeaderMapPtr userRequestHeaders;
    QueryMap queryParams;
    int32_t signerVersion = 0;
    bool enableHttps_ = false;
    bool enableMd5_ = false;
    bool secondLevelDomain = false;
    bool useNewClientVersion = true;
    std::shared_ptr<WfsStatus> prepareStatus;
    std::shared_ptr<WfsStatus> bodyStatus;
    // Members of the derived request, in the order of declaration.
    std::vector<const WfsRequestParameterBase*> parameters;

    friend class WfsRequestParameterBase;
    void declareParameter(const WfsRequestParameterBase* parameter) { parameters.push_back(parameter); }
};
