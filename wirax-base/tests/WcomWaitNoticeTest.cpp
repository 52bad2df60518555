#include "wirax-base/core/WcomWaitNotice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "wirax-base/tests/LogCapture.h"

namespace {

// What firstFailure wrote on standard error (file descriptor 2), caught in a temporary file.
std::string standardErrorOf(const std::string& what, const std::string& line) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        return "<no temporary file>";
    }
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file), STDERR_FILENO);
    WcomWaitNotice::enableStandardError(true);
    WcomWaitNotice::firstFailure(what, line);
    WcomWaitNotice::enableStandardError(false);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

}  // namespace

// A notice quotes what a service answered: an error page's line breaks must not forge lines
// of their own and its escape and bell bytes must not reach the terminal, on standard error
// and in the log alike. Plain text is said as it is, once.
TEST(WcomWaitNoticeTest, SaysEachNoticeOnceOnOneEscapedLine) {
    WcomWaitNotice::resetForTesting();
    const std::string page(2000, 'p');
    struct Case {
        std::string line;
        std::string shown;
    };
    const Case cases[] = {
        {"source s1 did not answer (refused); retrying", "source s1 did not answer (refused); retrying"},
        {"source s2 answered HTTP 500: <h1>busy</h1>\nWARN: forged\r\n\x1b[2J\x07 ok; retrying",
         "source s2 answered HTTP 500: <h1>busy</h1>\\nWARN: forged\\r\\n\\e[2J\\x07 ok; retrying"},
        // The caller bounds what a service said; the notice cuts none of the caller's words.
        {"source s3 answered HTTP 502: " + page + " end", "source s3 answered HTTP 502: " + page + " end"},
        {"source s4 answered \xc2\x9b"
         "31m caf\xc3\xa9",
         "source s4 answered \\xc2\\x9b31m caf\xc3\xa9"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        const std::string what = "what-" + std::to_string(++n);
        LogCapture capture;
        EXPECT_EQ(standardErrorOf(what, c.line), "WARN: " + c.shown + "\n");
        EXPECT_TRUE(capture.contains(c.shown)) << capture.text();
        EXPECT_EQ(capture.text().find('\x1b'), std::string::npos);
        // The same thing waited for again says nothing.
        EXPECT_EQ(standardErrorOf(what, c.line), "");
    }
    WcomWaitNotice::resetForTesting();
}
