#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"

#include <functional>

namespace {

class SimpleCredentialsProvider : public WdoAuthCredentialsProvider {
public:
    explicit SimpleCredentialsProvider(std::shared_ptr<WdoAuthCredentials> credentials)
        : credentials_(std::move(credentials)) {}
    fluxcoro::coro::Lazy<std::shared_ptr<WdoAuthCredentials>> asyncGetCredentials(
        std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsOptions>) override {
        if (!credentials_ || credentials_->isEmpty()) {
            ctx->setError(23005, "no access key configured");
            co_return nullptr;
        }
        co_return credentials_;
    }
    bool isSts() const override { return false; }

private:
    std::shared_ptr<WdoAuthCredentials> credentials_;
};

}  // namespace

std::shared_ptr<std::string> WdoAuthSimpleCredentialsProviderOptions::getCacheKey() {
    if (!credentials) return std::make_shared<std::string>("AK:EMPTY");
    std::hash<std::string> hash;
    uint64_t h1 = hash(credentials->accessKeySecret ? *credentials->accessKeySecret : std::string());
    uint64_t h2 = hash(credentials->securityToken ? *credentials->securityToken : std::string());
    uint64_t seed = h1 + 0x9e3779b9ULL;
    seed ^= h2 + 0x9e3779b9ULL + (seed << 6) + (seed >> 2);
    return std::make_shared<std::string>("AK:" + (credentials->accessKeyId ? *credentials->accessKeyId : "<null>") +
                                         ";SK-HASH:" + std::to_string(seed));
}

std::shared_ptr<WdoAuthCredentialsProvider> WdoAuthCredentialsProvider::forOptions(
    const std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoAuthCredentialsProviderOptions>& options) {
    auto simple = std::dynamic_pointer_cast<WdoAuthSimpleCredentialsProviderOptions>(options);
    if (!simple) {
        ctx->setError(4120, "Credential provider is null");
        return nullptr;
    }
    return std::make_shared<SimpleCredentialsProvider>(simple->credentials);
}
