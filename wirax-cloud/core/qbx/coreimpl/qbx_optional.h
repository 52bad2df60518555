// A value with a presence flag, the pattern of every optional field of the client's records:
// Get throws QBXClientException with the field's own message while the value is absent.
#pragma once

#include <optional>
#include <utility>

#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

namespace tavlon::lorvane {

template <typename T>
class QBXOptional {
public:
    QBXOptional() = default;
    explicit QBXOptional(T value) : mValue(std::move(value)) {}

    bool Has() const { return mValue.has_value(); }
    const T& Get(const char* absentMessage) const {
        if (!mValue.has_value()) {
            throw QBXClientException(absentMessage);
        }
        return *mValue;
    }
    void Set(T value) { mValue = std::move(value); }

private:
    std::optional<T> mValue;
};

inline constexpr const char* kOptionalValueNotSet = "Optional value is not set.";

}  // namespace tavlon::lorvane
