#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "wirax-store/core/WdoOptionConfig.h"

class WdoHandleCtx;

// A checker rejects a value by setting an error in the context it is given; returning
// without one accepts the value.
template <typename T>
using WdoOptionChecker = std::function<void(std::shared_ptr<WdoHandleCtx>&, std::string, T)>;

// One option of a configuration: the member it fills (owned by the configuration that
// registered the descriptor), its default and an optional checker.
template <typename T, typename F = WdoOptionChecker<T>>
class WdoOptionConfigTemplate : public WdoOptionConfig {
public:
    WdoOptionConfigTemplate(std::string optionKey, T* boundMember, T defaultValueOf, F checkerOf)
        : WdoOptionConfig(std::move(optionKey)),
          member(boundMember),
          defaultValue(std::move(defaultValueOf)),
          checker(std::move(checkerOf)) {}

    T* member;
    T defaultValue;
    F checker;
};
