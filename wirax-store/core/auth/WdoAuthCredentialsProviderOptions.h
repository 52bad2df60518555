#pragma once

#include <memory>
#include <string>

// What a client hands to the credential service to get a provider. Two options objects
// with equal cache keys are served by one provider.
class WdoAuthCredentialsProviderOptions {
public:
    virtual ~WdoAuthCredentialsProviderOptions() = default;
    // The provider kind: "SIMPLE" or "STS".
    virtual std::string type() = 0;
    // The finer provider type; providers of one type are created one after another.
    virtual std::string getProviderType() = 0;
    virtual std::shared_ptr<std::string> getCacheKey() = 0;
    // Appends everything getCacheKey() is built from to inputs (see WdoCacheKeyMemo), for
    // the memo of a key that holds this one; by default the key itself.
    virtual void appendKeyInputs(std::string& inputs);
};
