#include "wfs-tools-nextarch/wiraxfsck/WfsTaskManifestReader.h"

#include <utility>

WfsTaskManifestReader::WfsTaskManifestReader(LineHandler handler) : handler(std::move(handler)) {}

void WfsTaskManifestReader::feed(std::string_view chunk) {
    while (!chunk.empty()) {
        const auto end = chunk.find('\n');
        const auto piece = chunk.substr(0, end);
        if (!overlong) {
            const size_t room = kMaxLineBytes - pending.size();
            if (piece.size() > room) {
                pending.append(piece.substr(0, room));
                overlong = true;
            } else {
                pending.append(piece);
            }
        }
        if (end == std::string_view::npos) {
            return;
        }
        emit();
        chunk.remove_prefix(end + 1);
    }
}

void WfsTaskManifestReader::finish() {
    if (!pending.empty() || overlong) {
        emit();
    }
}

void WfsTaskManifestReader::emit() {
    Line line;
    if (overlong) {
        line.text = std::move(pending);
    } else {
        line = parseLine(pending);
    }
    pending.clear();
    overlong = false;
    handler(line);
}

WfsTaskManifestReader::Line WfsTaskManifestReader::parseLine(std::string_view text) {
    Line line;
    line.text = std::string(text);
    // Empty fields are kept, so that a missing field never moves another into the key's place.
    // The fields are read in place: one separator at the very end closes the last field
    // rather than opening an empty one.
    const std::string_view all = line.text;
    size_t fields = 0;
    std::string_view key;
    if (!all.empty()) {
        size_t pos = 0;
        for (size_t found = all.find('|'); found != std::string_view::npos; found = all.find('|', pos)) {
            if (fields++ == 1) key = all.substr(pos, found - pos);
            pos = found + 1;
        }
        if (pos < all.size() && fields++ == 1) key = all.substr(pos);
    }
    if (fields != 4) {
        return line;
    }
    // Blanks around the key are not part of it; a key of blanks only is kept as it is.
    if (const size_t first = key.find_first_not_of(' '); first != std::string_view::npos) {
        key = key.substr(first, key.find_last_not_of(' ') - first + 1);
    }
    if (key.starts_with(kMigratePrefix)) {
        key.remove_prefix(kMigratePrefix.size());
        line.fromBucketRoot = true;
    }
    if (!isSafeKey(key)) {
        line.fromBucketRoot = false;
        return line;
    }
    line.key = std::string(key);
    line.valid = true;
    return line;
}

bool WfsTaskManifestReader::isSafeKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyBytes || key.front() == ' ' || key.back() == ' ') {
        return false;
    }
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '?' || c == '#' || c == '%' || c == '\\') {
            return false;
        }
    }
    if (key.find("://") != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    while (true) {
        const auto slash = key.find('/', start);
        const auto segment =
            key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}
