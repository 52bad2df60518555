#include "coroutine/coro_http/body_codec.h"

#include <algorithm>

#include "coroutine/coro_http/answer_head.h"
#include "wirax-base/text/WcomPercentCoding.h"

namespace marlode {

namespace {

std::string_view codecNextLine(std::string_view in, std::size_t& pos) {
    auto eol = in.find("\r\n", pos);
    if (eol == std::string_view::npos) {
        return {};
    }
    std::string_view line = in.substr(pos, eol + 2 - pos);
    pos = eol + 2;
    return line;
}

}  // namespace

int64_t parse_chunk_size(std::string_view line) {
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") {
        line.remove_suffix(2);
    }
    int64_t size = 0;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        int v = WcomPercentCoding::hexValue(line[i]);
        if (v < 0) {
            break;
        }
        if (size > (int64_t{1} << 56)) {
            return -1;
        }
        size = size * 16 + v;
    }
    if (i == 0) {
        return -1;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    if (i < line.size() && line[i] != ';') {
        return -1;
    }
    return size;
}

chunk_size_reading read_chunk_size(std::string_view line, uint64_t left) {
    chunk_size_reading reading;
    reading.size = parse_chunk_size(line);
    reading.too_large = reading.size > 0 && static_cast<uint64_t>(reading.size) > left;
    return reading;
}

bool chunked_body_reading::take_line(std::string_view& in) {
    // A CR at the end of what is held and a LF at the start of the next piece end a line too.
    if (!line_.empty() && line_.back() == '\r' && !in.empty() && in.front() == '\n') {
        line_.push_back('\n');
        in.remove_prefix(1);
        return true;
    }
    const auto eol = in.find("\r\n");
    const std::size_t n = eol == std::string_view::npos ? in.size() : eol + 2;
    line_.append(in.substr(0, n));
    in.remove_prefix(n);
    return eol != std::string_view::npos;
}

decode_status chunked_body_reading::feed(std::string_view in, const sink& to) {
    while (status_ == decode_status::incomplete && !in.empty()) {
        switch (place_) {
            case place::size_line:
            case place::trailer: {
                if (!take_line(in)) {
                    if (line_.size() >= kMaxAnswerHeadBytes) {
                        status_ = decode_status::invalid;
                    }
                    break;
                }
                if (place_ == place::trailer) {
                    if (line_ == "\r\n") {
                        place_ = place::end;
                        status_ = decode_status::done;
                    }
                    line_.clear();
                    break;
                }
                const auto announced = read_chunk_size(line_, left_);
                line_.clear();
                if (announced.size < 0) {
                    status_ = decode_status::invalid;
                } else if (announced.too_large) {
                    status_ = decode_status::too_large;
                } else if (announced.size == 0) {
                    place_ = place::trailer;
                } else {
                    chunk_left_ = static_cast<uint64_t>(announced.size);
                    left_ -= chunk_left_;
                    place_ = place::data;
                }
                break;
            }
            case place::data: {
                const auto n = static_cast<std::size_t>(std::min<uint64_t>(chunk_left_, in.size()));
                if (!to(in.substr(0, n))) {
                    status_ = decode_status::invalid;
                    break;
                }
                in.remove_prefix(n);
                chunk_left_ -= n;
                if (chunk_left_ == 0) {
                    place_ = place::data_end;
                }
                break;
            }
            case place::data_end:
                // The CRLF after a chunk's data, perhaps split over two pieces.
                if (in.front() != "\r\n"[line_.size()]) {
                    status_ = decode_status::invalid;
                    break;
                }
                line_.push_back(in.front());
                in.remove_prefix(1);
                if (line_.size() == 2) {
                    line_.clear();
                    place_ = place::size_line;
                }
                break;
            case place::end:
                break;
        }
    }
    return status_;
}

void parse_part_head_line(std::string_view line, part_head_t& head) {
    auto value_after = [&](std::size_t pos) {
        if (pos > line.size()) {
            return std::string();
        }
        std::string_view rest = line.substr(pos);
        auto quote = rest.find('"');
        if (quote == std::string_view::npos) {
            auto eol = rest.find("\r\n");
            return std::string(rest.substr(0, eol));
        }
        return std::string(rest.substr(0, quote));
    };
    if (auto pos = line.find("name"); pos != std::string_view::npos) {
        head.name = value_after(pos + 6);
    }
    if (auto pos = line.find("filename"); pos != std::string_view::npos) {
        head.file_name = value_after(pos + 10);
    }
}

decode_status decode_chunked(std::string_view in, std::string& out, std::size_t limit, std::size_t& consumed) {
    std::size_t pos = 0;
    consumed = 0;
    while (true) {
        std::string_view line = codecNextLine(in, pos);
        if (line.empty()) {
            return decode_status::incomplete;
        }
        const auto announced = read_chunk_size(line, limit - out.size());
        if (announced.size < 0) {
            return decode_status::invalid;
        }
        if (announced.too_large) {
            return decode_status::too_large;
        }
        if (announced.size == 0) {
            // Trailer fields up to the empty line.
            while (true) {
                std::string_view trailer = codecNextLine(in, pos);
                if (trailer.empty()) {
                    return decode_status::incomplete;
                }
                if (trailer == "\r\n") {
                    consumed = pos;
                    return decode_status::done;
                }
            }
        }
        auto usize = static_cast<std::size_t>(announced.size);
        if (in.size() - pos < usize + 2) {
            return decode_status::incomplete;
        }
        if (in.substr(pos + usize, 2) != "\r\n") {
            return decode_status::invalid;
        }
        out.append(in.substr(pos, usize));
        pos += usize + 2;
    }
}

decode_status decode_multipart(std::string_view in, std::string_view boundary, std::string& out, std::size_t limit) {
    if (boundary.empty()) {
        return decode_status::invalid;
    }
    std::size_t pos = 0;
    while (true) {
        // Part head: delimiter lines are skipped, an empty line ends it.
        while (true) {
            std::string_view line = codecNextLine(in, pos);
            if (line.empty()) {
                return decode_status::incomplete;
            }
            if (line == "\r\n") {
                break;
            }
            if (line[0] != '-') {
                part_head_t head;
                parse_part_head_line(line, head);
            }
        }
        auto at = in.find(boundary, pos);
        if (at == std::string_view::npos) {
            return decode_status::incomplete;
        }
        std::size_t count = at + boundary.size() - pos;
        if (count < boundary.size() + 4) {
            return decode_status::invalid;
        }
        std::size_t payload = count - boundary.size() - 4;
        if (payload > limit - out.size()) {
            return decode_status::too_large;
        }
        out.append(in.substr(pos, payload));
        pos += count;
        std::string_view rest = codecNextLine(in, pos);
        if (rest.empty()) {
            return decode_status::incomplete;
        }
        if (rest == "--\r\n") {
            return decode_status::done;
        }
    }
}

}  // namespace marlode
