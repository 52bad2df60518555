/*
 * Keeps a lock as one row of a wide-table: the row's key is the lock key and its value is the time
 * it was taken, a dash and the holder. Taking the lock is a write that succeeds only when no row
 * exists, so the table service decides between competing callers. A refused caller also checks the
 * row's age and deletes it once it has outlived the configured timeout. Releasing reads the row,
 * compares the holder and deletes it only if it still has the value read. Both directions open
 * their own client per call and share nothing but the configuration.
 */
#include "wirax-cloud/core/meta/WdcQbxGuardLockImpl.h"

#include <cctype>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/meta/WdcQbxClient.h"
#include "wirax-store/core/WdoAtomicRenameInfo.h"
#include "wirax-store/core/WdoQbxOptions.h"

namespace {

std::string textOf(const std::shared_ptr<std::string>& text) { return text ? *text : std::string("<null>"); }

bool present(const std::shared_ptr<std::string>& text) { return text && !text->empty(); }

// Never a success by accident: a failure's code has non-zero low bits.
std::shared_ptr<WfsStatus> failure(int code, const std::string& message) {
    // The test looks at the low 16 bits alone, so 0 and 65536 both turn into 4301, while 4302
    // passes through unchanged.
    if ((code & 0xffff) == 0) code = 4301;
    return std::make_shared<WfsStatus>(code, message);
}

}  // namespace

WdcQbxGuardLockImpl::WdcQbxGuardLockImpl(std::shared_ptr<WdoAtomicRenameInfo> info) : info(std::move(info)) {}

// Reads the leading digits of a row value as milliseconds: "1700000000000-host-7" gives
// 1700000000000, while "-host" and "17x" give nothing.
std::optional<int64_t> WdcQbxGuardLockImpl::takenAt(const std::string& value) {
    size_t digits = 0;
    while (digits < value.size() && std::isdigit(static_cast<unsigned char>(value[digits]))) ++digits;
    // Eighteen digits always fit in an int64_t, so stoll below cannot throw for range; digits with
    // no dash after them are accepted too.
    if (digits == 0 || digits > 18 || (digits < value.size() && value[digits] != '-')) return std::nullopt;
    return std::stoll(value.substr(0, digits));
}

// Checks the whole configuration before a client is built, so callers may dereference info, its
// options and the table name once this returns OK. A failed check is logged and returned as
// kConfigError.
std::shared_ptr<WfsStatus> WdcQbxGuardLockImpl::openTable(std::shared_ptr<WdcQbxClient>& client) {
    auto refuse = [](const std::string& message) {
        LOG(ERROR) << message;
        return failure(kConfigError, message);
    };
    if (!info) return refuse("Failed to get atomic rename info.");
    if (info->getLockTimeout() <= 0) {
        return refuse("Atomic rename lock timeout must be positive, got " + std::to_string(info->getLockTimeout()));
    }
    auto options = info->getQbxOptions();
    if (!options) return refuse("Failed to get qbx options.");
    if (!present(options->getTableName())) return refuse("Failed to get qbx table name.");
    if (!present(options->getEndpoint())) return refuse("Failed to get qbx endpoint.");
    if (!present(options->getInstance())) return refuse("Failed to get qbx instance.");
    if (!options->getCredentialsProviderOptions()) return refuse("Failed to get qbx credential.");
    // Each operation ends well before a row it wrote could be judged stale.
    client = std::make_shared<WdcQbxClient>(options, options->getTableName(), info->getLockTimeout() / 2);
    // Goes to the service: init also creates the table when it is missing.
    if (!client->init()) return refuse("failed init QbxClient.");
    return WfsStatus::OK();
}

