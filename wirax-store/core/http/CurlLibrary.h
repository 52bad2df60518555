#pragma once

#include <curl/curl.h>

#include <string>

// libcurl, opened when the curl transport first needs it. The program is not linked with
// it: libcurl and the 33 libraries it pulls in would otherwise be mapped and bound at every
// start (about 6 ms of CPU, half of a bare start of the tool), also by the runs, most of
// them, whose requests all go through the other transports.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_version_info) version_info;

    // The library with every function above, opened and initialised once for the process
    // (curl_global_init); nullptr when it cannot be opened or lacks a function, which is
    // logged once with the loader's reason. Any thread.
    static const CurlLibrary* get();
    // Why get() gives nullptr, in the loader's words ("libcurl.so.4: cannot open shared
    // object file ..."); empty when the library is loaded. Any thread.
    static const std::string& unavailableReason();
};
