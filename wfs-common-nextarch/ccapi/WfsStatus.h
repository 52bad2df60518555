#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/WdoStatus.h"

// File-system codes. The namespace service sends these same numbers, so the values are
// part of the protocol; any value may arrive, the names below are the ones this client knows.
enum class WfsCode : uint16_t {
    Ok = 0,
    FileNotFound = 30001,
    Corruption = 30002,
    NotImplemented = 30003,
    InvalidArgument = 30004,
    IOError = 30005,
    NotReplicatedYet = 30006,
    InvalidPath = 30007,
    Standby = 30008,
    RemoteFailure = 30009,
    NotEnoughReplicas = 30010,
    UnregisteredNode = 30011,
    LeaseExpired = 30013,
    UnsupportedOperation = 30014,
    AlreadyBeingCreated = 30015,
    RecoveryInProgress = 30016,
    Retriable = 30017,
    AccessControl = 30018,
    UnresolvedPath = 30019,
    ParentNotDirectory = 30020,
    TraverseAccessControl = 30021,
    AclFailure = 30022,
    InvalidTopology = 30023,
    UnresolvedTopology = 30024,
    DisallowedDatanode = 30025,
    FileAlreadyExists = 30026,
    RemoteFailure27 = 30027,
    RemoteFailure28 = 30028,
    Snapshot = 30029,
    NsQuotaExceeded = 30030,
    SnapshotAccessControl = 30034,
    EndOfFile = 30038,
    ChecksumUnusable = 30044,
    ChecksumMismatch = 30045,
    InvalidToken = 30056,
    UnresolvedLink = 30057,
    RpcNoSuchMethod = 30058,
    SaslFailure = 30059,
    RemoteFailure60 = 30060,
    RemoteFailure61 = 30061,
    ServerBusy = 30217,
};

// The status of the file-system client and of the tool. It is a WdoStatus, so it travels
// wherever a store status does: the base holds the code and the bare message, this class
// its own 16-bit code and the message with the detail appended. Immutable once built;
// shareable between threads.
class WfsStatus : public WdoStatus {
public:
    WfsStatus() = default;
    WfsStatus(WfsCode code, const std::string& message);
    WfsStatus(WfsCode code, const std::string& message, const std::string& detail);
    // Keeps the full integer in the base code and its low 16 bits as the own code.
    WfsStatus(int code, const std::string& message);

    static std::shared_ptr<WfsStatus> Corruption(const std::string& message);
    static std::shared_ptr<WfsStatus> InvalidArgument(const std::string& message);
    static std::shared_ptr<WfsStatus> IOError(const std::string& message);
    static std::shared_ptr<WfsStatus> EOFError(const std::string& message, const std::string& detail);
    static std::shared_ptr<WfsStatus> ChecksumException(const std::string& message);
    // The calling thread's shared OK status; one object per thread, never modified.
    static const std::shared_ptr<WfsStatus>& OK();

    WfsCode getCode() const { return code_; }
    const std::string& getMessage() const { return message_; }
    bool ok() const { return code_ == WfsCode::Ok; }

    // "OK" for code 0; otherwise the code's prefix ("Invalid argument: " ...) and the message.
    std::string toString() const;

    // The store layer's code for a file-system code: 0 for 0, 3005 for every code without a
    // store code of its own. The one translation between the two code sets.
    static int toWdoCode(WfsCode code);
    // The store layer's message of a failure: "Caused by error <code>: " and toString()
    // without line feeds.
    std::string toWdoMessage() const;

    // The exception class name the namespace service uses for a code (its low 16 bits).
    static std::string getHadoopExceptionClass(int code);
    // The code for an exception class name; 30005 for any name not in the table.
    static int getCodeByExceptionClass(const char* name);

private:
    WfsCode code_ = WfsCode::Ok;
    std::string message_;
};

// djb2 with XOR, run from the last character to the first, over signed chars.
int charStarHash(const char* text, int index);
