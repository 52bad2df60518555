#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

// Class-level helpers of the base layer: path shapes, the thread id, and (elsewhere in
// this class) process housekeeping. Every operation may be called from any thread.
class WcomUtil {
public:
    // The calling thread's kernel thread id; one system call per thread.
    static pid_t getTid();

    // Removes trailing '/' while the path is longer than one character.
    static void pathToLegalPath(std::string& path);
    // The same rule on a copy; null or empty gives an empty string.
    static std::shared_ptr<std::string> pathToLegalPath(const std::shared_ptr<std::string>& path);
    // The path with "/" appended unless it already ends with one; null or empty gives "".
    static std::shared_ptr<std::string> maybeAddTrailingSlash(const std::shared_ptr<std::string>& path);
    // True when the last character is '/', and for a null or empty path.
    static bool hasTrailingSlash(const std::shared_ptr<std::string>& path);

    // The parent of a path: "/" for the root, a top-level path, a path without '/' and "".
    // The argument loses its trailing slashes; the parent is legalised too.
    static std::string getParent(std::string& path);
    // The same on a legalised copy, but the text before the last '/' is returned as it is
    // ("a//b" gives "a/").
    static std::shared_ptr<std::string> getParent(const std::shared_ptr<std::string>& path);
};
