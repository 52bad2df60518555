#pragma once

#include <optional>
#include <string>
#include <string_view>

// The host and port of a URL's authority. An IPv6 literal is written in brackets there
// ("[::1]:8080"), and its colons are not the port's: the port follows the closing bracket.
struct WcomHostPort {
    std::string host;                 // as written, brackets kept (the form a Host field carries)
    std::optional<std::string> port;  // absent when the authority names none
};

// "host", "host:port", "[v6]" or "[v6]:port"; nullopt for an unclosed bracket or anything
// but a port after one.
inline std::optional<WcomHostPort> wcomSplitHostPort(std::string_view authority) {
    WcomHostPort split;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        split.host = std::string(authority.substr(0, close + 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            split.port = std::string(rest.substr(1));
        }
        return split;
    }
    const size_t colon = authority.rfind(':');
    split.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
        split.port = std::string(authority.substr(colon + 1));
    }
    return split;
}

// The host as a resolver or an address parser takes it: an IPv6 literal without its
// brackets; any other host as it is.
inline std::string_view wcomUnbracketedHost(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}
