#pragma once

#include <asio/io_context.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "coroutine/coro_io/ExecutorWrapper.h"
#include "coroutine/coro_io/async_io.h"
#include "coroutine/fluxcoro/SyncAwait.h"

// A local file read or written sequentially by tasks without blocking a network loop:
// every blocking stream call runs on the file's executor (a loop of the blocking-IO pool)
// and the task resumes there with the result. One read or write at a time.

// Coroutine frames instantiated with callers' local lambdas trip GCC's linkage check;
// the frames never leave the caller's translation unit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif

namespace coro_io {

enum class execution_type { native_async = 0, thread_pool = 1 };

template <execution_type Type = execution_type::thread_pool>
class basic_seq_coro_file {
public:
    explicit basic_seq_coro_file(asio::io_context::executor_type executor)
        : executor_wrapper_(asio::query(executor, asio::execution::context)) {}

    ~basic_seq_coro_file() {
        try {
            frw_seq_file_.close();
        } catch (...) {
        }
    }

    basic_seq_coro_file(const basic_seq_coro_file&) = delete;
    basic_seq_coro_file& operator=(const basic_seq_coro_file&) = delete;

    // Blocks the calling thread until the open has run on the file's executor; never call
    // it on that executor's own thread.
    bool open(std::string_view filepath, std::ios::openmode open_mode = std::ios::in | std::ios::out) {
        file_path_ = std::string(filepath);
        if (frw_seq_file_.is_open()) {
            return true;
        }
        auto result = fluxcoro::coro::syncAwait(post(
            [this, open_mode]() -> bool {
                frw_seq_file_.open(file_path_, open_mode);
                const int err = errno;
                if (frw_seq_file_.is_open()) {
                    frw_seq_file_.clear();
                } else {
                    frw_seq_file_.setstate(std::ios::failbit);
                    std::fprintf(stderr, "Error: %s", std::strerror(err));
                }
                return frw_seq_file_.is_open();
            },
            executor_wrapper_.context().get_executor()));
        return result.value();
    }

    fluxcoro::coro::Lazy<std::pair<std::error_code, std::size_t>> async_read(char* data, std::size_t size) {
        auto result = co_await post(
            [this, data, size]() -> std::pair<std::error_code, std::size_t> {
                frw_seq_file_.read(data, static_cast<std::streamsize>(size));
                auto n = static_cast<std::size_t>(frw_seq_file_.gcount());
                if (frw_seq_file_.good()) {
                    return {std::error_code(), n};
                }
                if (frw_seq_file_.eof()) {
                    reached_eof_ = true;
                    return {std::error_code(), n};
                }
                return {std::make_error_code(std::errc::io_error), 0};
            },
            executor_wrapper_.context().get_executor());
        co_return std::move(result).value();
    }

    fluxcoro::coro::Lazy<std::pair<std::error_code, std::size_t>> async_write(std::string_view buf) {
        auto result = co_await post(
            [this, buf]() -> std::pair<std::error_code, std::size_t> {
                frw_seq_file_.write(buf.data(), static_cast<std::streamsize>(buf.size()));
                if (frw_seq_file_.good()) {
                    return {std::error_code(), buf.size()};
                }
                return {std::make_error_code(std::errc::io_error), 0};
            },
            executor_wrapper_.context().get_executor());
        co_return std::move(result).value();
    }

    bool eof() const noexcept { return reached_eof_; }
    bool is_open() const { return frw_seq_file_.is_open(); }
    const std::string& file_path() const noexcept { return file_path_; }

private:
    ExecutorWrapper executor_wrapper_;
    std::fstream frw_seq_file_;
    std::string file_path_;
    bool reached_eof_ = false;
};

using coro_file = basic_seq_coro_file<execution_type::thread_pool>;

}  // namespace coro_io

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
