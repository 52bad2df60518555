#pragma once

#include <memory>
#include <string>

#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"

// Text helpers and codes that the sources of WfsStoreContext share.
namespace wfs_store_context {

using StringPtr = std::shared_ptr<std::string>;

inline StringPtr ctxText(const std::string& value) { return std::make_shared<std::string>(value); }
inline StringPtr ctxEmptyText() { return std::make_shared<std::string>(); }
inline const char* ctxShown(const StringPtr& value) { return value ? value->c_str() : kWcomNullText; }
// A URI, URL or endpoint as a log line may show it: user info and the values of token and
// signature query parameters hidden, at every verbosity.
inline std::string ctxShownUrl(const StringPtr& value) {
    return value ? WcomSecretMask::maskUrlSecrets(*value) : std::string(kWcomNullText);
}
inline std::string ctxShownUrl(const std::string& value) { return WcomSecretMask::maskUrlSecrets(value); }
inline bool ctxPresent(const StringPtr& value) { return value && !value->empty(); }
inline bool ctxContains(const StringPtr& value, const char* needle) {
    return value && value->find(needle) != std::string::npos;
}

}  // namespace wfs_store_context
