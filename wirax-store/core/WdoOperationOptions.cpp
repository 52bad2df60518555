#include "wirax-store/core/WdoOperationOptions.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

namespace {

// Runs one context-taking reader against a private context, so that an error the
// caller's context already holds does not hide a new one.
template <typename T, typename Reader>
void wdoReadField(const std::shared_ptr<WdoHandleCtx>& ctx, T& out, Reader reader) {
    auto local = std::make_shared<WdoHandleCtx>();
    T value = reader(local);
    if (local->isOk()) {
        out = value;
    } else if (ctx) {
        ctx->setStatus(local->getStatus());
    }
}

}  // namespace

WdoOperationOptions::WdoOperationOptions(const std::shared_ptr<WdoOperationOptions>& source)
    : WdoOptions(std::static_pointer_cast<WdoOptions>(source)),
      credentialsProviderOptions(source ? source->credentialsProviderOptions : nullptr) {}

void WdoOperationOptions::logUnknownOption(const std::string& key, const std::string& value) {
    // By name only: option maps carry copied settings and credentials of every kind.
    (void)value;
    VLOG(99) << "unknown options " << key;
}

void WdoOperationOptions::readIntoField(WdoOptions& options, const std::shared_ptr<WdoHandleCtx>& ctx,
                                        const std::string& key, int32_t& out) {
    wdoReadField(ctx, out, [&](std::shared_ptr<WdoHandleCtx>& local) { return options.getInt32(local, key, out); });
}

void WdoOperationOptions::readIntoField(WdoOptions& options, const std::shared_ptr<WdoHandleCtx>& ctx,
                                        const std::string& key, int64_t& out) {
    wdoReadField(ctx, out, [&](std::shared_ptr<WdoHandleCtx>& local) { return options.getInt64(local, key, out); });
}

void WdoOperationOptions::readInt32IntoField(WdoOptions& options, const std::shared_ptr<WdoHandleCtx>& ctx,
                                             const std::string& key, int64_t& out) {
    wdoReadField(ctx, out,
                 [&](std::shared_ptr<WdoHandleCtx>& local) -> int64_t { return options.getInt32(local, key, 0); });
}

void WdoOperationOptions::readIntoField(WdoOptions& options, const std::shared_ptr<WdoHandleCtx>& ctx,
                                        const std::string& key, bool& out) {
    // A flag that is no boolean is refused (1008) rather than silently turned off.
    wdoReadField(ctx, out, [&](std::shared_ptr<WdoHandleCtx>& local) { return options.getBool(local, key, out); });
}

void WdoOperationOptions::readIntoField(WdoOptions& options, const std::shared_ptr<WdoHandleCtx>&,
                                        const std::string& key, std::shared_ptr<std::string>& out) {
    out = std::make_shared<std::string>(options.getString(key, ""));
}