// Makes one try and does not wait for a holder to finish. An existing row refuses the call whoever
// wrote it, so a holder that locks again is refused as well.
std::shared_ptr<WfsStatus> WdcQbxGuardLockImpl::lock(const std::shared_ptr<std::string>& name,
                                                     const std::shared_ptr<std::string>& key,
                                                     const std::shared_ptr<std::string>& holder) {
    if (!present(key) || !present(holder)) return WfsStatus::InvalidArgument("a lock needs a key and a holder");
    if (info) LOG(INFO) << "The atomic rename type is: " << static_cast<int>(info->getAtomicType());
    // With kNone no table is touched and every caller succeeds. A null info passes both type
    // checks and is reported by openTable.
    if (info && info->getAtomicType() == WdoAtomicRenameType::kNone) return WfsStatus::OK();
    if (info && info->getAtomicType() != WdoAtomicRenameType::kQbx) {
        return failure(kConfigError,
                       "Unknown atomic rename type " + std::to_string(static_cast<int>(info->getAtomicType())));
    }
    std::shared_ptr<WdcQbxClient> client;
    if (auto opened = openTable(client); !opened->ok()) return opened;
    const std::string tableName = *info->getQbxOptions()->getTableName();

    // Built once, before the write, because forbidOverwritePut recognises its own earlier attempt
    // by finding this exact value in the row.
    auto value = std::make_shared<std::string>(std::to_string(CommonTimer::currentTimeMillis()) + "-" + *holder);
    const int32_t put = client->forbidOverwritePut(key, value);
    if (put == WdcQbxClient::kOk) {
        LOG(INFO) << "Successfully write " << *key << " row to table " << tableName << " for lock " << textOf(name)
                  << "\n";
        return WfsStatus::OK();
    }
    auto refused = failure(put, "failed write " + *key + " row to table " + tableName);
    // Only 4302 says that a row exists; after any other failure there is no holder to examine.
    if (put != WdcQbxClient::kConditionFailed) return refused;

    // Someone holds it: clear the row when it is stale, so a later call can take the lock.
    auto stored = std::make_shared<std::string>();
    // A null value here means the row went away after the write was refused; the caller still gets
    // the refusal and may try again.
    if (client->get(key, stored) != WdcQbxClient::kOk || !stored || stored->empty()) {
        LOG(ERROR) << "Failed to get write time of key: " << *key;
        return refused;
    }
    const auto taken = takenAt(*stored);
    if (!taken) {
        LOG(ERROR) << "Failed to parse write time of key: " << *key;
        return refused;
    }
    const int64_t timeout = info->getLockTimeout();
    LOG(INFO) << "Atomic rename timeout is: " << timeout;
    const int64_t age = CommonTimer::currentTimeMillis() - *taken;
    // With a timeout of 60000, a row aged exactly 60000 is still held and one aged 60001 is stale.
    // The age compares the writer's clock with this caller's, and a negative one counts as held.
    if (age <= timeout) return refused;
    LOG(INFO) << "rename lock has been existing " << age
              << " milliseconds, atomic rename is timeout, start to delete key" << *key << " from table " << tableName
              << "\n";
    // If another caller has meanwhile cleared the stale row and a new holder has written its own,
    // the value differs and the new lock survives.
    const int32_t removed = client->removeIfValue(key, stored);
    if (removed != WdcQbxClient::kOk) {
        return failure(removed, "failed delete " + *key + " from table " + tableName);
    }
    LOG(INFO) << "Successfully delete " << *key << " from table " << tableName << "\n";
    // Clearing the row does not take the lock: the caller still gets 4302 and has to call again,
    // competing with everyone else.
    return refused;
}

std::shared_ptr<WfsStatus> WdcQbxGuardLockImpl::unlock(const std::shared_ptr<std::string>& name,
                                                       const std::shared_ptr<std::string>& key,
                                                       const std::shared_ptr<std::string>& holder) {
    if (!present(key) || !present(holder)) return WfsStatus::InvalidArgument("a lock needs a key and a holder");
    if (info && info->getAtomicType() == WdoAtomicRenameType::kNone) {
        LOG(INFO) << "Unlock reply " << *key << ", ret 0";
        return WfsStatus::OK();
    }
    std::shared_ptr<WdcQbxClient> client;
    if (auto opened = openTable(client); !opened->ok()) return opened;
    const std::string tableName = *info->getQbxOptions()->getTableName();

    // Remove the row only while it is this holder's: the value read, checked, then the
    // removal conditional on exactly that value.
    std::shared_ptr<WfsStatus> status;
    auto stored = std::make_shared<std::string>();
    const int32_t read = client->get(key, stored);
    // The time holds no dash, so the first one ends it and the holder may contain more:
    // "1700000000000-host-7" yields "host-7".
    const auto separator = stored ? stored->find('-') : std::string::npos;
    // Tested first, since after a failed read the value says nothing about who holds the lock.
    if (read != WdcQbxClient::kOk) {
        status = failure(read, "failed delete " + *key + " from table " + tableName);
    } else if (!stored || separator == std::string::npos || stored->substr(separator + 1) != *holder) {
        // Also the answer when the row is gone, for example cleared as stale by another caller.
        status = failure(WdcQbxClient::kConditionFailed, "lock " + textOf(name) + " on " + *key +
                                                             " is no longer held by this holder in table " + tableName);
    } else if (const int32_t removed = client->removeIfValue(key, stored); removed != WdcQbxClient::kOk) {
        status = failure(removed, "failed delete " + *key + " from table " + tableName);
    } else {
        LOG(INFO) << "Successfully delete " << *key << " from table " << tableName << "\n";
        status = WfsStatus::OK();
    }
    LOG(INFO) << "Unlock reply " << *key << ", ret " << static_cast<int>(status->getCode());
    return status;
}
