#include "wirax-store/core/WdoQbxOptions.h"

#include <regex>

WdoQbxOptions::WdoQbxOptions(StringPtr endpoint, StringPtr tableName, CredentialsPtr credentialsProviderOptions)
    : instance_(std::make_shared<std::string>()),
      endpoint_(std::move(endpoint)),
      tableName_(std::move(tableName)),
      credentialsProviderOptions_(std::move(credentialsProviderOptions)) {
    if (!endpoint_ || endpoint_->empty()) {
        return;
    }
    // The dot is literal: a host without one names no instance, rather than an instance
    // made of its first characters, which would point the lock at another table.
    static const std::regex kEndpoint("(https|http)://([^ .]+)\\.([^ ]+)", std::regex::ECMAScript);
    std::smatch match;
    if (std::regex_match(*endpoint_, match, kEndpoint)) {
        instance_ = std::make_shared<std::string>(match[2].str());
    }
}
