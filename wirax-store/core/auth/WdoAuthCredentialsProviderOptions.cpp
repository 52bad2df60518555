#include "wirax-store/core/auth/WdoAuthCredentialsProviderOptions.h"

#include "wirax-store/core/http/WdoCacheKeyMemo.h"

void WdoAuthCredentialsProviderOptions::appendKeyInputs(std::string& inputs) {
    WdoCacheKeyMemo::add(inputs, type());
    WdoCacheKeyMemo::add(inputs, getCacheKey());
}
