#pragma once

// Encryption information of a file. Opaque: this system never builds one or looks into one;
// it only passes the shared pointer along.
class WfsFileEncryptionInfo {
public:
    virtual ~WfsFileEncryptionInfo() = default;
};
