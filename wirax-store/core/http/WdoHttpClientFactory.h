#pragma once

#include "wirax-store/core/WdoKeyedFactory.h"

class WdoHttpClient;
class WdoHttpClientOptions;

// The creation functions of the HTTP client kinds, by options kind name.
class WdoHttpClientFactory : public WdoKeyedFactory<WdoHttpClientOptions, WdoHttpClient> {};
