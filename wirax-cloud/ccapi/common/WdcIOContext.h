#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/WdoIOContext.h"

class WdcReader;
class WdcWriter;

// The context of one open object stream: its reader (read open) or writer (write open),
// never both, and the open's uuid. Made by the open call; shared by the handle contexts of
// the stream's IO calls.
class WdcIOContext : public WdoIOContext {
public:
    WdcIOContext() = default;
    ~WdcIOContext() override = default;

    std::shared_ptr<WdcReader> reader;
    std::shared_ptr<WdcWriter> writer;
    std::shared_ptr<std::string> streamUuid;
};
