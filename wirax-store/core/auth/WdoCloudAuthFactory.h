#pragma once

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoKeyedFactory.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProviderOptions.h"

// The create functions of the provider kinds, by kind name.
class WdoCloudAuthFactory : public WdoKeyedFactory<WdoAuthCredentialsProviderOptions, WdoAuthCredentialsProvider> {};
