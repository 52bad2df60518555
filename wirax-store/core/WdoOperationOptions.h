#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptionKey.h"
#include "wirax-store/core/WdoOptions.h"

class WdoAuthCredentialsProviderOptions;

using WdoStringPtr = std::shared_ptr<std::string>;

// The base of every operation's option record: the operation's arguments travel in the
// record's typed fields, further settings in its option map under "WDO_..." keys. A record
// is filled by one thread before its call is made and then read by the thread that runs
// the call; it has no lock.
class WdoOperationOptions : public WdoOptions {
public:
    WdoOperationOptions() = default;
    // A new record from a shared one: a copy of its map, sharing its credentials options.
    explicit WdoOperationOptions(const std::shared_ptr<WdoOperationOptions>& source);

    // Credentials of this one operation in place of the store's, when set.
    std::shared_ptr<WdoAuthCredentialsProviderOptions> credentialsProviderOptions;

    // Keys of every file-system operation, copied into its namespace-service requests.
    static constexpr std::string_view kCallerContext = "WDO_CALLER_CONTEXT_OPTS_CONTEXT";
    static constexpr std::string_view kCallerContextSignature = "WDO_CALLER_CONTEXT_OPTS_SIGNATURE";
    static constexpr auto kKeys = std::to_array<WdoOptionKey<WdoOperationOptions>>({
        {kCallerContext, WdoOptionType::kString},
        {kCallerContextSignature, WdoOptionType::kString},
    });

    // The line a call logs for a key it does not know, at verbose level 99. The value is
    // hidden when the key names a credential or a signature.
    static void logUnknownOption(const std::string& key, const std::string& value);
    // Reads an integer key into `out` through a private context; on a malformed or
    // out-of-range value the failure (code 1008) goes to ctx and `out` is unchanged.
    static void readIntoField(WdoOptions& options, const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& key,
                              int32_t& out);
    static void readIntoField(WdoOptions& options, const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& key,
                              int64_t& out);
    // A key typed as 32-bit that fills a 64-bit field: the value must fit the key's type.
    static void readInt32IntoField(WdoOptions& options, const std::shared_ptr<WdoHandleCtx>& ctx,
                                   const std::string& key, int64_t& out);
    static void readIntoField(WdoOptions& options, const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& key,
                              bool& out);
    static void readIntoField(WdoOptions& options, const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& key,
                              std::shared_ptr<std::string>& out);
};

// Applies a record's map the way a call that walks it does: a key of the record's table
// that is bound to a field replaces the field's value; a known key without a field is left
// for the call to read; the caller-context keys are known to every record; any other key
// is logged and ignored. A bool that does not parse reads as false; a number that does not
// parse, or does not fit the key's own type or its field, is refused with code 1008 on ctx,
// the field unchanged.
template <class R>
void wdoApplyOptionKeys(const std::shared_ptr<WdoHandleCtx>& ctx, R& record) {
    for (const auto& entry : record.getAll()) {
        const std::string& name = entry.first;
        const auto* key = wdoFindOptionKey(R::kKeys, name);
        if (key == nullptr) {
            if (wdoFindOptionKey(WdoOperationOptions::kKeys, name) == nullptr) {
                WdoOperationOptions::logUnknownOption(name, entry.second);
            }
            continue;
        }
        std::visit(
            [&](auto field) {
                if constexpr (std::is_same_v<decltype(field), int64_t R::*>) {
                    if (key->type == WdoOptionType::kInt32) {
                        WdoOperationOptions::readInt32IntoField(record, ctx, name, record.*field);
                    } else {
                        WdoOperationOptions::readIntoField(record, ctx, name, record.*field);
                    }
                } else if constexpr (!std::is_same_v<decltype(field), std::monostate>) {
                    WdoOperationOptions::readIntoField(record, ctx, name, record.*field);
                }
            },
            key->field);
    }
}
