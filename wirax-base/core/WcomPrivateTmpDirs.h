#pragma once

#include <memory>
#include <string>
#include <vector>

// Temporary directories private to this user. Part files and spill files hold user data, so
// they go into a directory no other user can read or plant files in, never straight into a
// shared directory such as /tmp.
class WcomPrivateTmpDirs {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // For each configured directory (absolute paths only), this user's private directory
    // below it (made 0700 when missing; refused when it is a link or another user's).
    static std::shared_ptr<std::vector<StringPtr>> below(const std::vector<StringPtr>& configured);
    // A directory only this user may use: made with mode 0700 when missing; an existing one
    // must be a real directory (not a link) owned by this user, and loses any group or other
    // rights. Null when that cannot be had.
    static StringPtr privateDir(const std::string& dir);
};
