#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The kinds of storage a block replica can live on. The numbers travel in namespace
// records and stored block locations.
enum class WfsStorageTypeEnum : int32_t {
    RAM_DISK = 0,
    SSD = 1,
    DISK = 2,  // the default
    ARCHIVE = 3,
};

// One storage type: its number, its name and whether it is transient. The process-wide
// table behind it is built before main and only read afterwards, from any thread.
class WfsStorageType {
public:
    struct Row {
        int32_t value;
        std::shared_ptr<std::string> name;
        bool transient;
    };

    WfsStorageType() = default;
    explicit WfsStorageType(WfsStorageTypeEnum value);
    // A number without a row gives number 0, no name, not transient.
    explicit WfsStorageType(int32_t value);
    virtual ~WfsStorageType() = default;

    int32_t getStorageTypeValue() const { return storageTypeValue; }
    std::shared_ptr<std::string> getTypeName() const { return typeName; }
    bool isTransient() const { return transient; }
    bool isMovable() const { return !transient; }
    bool supportTypeQuota() const { return !transient; }

    static int32_t getDefaultType() { return static_cast<int32_t>(WfsStorageTypeEnum::DISK); }
    static std::shared_ptr<WfsStorageType> getStorageType(WfsStorageTypeEnum value);
    // The number of the type with exactly this name (case counts); any other name, an
    // empty or absent one included, gives DISK.
    static int32_t parseStorageType(std::shared_ptr<std::string> name);
    // The number of the row with this value; a value without a row gives 0.
    static int32_t parseStorageType(int32_t value);
    static std::vector<int32_t> getNonTransientTypes();
    static std::vector<int32_t> getMovableTypes();
    static std::vector<int32_t> getTypesSupportingQuota();

    static const std::vector<Row>& values();
    static const std::shared_ptr<WfsStorageType> DEFAULT;

private:
    bool transient = false;
    std::shared_ptr<std::string> typeName;
    int32_t storageTypeValue = 0;
};
