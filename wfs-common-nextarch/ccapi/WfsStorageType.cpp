/*
 * Answers what a storage type's number or name means from a fixed table of four rows. Objects copy
 * one row's number, name and flag when they are built, while the static parsers and list functions
 * scan the table on each call. The two parsers fall back differently: an unknown name becomes
 * DISK, an unknown number becomes 0.
 */
#include "wfs-common-nextarch/ccapi/WfsStorageType.h"

#include <utility>

namespace {

const WfsStorageType::Row* wfsStorageTypeRow(int32_t value) {
    for (const auto& row : WfsStorageType::values()) {
        if (row.value == value) {
            return &row;
        }
    }
    // A found row's pointer stays valid for callers because the table is a static vector that is
    // never changed after it is built.
    return nullptr;
}

}  // namespace

// Built on first use so that DEFAULT, and any other start-up code, can rely on it.
const std::vector<WfsStorageType::Row>& WfsStorageType::values() {
    static const std::vector<Row> rows = {
        {0, std::make_shared<std::string>("RAM_DISK"), true},
        {1, std::make_shared<std::string>("SSD"), false},
        {2, std::make_shared<std::string>("DISK"), false},
        {3, std::make_shared<std::string>("ARCHIVE"), false},
    };
    return rows;
}

const std::shared_ptr<WfsStorageType> WfsStorageType::DEFAULT =
    std::make_shared<WfsStorageType>(WfsStorageTypeEnum::DISK);

WfsStorageType::WfsStorageType(WfsStorageTypeEnum value) : WfsStorageType(static_cast<int32_t>(value)) {}

WfsStorageType::WfsStorageType(int32_t value) {
    // Without a row the members keep their in-class defaults, so number 7 gives value 0 with a
    // null name, and unlike RAM_DISK it counts as movable.
    if (const Row* row = wfsStorageTypeRow(value)) {
        storageTypeValue = row->value;
        typeName = row->name;
        transient = row->transient;
    }
}

std::shared_ptr<WfsStorageType> WfsStorageType::getStorageType(WfsStorageTypeEnum value) {
    return std::make_shared<WfsStorageType>(value);
}

int32_t WfsStorageType::parseStorageType(std::shared_ptr<std::string> name) {
    int32_t result = getDefaultType();
    if (!name) {
        return result;
    }
    for (const auto& row : values()) {
        if (*row.name == *name) {
            result = row.value;
        }
    }
    return result;
}

int32_t WfsStorageType::parseStorageType(int32_t value) {
    const Row* row = wfsStorageTypeRow(value);
    return row ? row->value : 0;
}

// With the present table this gives 1, 2, 3, in row order.
std::vector<int32_t> WfsStorageType::getNonTransientTypes() {
    std::vector<int32_t> types;
    for (const auto& row : values()) {
        if (!row.transient) {
            types.push_back(row.value);
        }
    }
    return types;
}

std::vector<int32_t> WfsStorageType::getMovableTypes() { return getNonTransientTypes(); }

std::vector<int32_t> WfsStorageType::getTypesSupportingQuota() { return getNonTransientTypes(); }
