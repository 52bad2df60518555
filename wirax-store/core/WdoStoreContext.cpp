#include "wirax-store/core/WdoStoreContext.h"

#include <utility>

WdoStoreContext::WdoStoreContext(std::shared_ptr<WdoStoreConfig> config, std::shared_ptr<std::string> uri)
    : capabilities(std::make_shared<WdoStoreCapSet>()), config(std::move(config)), uriText(std::move(uri)) {}
