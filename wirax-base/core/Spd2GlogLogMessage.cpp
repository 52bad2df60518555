#include "wirax-base/core/Spd2GlogLogMessage.h"

#include <spdlog/spdlog.h>

#include <sstream>

int FLAGS_v = 0;

namespace {

constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::info, spdlog::level::warn, spdlog::level::err,
                                                 spdlog::level::critical};

std::ostringstream& threadStream() {
    thread_local std::ostringstream stream;
    return stream;
}

}  // namespace

Spd2GlogLogMessage::Spd2GlogLogMessage(const char* file, int line, int severity)
    : file_(file), line_(line), severity_(severity < 0 ? 0 : (severity > 3 ? 3 : severity)) {
    threadStream().str(std::string());
    threadStream().clear();
}

Spd2GlogLogMessage::~Spd2GlogLogMessage() {
    auto* logger = spdlog::default_logger_raw();
    if (logger == nullptr) {
        return;
    }
    const std::string text = threadStream().str();
    logger->log(spdlog::source_loc{file_, line_, nullptr}, kLevels[severity_], "{}", text);
}

std::ostream& Spd2GlogLogMessage::stream() { return threadStream(); }
