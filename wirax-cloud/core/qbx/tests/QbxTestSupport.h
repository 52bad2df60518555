// Shared checks of the wide-table client's tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

namespace qbxtest {

// The message of the QBXClientException the call throws, or a marker text when it throws
// nothing (so a comparison with the expected message fails and shows what happened).
inline std::string ClientErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const tavlon::lorvane::QBXClientException& e) {
        return e.GetMessage();
    }
    return "<no exception>";
}

}  // namespace qbxtest
