/*
 * Helpers that let a plain test thread drive the coroutine HTTP client: a request is started on
 * the client's executor and the caller blocks until its result is back. Calling them from that
 * executor's own thread throws std::logic_error.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "coroutine/coro_http/coro_http_client.h"
#include "coroutine/fluxcoro/SyncAwait.h"
#include "coroutine/tests/CoroIoTestSupport.h"

namespace coro_test {

// Runs a client's task to its end on the client's own event loop.
template <typename T>
T runOnClient(marlode::coro_http_client& client, fluxcoro::coro::Lazy<T> task) {
    return fluxcoro::coro::syncAwait(std::move(task).via(&client.get_executor()));
}

inline marlode::resp_data get(marlode::coro_http_client& client, const std::string& url,
                              std::unordered_map<std::string, std::string> headers = {}, std::span<char> out = {},
                              marlode::http_method method = marlode::http_method::GET) {
    // The call blocks until the request ends, so the buffer behind out need only last as long as
    // this call.
    return runOnClient(client,
                       client.async_request(url, method, marlode::req_context<std::string>{}, std::move(headers), out));
}

inline std::string headerOf(const marlode::resp_data& r, std::string_view name) {
    for (const auto& h : r.headers) {
        if (marlode::iequal(h.name, name)) {
            return std::string(h.value);
        }
    }
    // An absent header and one with an empty value look the same to the caller.
    return "";
}

inline std::string patternText(std::size_t n, unsigned seed = 7) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // The i / 251 term shifts the 26-letter cycle: with seed 7, index 251 gives 1758 % 26 =
        // 16, 'q', not 'p'.
        s[i] = static_cast<char>('a' + (i * seed + i / 251) % 26);
    }
    return s;
}

}  // namespace coro_test
