#pragma once

#include <memory>
#include <string>
#include <utility>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

// The small steps every adapter operation repeats around its one store call: how a URL
// shows in a trace line, the message a failed call leaves, how the request's options
// reach the call's record, and what a failed context says about the path. Stateless; any
// thread.
class WfsKvyBackendFrame {
public:
    static std::shared_ptr<std::string> text(std::string value) {
        return std::make_shared<std::string>(std::move(value));
    }
    // A flag in a trace line.
    static const char* flag(bool value) { return value ? "1" : "0"; }
    // A URL for a trace line: user info masked, "<null>" when absent.
    static std::string shownUrl(const std::shared_ptr<std::string>& url) {
        return url ? WcomSecretMask::maskUrlSecrets(*url) : std::string(kWcomNullText);
    }
    static std::string orNull(const std::shared_ptr<std::string>& value) { return wcomOrNull(value); }
    // The failure's message on the context, or `none` when it has none.
    static std::string message(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const char* none) {
        auto status = ctx->getStatus();
        return status && status->message ? *status->message : std::string(none);
    }
    // The object store could not be set up: a service of it that could not start (an
    // internal error, whose message names what and why) keeps its code and message; any other
    // failure is one of the configuration.
    static std::shared_ptr<WfsStatus> storeNotStarted(const std::shared_ptr<WdoStatus>& status) {
        if (status && status->code == WdoCode::InternalError && status->message) {
            return std::make_shared<WfsStatus>(status->code, *status->message);
        }
        return WfsStatus::Corruption("failed to init kvy store service, please check your configuration.");
    }
    // A record or call the store cannot build.
    static std::shared_ptr<WfsStatus> notBuilt(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
        return WfsStatus::InvalidArgument(message(ctx, ""));
    }
    // The store has no such operation (yet): the adapter builds it from single-object calls.
    static bool refused(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
        auto status = ctx->getStatus();
        return status && status->isNotSupported();
    }
    static bool notFound(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
        auto status = ctx->getStatus();
        return status && status->isFileNotFound();
    }
    // The request's options reach the store record as they are, credentials included.
    static void mergeOptions(const std::shared_ptr<WdoOperationOptions>& from, WdoOperationOptions& to) {
        if (!from) return;
        for (const auto& [key, value] : from->getAll()) to.setString(key, value);
        if (from->credentialsProviderOptions) to.credentialsProviderOptions = from->credentialsProviderOptions;
    }
};
