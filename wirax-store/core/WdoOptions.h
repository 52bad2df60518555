#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoOptionConfigTemplate.h"
#include "wirax-store/core/WdoStatus.h"

class WdoHandleCtx;

// A text-valued option set: an ordered map from option names to values, read back as
// typed values and written from typed values. Readers that take a handle context report
// a malformed value there (code 1008, the text, the key; values of credential keys
// hidden); the readers without one give the caller's default and log a warning.
//
// A derived configuration binds its members to keys in configure() (setup*Option) and
// load(ctx) fills them. Descriptors stay bound to the object that registered them: a copy
// carries the values only, never another object's descriptors.
// Filled, configured and loaded by one thread; afterwards readers may run concurrently.
class WdoOptions {
public:
    using ValueMap = std::map<std::string, std::string>;
    using Descriptors = std::vector<std::shared_ptr<WdoOptionConfig>>;

    WdoOptions();
    // A null source gives an empty set; otherwise a copy of the source's values.
    explicit WdoOptions(const std::shared_ptr<WdoOptions>& source);
    WdoOptions(const WdoOptions& other);
    WdoOptions& operator=(const WdoOptions& other);
    virtual ~WdoOptions();

    // Where the key is stored, or getAll().end(). A derived configuration may look under
    // other names (per bucket, then general), but only inside this object's map.
    virtual ValueMap::iterator find(const std::string& key);
    // Registers a derived configuration's descriptors; nothing here.
    virtual void configure();

    // Changes made through this map or through find() are not counted in getRevision().
    ValueMap& getAll() { return values_; }
    // A key set under a spelling other than the one it was written in (a command-line key
    // is set under both its spellings) keeps that spelling, which errors and warnings name.
    // Copies of the options carry it; a copy of getAll() alone does not (see getSpellings).
    void setWrittenAs(const std::string& key, const std::string& written);
    const std::string& writtenAs(const std::string& key) const;
    // Whether `key` only repeats the value of a key written in another spelling that is set
    // too: a check of every key judges and names the written one alone.
    bool repeatsAnotherSpelling(const std::string& key) const;
    const ValueMap& getSpellings() const { return spellings_; }
    void setSpellings(const ValueMap& spellings) { spellings_ = spellings; }
    bool contains(const std::string& key);

    std::string getString(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, std::string defaultValue);
    int32_t getInt32(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, int32_t defaultValue);
    int64_t getInt64(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, int64_t defaultValue);
    bool getBool(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, bool defaultValue);
    double getDouble(std::shared_ptr<WdoHandleCtx>& ctx, std::string key, double defaultValue);

    std::string getString(std::string key, std::string defaultValue);
    int32_t getInt32(std::string key, int32_t defaultValue);
    int64_t getInt64(std::string key, int64_t defaultValue);
    bool getBool(std::string key, bool defaultValue);
    double getDouble(std::string key, double defaultValue);

    // Conversions of a whole text; on failure code 1008 in the context and -1 / false / -1.0.
    // Integers: decimal only (a leading 0 is no octal, 0x no hexadecimal); bool: true/false in any case,
    // 1 or 0; double: finite values in decimal only (no 0x form). The empty text is refused.
    static int32_t toInt32(std::shared_ptr<WdoHandleCtx>& ctx, const char* text);
    static int64_t toInt64(std::shared_ptr<WdoHandleCtx>& ctx, const char* text);
    static bool toBool(std::shared_ptr<WdoHandleCtx>& ctx, const char* text);
    static double toDouble(std::shared_ptr<WdoHandleCtx>& ctx, const char* text);

    void setString(std::string key, std::string value);
    void setInt32(std::string key, int32_t value);
    void setInt64(std::string key, int64_t value);
    void setBool(std::string key, bool value);
    // "%f": six digits after the point.
    void setDouble(std::string key, double value);

    void setupStringOption(std::string* member, std::string key);
    void setupStringOption(std::string* member, std::string key, std::string defaultValue);
    void setupStringOption(std::string* member, std::string key, std::string defaultValue,
                           WdoOptionChecker<std::string> checker);
    void setupInt32Option(int32_t* member, std::string key, int32_t defaultValue);
    void setupInt32Option(int32_t* member, std::string key, int32_t defaultValue, WdoOptionChecker<int32_t> checker);
    void setupInt64Option(int64_t* member, std::string key, int64_t defaultValue);
    void setupInt64Option(int64_t* member, std::string key, int64_t defaultValue, WdoOptionChecker<int64_t> checker);
    void setupBoolOption(bool* member, std::string key, bool defaultValue);
    void setupDoubleOption(double* member, std::string key, double defaultValue);

    // Applies the descriptors in registration order. A descriptor with a checker runs it
    // and stops the walk when the context is no longer OK afterwards; a value that does not
    // parse stops it too when its descriptor has a checker (which never sees the stand-in).
    // Errors name the key as the configuration spells it (the key find() answered with):
    // 'Invalid configure item: "<key>": <reason>' for a value that does not parse.
    void load(std::shared_ptr<WdoHandleCtx>& ctx);

    const Descriptors& getDescriptors() const { return descriptors_; }

    // Advances with every set*, assignment and load of this object; a copy starts at 0.
    uint64_t getRevision() const { return revision_.load(std::memory_order_acquire); }

private:
    template <typename T>
    void addDescriptor(T* member, std::string key, T defaultValue, WdoOptionChecker<T> checker);

    void changed() { revision_.fetch_add(1, std::memory_order_acq_rel); }

    Descriptors descriptors_;
    ValueMap values_;
    ValueMap spellings_;  // key -> the spelling it was written in, where they differ
    std::atomic<uint64_t> revision_{0};
};
