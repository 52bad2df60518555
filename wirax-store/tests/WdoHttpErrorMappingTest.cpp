/*
 * Pins how a finished HTTP exchange becomes a store code and message, and how that pair is read
 * back later. One table feeds network errors, statuses and body sizes forward through map; the
 * others start from codes and messages and ask for the HTTP status, the failure kind, the wording
 * and whether a resend is pointless. Both directions depend on the same message layout, notably
 * the "ERROR_CODE : " ending, so a change to one side has to suit the other. The last tests check
 * that secrets are masked in error documents, headers and URLs.
 */
#include <gtest/gtest.h>

#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"

namespace {

// The first five fields are inputs to map and the last three its expected results. The field named
// expected is an input too: the body size the caller counted on.
struct HttpMapCase {
    int netError;
    bool timedOut;
    int status;
    const char* body;
    uint64_t expected;
    int code;
    const char* message;
    bool closes;
};

TEST(WdoHttpErrorMappingTest, OutcomesMapToStoreCodes) {
    // Network errors 110 and 125, or the timeout flag with any number such as 9999, become 2002.
    // Statuses in the table map to 6000 + status, so 404 gives 6404; others map to 50000 + status,
    // so 401 gives 50401. Not all 2xx pass: 203 is an error, while 204, 206 and 299 succeed. A
    // ten-byte body against an expected 20 gives 3009 without closing the connection. An empty
    // body leaves two spaces before ERROR_CODE.
    const HttpMapCase cases[] = {
        // No answer: what happened, and no inner number besides the status's own code.
        {110, false, 0, "", 0, 2002, "Request timeout", false},
        {125, false, 0, "", 0, 2002, "Request timeout", false},
        {9999, true, 0, "", 0, 2002, "Request timeout", false},
        {105, false, 0, "", 0, 1009, "net text", false},
        {111, false, 0, "", 0, 2001, "net text", false},
        {0, false, 404, "NoSuchKey", 0, 6404, "404 Not Found NoSuchKey ERROR_CODE : 6404", false},
        {0, false, 401, "", 0, 50401, " ERROR_CODE : 50401", true},
        {0, false, 301, "", 0, 50301, " ERROR_CODE : 50301", true},
        {0, false, 502, "x", 0, 6502, "502 Bad Gateway x ERROR_CODE : 6502", true},
        {0, false, 500, "", 0, 6500, "500 Internal Server Error  ERROR_CODE : 6500", false},
        {0, false, 503, "", 0, 6503, "503 Service Unavailable  ERROR_CODE : 6503", false},
        {0, false, 424, "", 0, 6424, "424  ERROR_CODE : 6424", false},
        {0, false, 203, "", 0, 6203, "203 Non-Authoritative Informational  ERROR_CODE : 6203", false},
        {0, false, 204, "", 0, 0, "", false},
        {0, false, 206, "", 0, 0, "", false},
        // A final head that answers nothing: the request failed, the connection is closed.
        {0, false, 600, "", 0, 2000,
         "answer with HTTP status 600, which is no final answer to the request ERROR_CODE : 2000", true},
        {0, false, 999, "x", 0, 2000,
         "answer with HTTP status 999, which is no final answer to the request ERROR_CODE : 2000", true},
        {0, false, 101, "", 0, 2000,
         "answer with HTTP status 101, which is no final answer to the request ERROR_CODE : 2000", true},
        {0, false, 199, "0123456789", 0, 2000,
         "answer with HTTP status 199, which is no final answer to the request ERROR_CODE : 2000", true},
        {0, false, 99, "", 0, 2000,
         "answer with HTTP status 99, which is no final answer to the request ERROR_CODE : 2000", true},
        {0, false, 299, "", 0, 0, "", false},
        {0, false, 200, "0123456789", 20, 3009, " ERROR_CODE : 3009. client expected size:20, got size:10", false},
        {0, false, 200, "0123456789", 10, 0, "", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the wanted value, so a path through map that forgets to write
        // the flag fails.
        bool closes = !c.closes;
        auto [code, message] =
            WdoHttpErrorMapping::map(c.netError, c.timedOut, "net text", c.status, c.body, c.expected, closes);
        EXPECT_EQ(code, c.code) << c.netError << " " << c.status;
        EXPECT_EQ(message, c.message) << c.netError << " " << c.status;
        EXPECT_EQ(closes, c.closes) << c.netError << " " << c.status;
    }
}

// Which failed exchanges asking again cannot change, and how they are told, from the codes
// and messages the transports write (the curl transport's 2000 with the status at the end
// of its message for statuses outside the table).
TEST(WdoHttpErrorMappingTest, AnswersNoRetryCanChangeAndTheirWords) {
    // The status is 0 when code and message carry no HTTP answer; final means that asking again
    // cannot change the outcome.
    struct Case {
        int code;
        const char* message;
        int status;
        bool final;
        const char* words;
    };
    // The status comes from the code where it can: 50302 - 50000 = 302 and 6400 - 6000 = 400. A
    // plain 2000 takes it from the end of the message, so "ERROR_CODE : 302" gives 302, but an
    // ending of 0 or 2000 gives none. With a status, the words drop the standard reason phrase and
    // the ending and keep the service's text; without one, the whole message follows in brackets.
    // Of the statuses listed, 408, 429, 500 and 503 may still change on a resend.
    const Case cases[] = {
        {50302, " ERROR_CODE : 50302", 302, true, "answered HTTP 302"},
        {50301, "<a href=x>moved</a> ERROR_CODE : 50301", 301, true, "answered HTTP 301: <a href=x>moved</a>"},
        {2000, "moved ERROR_CODE : 302", 302, true, "answered HTTP 302: moved"},
        {6400, "400 Bad Request bad ERROR_CODE : 6400", 400, true, "answered HTTP 400: bad"},
        {6404, "404 Not Found NoSuchKey ERROR_CODE : 404", 404, true, "answered HTTP 404: NoSuchKey"},
        {50401, " ERROR_CODE : 50401", 401, true, "answered HTTP 401"},
        {2000, "no ERROR_CODE : 410", 410, true, "answered HTTP 410: no"},
        {50408, " ERROR_CODE : 50408", 408, false, "answered HTTP 408"},
        {50429, "slow down ERROR_CODE : 50429", 429, false, "answered HTTP 429: slow down"},
        {6500, "500 Internal Server Error  ERROR_CODE : 6500", 500, false, "answered HTTP 500"},
        {6503, "503 Service Unavailable busy ERROR_CODE : 6503", 503, false, "answered HTTP 503: busy"},
        {2001, "reset by peer ERROR_CODE : 2001", 0, false, "did not answer (reset by peer ERROR_CODE : 2001)"},
        {2002, "Request timeout ERROR_CODE : 2002", 0, false,
         "did not answer in time (Request timeout ERROR_CODE : 2002)"},
        {2000, "Couldn't connect. x ERROR_CODE : 0", 0, false, "did not answer (Couldn't connect. x ERROR_CODE : 0)"},
        // Each transport's words for the same happening read alike.
        {2001, "Connection refused ERROR_CODE : 2001", 0, false,
         "refused the connection (Connection refused ERROR_CODE : 2001)"},
        {2000, "Couldn't connect to server.Failed to connect to 127.0.0.1 port 9: Connection refused ERROR_CODE : 0", 0,
         false,
         "refused the connection (Couldn't connect to server.Failed to connect to 127.0.0.1 port 9: Connection "
         "refused ERROR_CODE : 0)"},
        {2000, "[E111]Fail to connect SocketId=1@127.0.0.1:9: Connection refused [ErrorCode]: 111", 0, false,
         "refused the connection ([E111]Fail to connect SocketId=1@127.0.0.1:9: Connection refused [ErrorCode]: "
         "111)"},
        {2000, "Timeout was reached.Operation timed out after 300 milliseconds ERROR_CODE : 0", 0, false,
         "did not answer in time (Timeout was reached.Operation timed out after 300 milliseconds ERROR_CODE : 0)"},
        {2001, "handshake; TLS failed: certificate verify failed (the service's certificate is not trusted by x)", 0,
         false,
         "could not be trusted (handshake; TLS failed: certificate verify failed (the service's certificate is not "
         "trusted by x))"},
        {2001, "handshake; TLS failed: wrong version number", 0, false,
         "failed TLS (handshake; TLS failed: wrong version number)"},
        {3009, " ERROR_CODE : 3009. client expected size:20, got size:10", 0, false,
         "failed ( ERROR_CODE : 3009. client expected size:20, got size:10)"},
        {23005, "no keys", 0, false, "failed (no keys)"},
        // A head that answered nothing carries no HTTP error of the service's.
        {2000, "answer with HTTP status 600, which is no final answer to the request ERROR_CODE : 2000", 0, false,
         "answered with a protocol error (answer with HTTP status 600, which is no final answer to the request "
         "ERROR_CODE : 2000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // All three functions read the same pair, so new message wording in a transport can shift
        // the status, the retry decision and the text together.
        EXPECT_EQ(WdoHttpErrorMapping::httpStatusOf(c.code, c.message), c.status);
        EXPECT_EQ(WdoHttpErrorMapping::isFinalAnswer(c.code, c.message), c.final);
        EXPECT_EQ(WdoHttpErrorMapping::describeFailure(c.code, c.message), c.words);
    }
}

// The refusals no resend changes, read alike from the code and message every transport
// writes for them: the request's own form (400, 405, 411, 413, 414, 431) and 403, in the
// table's codes (6000 + status) and outside it (50000 + status), and a 2000 that ends with the
// status. Whatever else failed may go another way next time.
TEST(WdoHttpErrorMappingTest, RefusalsOfTheRequestsFormAnd403AreFinalOnEveryTransport) {
    struct Case {
        int code;
        const char* message;
        bool final;
    };
    // All three encodings must agree: 6411 is 411, 50413 is 413, and a 2000 message ending in
    // "ERROR_CODE : 411" is 411 as well. The rows marked false include neighbours such as 412 and
    // 415, which guard against treating a range of statuses as refusals, and a 2000 whose ending
    // repeats 2000 and so names no status.
    const Case cases[] = {
        {6400, "400 Bad Request bad ERROR_CODE : 6400", true},
        {6403, "403 Forbidden SignatureDoesNotMatch ERROR_CODE : 6403", true},
        {6405, "405 Method Not Allowed  ERROR_CODE : 6405", true},
        {6411, "411 Length Required  ERROR_CODE : 6411", true},
        {50413, " ERROR_CODE : 50413", true},
        {50414, "too long ERROR_CODE : 50414", true},
        {50431, " ERROR_CODE : 50431", true},
        {2000, "early ERROR_CODE : 413", true},
        {2000, "early ERROR_CODE : 411", true},
        // The same codes outside a form refusal, and the failures a resend may change.
        {6404, "404 Not Found NoSuchKey ERROR_CODE : 6404", false},
        {6409, "409 Conflict  ERROR_CODE : 6409", false},
        {6412, "412 Precondition Failed  ERROR_CODE : 6412", false},
        {50401, " ERROR_CODE : 50401", false},
        {50408, " ERROR_CODE : 50408", false},
        {50415, " ERROR_CODE : 50415", false},
        {50429, " ERROR_CODE : 50429", false},
        {6500, "500 Internal Server Error  ERROR_CODE : 6500", false},
        {6503, "503 Service Unavailable  ERROR_CODE : 6503", false},
        {2001, "Connection refused", false},
        {2002, "Request timeout", false},
        {2000, "Server returned nothing (no headers, no data)", false},
        {2000, "answer with HTTP status 600, which is no final answer to the request ERROR_CODE : 2000", false},
        {1001, "invalid HTTP header field: x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.message);
        EXPECT_EQ(WdoHttpErrorMapping::isFinalRefusal(c.code, c.message), c.final);
    }
    // A round trip: answerError writes the code and message for a status, and isFinalRefusal must
    // recognise them. A status added to the refusal set has to hold in both the status form and
    // the code-and-message form.
    for (const int status : {400, 403, 405, 411, 413, 414, 431}) {
        EXPECT_TRUE(WdoHttpErrorMapping::isFinalRefusalStatus(status)) << status;
        // What every transport makes of such an answer reads as final too.
        const auto [code, message] = WdoHttpErrorMapping::answerError(status, "<Error/>");
        EXPECT_TRUE(WdoHttpErrorMapping::isFinalRefusal(code, message)) << status << " " << message;
    }
    // Statuses on either side of the refusals, with 200 included, so that a success is not taken
    // for one.
    for (const int status : {200, 401, 404, 408, 409, 412, 415, 416, 429, 500, 502, 503}) {
        EXPECT_FALSE(WdoHttpErrorMapping::isFinalRefusalStatus(status)) << status;
    }
}

// A host name that does not resolve is named so, in each transport's words.
TEST(WdoHttpErrorMappingTest, ANameThatDoesNotResolveIsSaidSoOnEveryTransport) {
    // The resolver text comes from the mapping's own helper, so writer and reader are tested
    // together and its wording is not repeated here.
    const std::string resolverWords = WdoHttpErrorMapping::unresolvedText("ns1.127.0.0.1: Host not found");
    const std::string cases[] = {
        "Failed to connect Http service: http://ns1.127.0.0.1:80/x" + resolverWords,  // coro and the channel
        "Couldn't resolve host name: Could not resolve host: ns1.127.0.0.1",          // curl
    };
    for (const auto& message : cases) {
        SCOPED_TRACE(message);
        // Both messages arrive with code 2001, the same as a refused connection, so the text alone
        // has to separate them.
        EXPECT_EQ(WdoHttpErrorMapping::failureOf(2001, message), WdoHttpErrorMapping::Failure::kUnresolved);
        // rfind with position 0 can match only at the start, so a result of 0 means the
        // description begins with these words.
        EXPECT_EQ(
            WdoHttpErrorMapping::describeFailure(2001, message).rfind("has a host name that does not resolve (", 0),
            0u);
    }
    // The same connect message without the resolver's words must fall back to unreachable; the
    // opening phrase by itself does not mean a name failed to resolve.
    EXPECT_EQ(WdoHttpErrorMapping::failureOf(2001, "Failed to connect Http service: http://127.0.0.1:1/x"),
              WdoHttpErrorMapping::Failure::kUnreachable);
}

// A signature error document can repeat what the client signed. The sample has the token twice, as
// a header line and as a query parameter, and the signature once in an element of its own, so
// masking a single place would not be enough.
TEST(WdoHttpErrorMappingTest, ErrorDocumentsLoseEchoedTokensAndSignatures) {
    const std::string body =
        "<Error><Code>SignatureDoesNotMatch</Code><StringToSign>GET\nx-kvy-security-token:TOKEN-1</StringToSign>"
        "<CanonicalRequest>GET\n/b/k\nX-Amz-Security-Token=TOKEN-1\n</CanonicalRequest>"
        "<SignatureProvided>SIG-1</SignatureProvided></Error>";
    bool closes = false;
    auto [code, message] = WdoHttpErrorMapping::map(0, false, "", 403, body, 0, closes);
    EXPECT_EQ(code, 6403);
    // Searches the whole message, so one leftover copy in any element fails.
    EXPECT_EQ(message.find("TOKEN-1"), std::string::npos) << message;
    EXPECT_EQ(message.find("SIG-1"), std::string::npos) << message;
    // The error code must stay readable, since it tells why the request was refused; the mask
    // begins directly after the opening StringToSign tag.
    EXPECT_EQ(message.rfind("403 Forbidden <Error><Code>SignatureDoesNotMatch</Code><StringToSign>******", 0), 0u)
        << message;
}

// Header names match whatever their case: "authorization" and "Authorization" are both secret. The
// whole value is replaced, scheme word included, while an ordinary header such as Host passes
// through unchanged.
TEST(WcomSecretMaskHttpTest, CredentialHeadersAndQueryParametersAreHidden) {
    EXPECT_TRUE(WcomSecretMask::isSecretHeader("authorization"));
    EXPECT_TRUE(WcomSecretMask::isSecretHeader("X-Kvy-Security-Token"));
    EXPECT_TRUE(WcomSecretMask::isSecretHeader("x-kvy-hdfs-block-token"));
    EXPECT_FALSE(WcomSecretMask::isSecretHeader("Content-Type"));
    EXPECT_EQ(WcomSecretMask::maskHeaderValue("Authorization", "AWS id:sig"), "******");
    EXPECT_EQ(WcomSecretMask::maskHeaderValue("Host", "h"), "h");

    // Masking covers the user part before "@" and the values of secret query parameters, up to the
    // next "&" or "#". Parameter names, other parameters and the fragment remain, so a logged URL
    // can still be recognised. A bare "token" with no "=" has no value to hide and is left as it
    // is.
    const struct {
        const char* in;
        const char* out;
    } urls[] = {
        {"http://h/p?Signature=abc&x=1", "http://h/p?Signature=******&x=1"},
        {"http://h/p?a=1&SecurityToken=t0k&b", "http://h/p?a=1&SecurityToken=******&b"},
        {"https://id:sec@h:1/p?X-Amz-Credential=c#frag", "https://******@h:1/p?X-Amz-Credential=******#frag"},
        {"http://h/p", "http://h/p"},
        {"http://h/p?token", "http://h/p?token"},
    };
    for (const auto& u : urls) {
        EXPECT_EQ(WcomSecretMask::maskUrlSecrets(u.in), u.out);
    }
}

}  // namespace
