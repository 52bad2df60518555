#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The options of a storage policy: how many days an archived object stays restored.
// Its stored and transmitted form is the WfsStoragePolicyOptions table.
class WfsStoragePolicyInfo {
public:
    WfsStoragePolicyInfo() = default;

    int32_t getRestoreDays() const { return restoreDays_; }
    void setRestoreDays(int32_t days) { restoreDays_ = days; }

    // "restoreDays=<n>"
    std::shared_ptr<std::string> toString() const;

    // A finished table buffer; null for a null record.
    static std::shared_ptr<std::string> encode(const std::shared_ptr<WfsStoragePolicyInfo>& info);
    // Null for a null, empty or unverifiable buffer; an absent field reads as 1.
    static std::shared_ptr<WfsStoragePolicyInfo> decode(const std::shared_ptr<std::string>& data);

private:
    int32_t restoreDays_ = 1;
};
