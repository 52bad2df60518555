#include "wfs-common-nextarch/ccapi/WfsStatus.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "wirax-base/core/WcomSecretMask.h"
namespace {

constexpr std::string_view kRemoteException = "org.apache.hadoop.ipc.RemoteException";

struct CodeInfo {
    uint16_t code;
    std::string_view prefix;
    std::string_view exceptionClass;
    bool reverseLookup;  // whether the class name maps back to this code
};

// Sorted by code. Codes absent from the table have no prefix and the remote-exception name.
constexpr std::array<CodeInfo, 41> kCodes{{
    {0, "", kRemoteException, false},
    {30001, "", "java.io.FileNotFoundException", true},
    {30002, "Corruption: ", "org.apache.hadoop.hdfs.server.namenode.CorruptionException", true},
    {30003, "Not implemented: ", "java.io.IOException", false},
    {30004, "Invalid argument: ", "org.apache.hadoop.HadoopIllegalArgumentException", true},
    {30005, "IO error: ", "java.io.IOException", false},
    {30006, "", "org.apache.hadoop.hdfs.server.namenode.NotReplicatedYetException", true},
    {30007, "", "org.apache.hadoop.fs.InvalidPathException", true},
    {30008, "Server standby ", "org.apache.hadoop.ipc.StandbyException", true},
    {30009, "", kRemoteException, false},
    {30010, "", "org.apache.hadoop.hdfs.server.blockmanagement.NotEnoughReplicasException", true},
    {30011, "", "org.apache.hadoop.hdfs.protocol.UnregisteredNodeException", true},
    {30013, "", "org.apache.hadoop.hdfs.server.namenode.LeaseExpiredException", true},
    {30014, "", "java.lang.UnsupportedOperationException", true},
    {30015, "Already being created ", "org.apache.hadoop.hdfs.protocol.AlreadyBeingCreatedException", true},
    {30016, "", "org.apache.hadoop.hdfs.protocol.RecoveryInProgressException", true},
    {30017, "", "org.apache.hadoop.ipc.RetriableException", true},
    {30018, "", "org.apache.hadoop.security.AccessControlException", true},
    {30019, "", "org.apache.hadoop.hdfs.protocol.UnresolvedPathException", true},
    {30020, "Parent not directory ", "org.apache.hadoop.fs.ParentNotDirectoryException", true},
    {30021, "", "org.apache.hadoop.hdfs.server.namenode.TraverseAccessControlException", true},
    {30022, "", "org.apache.hadoop.hdfs.protocol.AclException", true},
    {30023, "", "org.apache.hadoop.net.InvalidTopologyException", true},
    {30024, "", "org.apache.hadoop.hdfs.server.blockmanagement.UnresolvedTopologyException", true},
    {30025, "", "org.apache.hadoop.hdfs.server.protocol.DisallowedDatanodeException", true},
    {30026, "", "org.apache.hadoop.fs.FileAlreadyExistsException", true},
    {30027, "", kRemoteException, false},
    {30028, "", kRemoteException, false},
    {30029, "", "org.apache.hadoop.hdfs.protocol.SnapshotException", true},
    {30030, "", "org.apache.hadoop.hdfs.protocol.NSQuotaExceededException", true},
    {30034, "", "org.apache.hadoop.hdfs.protocol.SnapshotAccessControlException", true},
    {30038, "", kRemoteException, false},
    {30044, "", kRemoteException, false},
    {30045, "", "org.apache.hadoop.fs.ChecksumException", true},
    {30056, "", "org.apache.hadoop.security.token.SecretManager$InvalidToken", true},
    {30057, "", "org.apache.hadoop.fs.UnresolvedLinkException", true},
    {30058, "", "org.apache.hadoop.ipc.RpcNoSuchMethodException", true},
    {30059, "", "javax.security.sasl.SaslException", true},
    {30060, "", kRemoteException, false},
    {30061, "", kRemoteException, false},
    {30217, "Server busy ", kRemoteException, false},
}};

// Each code once, in ascending order (the lookup relies on both).
static_assert(std::adjacent_find(kCodes.begin(), kCodes.end(), [](const CodeInfo& a, const CodeInfo& b) {
                  return a.code >= b.code;
              }) == kCodes.end());

// File-system code -> store-layer code; every code not listed here becomes IOError.
constexpr std::pair<WfsCode, int> kWdoCodes[] = {
    {WfsCode::Ok, WdoCode::Ok},
    {WfsCode::FileNotFound, WdoCode::FileNotFound},
    {WfsCode::NotImplemented, WdoCode::NotSupported},
    {WfsCode::InvalidArgument, WdoCode::InvalidArgument},
    {WfsCode::InvalidPath, WdoCode::InvalidPath},
    {WfsCode::Standby, WdoCode::ServerStandby},
    {WfsCode::RemoteFailure, WdoCode::RemoteFailure},
    {WfsCode::LeaseExpired, WdoCode::LeaseExpired},
    {WfsCode::UnsupportedOperation, WdoCode::NotSupported},
    {WfsCode::AlreadyBeingCreated, WdoCode::AlreadyBeingCreated},
    {WfsCode::AccessControl, WdoCode::AccessDenied},
    {WfsCode::UnresolvedPath, WdoCode::UnresolvedPath},
    {WfsCode::ParentNotDirectory, WdoCode::ParentNotDirectory},
    {WfsCode::TraverseAccessControl, WdoCode::AccessDenied},
    {WfsCode::AclFailure, WdoCode::AccessDenied},
    {WfsCode::FileAlreadyExists, WdoCode::FileAlreadyExists},
    {WfsCode::RemoteFailure27, WdoCode::RemoteFailure27},
    {WfsCode::RemoteFailure28, WdoCode::RemoteFailure28},
    {WfsCode::Snapshot, WdoCode::SnapshotError},
    {WfsCode::SnapshotAccessControl, WdoCode::AccessDenied},
    {WfsCode::EndOfFile, WdoCode::EndOfFile},
    {WfsCode::ChecksumUnusable, WdoCode::ChecksumError},
    {WfsCode::ChecksumMismatch, WdoCode::ChecksumError},
    {WfsCode::RemoteFailure60, WdoCode::RemoteFailure60},
    {WfsCode::RemoteFailure61, WdoCode::RemoteFailure61},
};

// Each file-system code once, in ascending order.
static_assert(std::adjacent_find(std::begin(kWdoCodes), std::end(kWdoCodes), [](const auto& a, const auto& b) {
                  return a.first >= b.first;
              }) == std::end(kWdoCodes));

const CodeInfo* findCode(uint16_t code) {
    auto it = std::lower_bound(kCodes.begin(), kCodes.end(), code,
                               [](const CodeInfo& info, uint16_t c) { return info.code < c; });
    return it != kCodes.end() && it->code == code ? &*it : nullptr;
}

constexpr int32_t hashOf(std::string_view text) {
    uint32_t h = 5381;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*it)));
    }
    return static_cast<int32_t>(h);
}

}  // namespace

