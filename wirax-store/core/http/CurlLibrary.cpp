/*
 * Opens libcurl at run time and looks up each function by name, so callers reach curl through a
 * table of pointers. The whole load runs inside the initialiser of one function-local static,
 * which get() and unavailableReason() both read; whichever is called first triggers it. A failed
 * load is kept like a good one and is not tried again in this process.
 */
#include "wirax-store/core/http/CurlLibrary.h"

#include <dlfcn.h>

#include "wirax-base/core/Spd2GlogLogMessage.h"

namespace {

// The library's ABI name, the one the development package's link name points to.
constexpr const char* kCurlSoname = "libcurl.so.4";

// When loaded is false the table may be partly filled, so its pointers count only once loaded is
// true.
struct CurlLoad {
    CurlLibrary library{};
    bool loaded = false;
    std::string error;
};

// The cast takes its type from the table's field, so nothing checks the symbol's real signature. A
// missing name gives a text such as "libcurl.so.4 has no curl_easy_init".
template <typename Function>
bool bind(void* handle, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function == nullptr) {
        error = std::string(kCurlSoname) + " has no " + name;
        return false;
    }
    return true;
}

CurlLoad load() {
    CurlLoad out;
    // Kept open for the life of the process: handles and the global state live in it.
    void* handle = ::dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        out.error = why ? why : std::string("cannot open ") + kCurlSoname;
        return out;
    }
    CurlLibrary& l = out.library;
    // The chain stops at the first missing function, so the error names that one.
    const bool all = bind(handle, "curl_global_init", l.global_init, out.error) &&
                     bind(handle, "curl_easy_init", l.easy_init, out.error) &&
                     bind(handle, "curl_easy_setopt", l.easy_setopt, out.error) &&
                     bind(handle, "curl_easy_perform", l.easy_perform, out.error) &&
                     bind(handle, "curl_easy_getinfo", l.easy_getinfo, out.error) &&
                     bind(handle, "curl_easy_reset", l.easy_reset, out.error) &&
                     bind(handle, "curl_easy_cleanup", l.easy_cleanup, out.error) &&
                     bind(handle, "curl_easy_strerror", l.easy_strerror, out.error) &&
                     bind(handle, "curl_slist_append", l.slist_append, out.error) &&
                     bind(handle, "curl_slist_free_all", l.slist_free_all, out.error) &&
                     bind(handle, "curl_version_info", l.version_info, out.error);
    if (!all) {
        return out;
    }
    // Runs after the binding because it needs both global_init and easy_strerror, and inside the
    // static's initialiser, so no two threads enter it together.
    if (const CURLcode code = l.global_init(CURL_GLOBAL_ALL); code != CURLE_OK) {
        out.error = std::string("curl_global_init failed: ") + l.easy_strerror(code);
        return out;
    }
    out.loaded = true;
    return out;
}

const CurlLoad& curlLoad() {
    // Threads that arrive during the load wait for it to finish; logging in here keeps the error
    // to one line per process.
    static const CurlLoad once = [] {
        CurlLoad result = load();
        if (!result.loaded) {
            LOG(ERROR) << "The curl transport is unavailable: " << result.error;
        }
        return result;
    }();
    return once;
}

}  // namespace

const CurlLibrary* CurlLibrary::get() {
    const CurlLoad& once = curlLoad();
    return once.loaded ? &once.library : nullptr;
}

const std::string& CurlLibrary::unavailableReason() { return curlLoad().error; }
