#pragma once

#include <memory>
#include <string>

class WdoAuthCredentialsProviderOptions;

// Where the lock table of the wide-table service lives and who signs requests to it.
// Built once, then only read.
class WdoQbxOptions {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using CredentialsPtr = std::shared_ptr<WdoAuthCredentialsProviderOptions>;

    // The instance is the first label of the endpoint's host ("https://inst.region.example"
    // gives "inst"); empty when the endpoint is no http(s) URL whose host holds a dot.
    WdoQbxOptions(StringPtr endpoint, StringPtr tableName, CredentialsPtr credentialsProviderOptions);
    virtual ~WdoQbxOptions() = default;

    StringPtr getInstance() const { return instance_; }
    void setInstance(StringPtr instance) { instance_ = std::move(instance); }
    StringPtr getEndpoint() const { return endpoint_; }
    // Does not derive the instance again.
    void setEndpoint(StringPtr endpoint) { endpoint_ = std::move(endpoint); }
    StringPtr getTableName() const { return tableName_; }
    void setTableName(StringPtr tableName) { tableName_ = std::move(tableName); }
    CredentialsPtr getCredentialsProviderOptions() const { return credentialsProviderOptions_; }
    void setCredentialsProviderOptions(CredentialsPtr options) { credentialsProviderOptions_ = std::move(options); }

private:
    StringPtr instance_;
    StringPtr endpoint_;
    StringPtr tableName_;
    CredentialsPtr credentialsProviderOptions_;
};
