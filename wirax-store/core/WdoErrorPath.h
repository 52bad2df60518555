#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A path an operation skipped, with the code and message of why.
struct WdoErrorPath {
    int32_t code = 0;
    std::shared_ptr<std::string> path;
    std::shared_ptr<std::string> message;
};