int charStarHash(const char* text, int index) { return hashOf(std::string_view(text + index)); }

WfsStatus::WfsStatus(WfsCode code, const std::string& message) : WfsStatus(code, message, std::string()) {}

WfsStatus::WfsStatus(WfsCode code, const std::string& message, const std::string& detail)
    : WdoStatus(static_cast<int>(code), message),
      code_(code),
      message_(WcomSecretMask::maskHeld(detail.empty() ? message : message + ": " + detail)) {}

WfsStatus::WfsStatus(int code, const std::string& message)
    : WdoStatus(code, message),
      code_(static_cast<WfsCode>(static_cast<uint16_t>(code))),
      message_(WcomSecretMask::maskHeld(message)) {}

std::shared_ptr<WfsStatus> WfsStatus::Corruption(const std::string& message) {
    return std::make_shared<WfsStatus>(WfsCode::Corruption, message);
}

std::shared_ptr<WfsStatus> WfsStatus::InvalidArgument(const std::string& message) {
    return std::make_shared<WfsStatus>(WfsCode::InvalidArgument, message);
}

std::shared_ptr<WfsStatus> WfsStatus::IOError(const std::string& message) {
    return std::make_shared<WfsStatus>(WfsCode::IOError, message);
}

std::shared_ptr<WfsStatus> WfsStatus::EOFError(const std::string& message, const std::string& detail) {
    return std::make_shared<WfsStatus>(WfsCode::EndOfFile, message, detail);
}

std::shared_ptr<WfsStatus> WfsStatus::ChecksumException(const std::string& message) {
    return std::make_shared<WfsStatus>(WfsCode::ChecksumMismatch, message);
}

const std::shared_ptr<WfsStatus>& WfsStatus::OK() {
    thread_local const std::shared_ptr<WfsStatus> ok = std::make_shared<WfsStatus>();
    return ok;
}

std::string WfsStatus::toString() const {
    if (code_ == WfsCode::Ok) {
        return "OK";
    }
    const CodeInfo* info = findCode(static_cast<uint16_t>(code_));
    std::string text(info ? info->prefix : std::string_view());
    text += message_;
    return text;
}

int WfsStatus::toWdoCode(WfsCode code) {
    for (const auto& [from, to] : kWdoCodes) {
        if (from == code) {
            return to;
        }
    }
    return WdoCode::IOError;
}

std::string WfsStatus::toWdoMessage() const {
    std::string text = toString();
    std::erase(text, '\n');
    return "Caused by error " + std::to_string(static_cast<int>(code_)) + ": " + text;
}

std::string WfsStatus::getHadoopExceptionClass(int code) {
    const CodeInfo* info = findCode(static_cast<uint16_t>(code));
    return std::string(info ? info->exceptionClass : kRemoteException);
}

int WfsStatus::getCodeByExceptionClass(const char* name) {
    if (name == nullptr) {
        return static_cast<int>(WfsCode::IOError);
    }
    const std::string_view text(name);
    const int32_t hash = hashOf(text);
    for (const CodeInfo& info : kCodes) {
        // The hash is only a filter: a server-sent name that collides with a known one
        // must not take its code, so the text is compared as well.
        if (info.reverseLookup && hashOf(info.exceptionClass) == hash && info.exceptionClass == text) {
            return info.code;
        }
    }
    return static_cast<int>(WfsCode::IOError);
}
