#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/WcomShownText.h"

class WdoCompositeCrcFileChecksum;
struct WdoContentSummary;
struct WdoFileStatus;
class WdoIOContext;
class WdoListAccessPolicyResult;
class WdoListDirResult;
class WdoMD5MD5CRC32FileChecksum;
class WdoLoginUser;
class WdoOptions;
class WfsFileStatus;
class WfsStoreConfig;
class WfsStoreSystem;

// The base of every command of the tool. A runner creates one command per process run
// and calls run() with the words after the command word; run() parses them against the
// command's parameters (words that take the next word as value) and flags (words that
// stand alone), then calls doRun(). Used from the main thread only.
class WfsCommandBase {
public:
    using Word = std::shared_ptr<std::string>;
    using WordList = std::vector<Word>;

    // expectedArgCount: the number of positional words required; negative means any.
    explicit WfsCommandBase(int32_t expectedArgCount);
    virtual ~WfsCommandBase() = default;

    WfsCommandBase(const WfsCommandBase&) = delete;
    WfsCommandBase& operator=(const WfsCommandBase&) = delete;

    virtual std::shared_ptr<WfsStatus> run(const std::shared_ptr<WordList>& words);
    virtual std::shared_ptr<WfsStatus> parse(const std::shared_ptr<WordList>& words);
    // Flag names, with their leading '-'.
    virtual std::shared_ptr<WordList> getOptions() = 0;
    // Names of the parameters that take a value, with their leading '-'.
    virtual std::shared_ptr<WordList> getParams() = 0;
    virtual std::shared_ptr<WfsStatus> doRun() = 0;

    // These read what parse() collected; they may only be used after parse() ran.
    bool checkParam(const std::string& name) const;
    bool checkOption(const std::string& name) const;
    // A new copy of the first value given for the parameter, or null when it was not given.
    std::shared_ptr<std::string> getParam(const std::string& name) const;

    // A word from the command line as an error line may echo it: bytes a terminal would act
    // on escaped as by escapeControls, and a word longer than kMaxShownWordBytes cut there,
    // with the marker "...(<n> bytes)" naming its whole length. Ordinary words are unchanged.
    static std::string shownWord(std::string_view word);
    // The text with C0 controls and DEL written as \n, \r, \t, \e or \xHH, and bytes that are
    // C1 controls or not well-formed UTF-8 as \xHH; other text, UTF-8 included, is unchanged.
    static std::string escapeControls(std::string_view text);
    static constexpr size_t kMaxShownWordBytes = WcomShownText::kMaxShownWordBytes;
    // A service's text as a printed line quotes it: escaped as by escapeControls, each word
    // longer than kMaxEchoedWordBytes cut as by shownWord, and the whole of it bounded
    // (WcomShownText::serviceText). The command's own words in the line (the URL or path it
    // names, a class, a code) go through escapeControls only and print whole.
    static std::string serviceText(std::string_view text);
    // A [client] key may be written with or without "fs.tqr.": the spelling that is not this
    // one, or empty for keys of other prefixes.
    static std::string otherKeySpelling(std::string_view key);
    static constexpr size_t kMaxEchoedWordBytes = WcomShownText::kMaxEchoedWordBytes;
    // A number given on the command line: the whole text must be an optional sign and decimal
    // digits within the signed 32-bit range ("5x", " 5", "5.0" and "" are refused). out is
    // set only when the text is accepted.
    static bool parseWholeNumber(std::string_view text, int32_t& out);

    const std::shared_ptr<WordList>& getArguments() const { return arguments; }
    const std::shared_ptr<std::unordered_map<std::string, std::string>>& getExtraConf() const { return extraConf; }

    // Path helpers shared by the root-policy code and the store calls.
    // The path without one trailing '/' ("/" becomes empty); the same string when it has none.
    static std::shared_ptr<std::string> getNormalizedPath(const std::shared_ptr<std::string>& path);
    // What a namespace request is sent for: the path part of a URI (no trailing '/', the root
    // kept, empty for an invalid URI), or a copy of a text without "://". Null for null.
    static std::shared_ptr<std::string> CanonicalizePath(const char* text);
    static std::shared_ptr<std::string> CanonicalizePath(const std::shared_ptr<std::string>& text);
    // Completes an absolute path and an absolute link target of the status with the scheme
    // and authority of rootUri; an invalid root URI changes nothing. Always OK.
    static std::shared_ptr<WfsStatus> prependRootUri4TqrPath(const std::shared_ptr<std::string>& rootUri,
                                                             std::shared_ptr<WfsFileStatus>& fileStatus);

    // Synchronous store calls: each runs one operation of the store's meta table on the
    // calling thread and returns the status the operation left in its request handle, adding
    // no text of its own. Out-parameters are assigned as each says.
    using Store = std::shared_ptr<WfsStoreSystem>;
    using Path = std::shared_ptr<std::string>;
    std::shared_ptr<WfsStatus> listAccessPolicies(const Store& store,
                                                  std::shared_ptr<WdoListAccessPolicyResult>& result);
    std::shared_ptr<WfsStatus> setFsPermission(const Store& store, const Path& path, int16_t permission);
    std::shared_ptr<WfsStatus> remove(const Store& store, const Path& path, bool recursive, bool& done);
    std::shared_ptr<WfsStatus> mkdirs(const Store& store, const Path& path, int16_t permission, bool& done);
    std::shared_ptr<WfsStatus> mkdir(const Store& store, const Path& path, int16_t permission, bool& done);
    std::shared_ptr<WfsStatus> getContentSummary(const Store& store, const Path& path,
                                                 std::shared_ptr<WdoContentSummary>& summary);
    // Assigns the call's record whatever the outcome.
    std::shared_ptr<WfsStatus> getFileStatus(const Store& store, const Path& path,
                                             std::shared_ptr<WdoFileStatus>& status);
    std::shared_ptr<WfsStatus> checkStoragePolicy(const Store& store, const Path& path,
                                                  std::shared_ptr<std::string>& answer);
    std::shared_ptr<WfsStatus> listDirectory(const Store& store, const Path& path, bool recursive, bool commandListing,
                                             std::shared_ptr<WdoListDirResult>& listing);
    std::shared_ptr<WfsStatus> setOwner(const Store& store, const Path& path, const Path& user, const Path& group);
    std::shared_ptr<WfsStatus> rename(const Store& store, const Path& source, const Path& destination, bool& done);
    // Assigned only on success, converted to the file-system record.
    std::shared_ptr<WfsStatus> getWfsFileStatus(const Store& store, const Path& path,
                                                std::shared_ptr<WfsFileStatus>& status);
    // Assigned only on success; null when the service answered with the other checksum kind.
    std::shared_ptr<WfsStatus> getFileChecksum2(const Store& store, const Path& path,
                                                std::shared_ptr<WdoCompositeCrcFileChecksum>& checksum);
    std::shared_ptr<WfsStatus> getFileChecksum(const Store& store, const Path& path,
                                               std::shared_ptr<WdoMD5MD5CRC32FileChecksum>& checksum);
    std::shared_ptr<WfsStatus> getFileChecksum(const Store& store, const Path& path, int64_t blockSize,
                                               std::shared_ptr<WdoMD5MD5CRC32FileChecksum>& checksum);
    // A missing path (30001) is OK with found false; any other failure leaves found alone.
    std::shared_ptr<WfsStatus> exists(const Store& store, const Path& path, bool& found);
    // The listing's own entry vector, shared, and the shared OK status; nothing is assigned
    // on failure.
    std::shared_ptr<WfsStatus> listDirectory(const Store& store, const Path& path, bool recursive, bool commandListing,
                                             std::shared_ptr<std::vector<std::shared_ptr<WdoFileStatus>>>& entries);

    // Streams: an open hands the caller a new IO context (whatever the call holds, also after
    // a failure), which the caller ends with close.
    std::shared_ptr<WfsStatus> openReader(const Store& store, const Path& path, std::shared_ptr<WdoIOContext>& io);
    std::shared_ptr<WfsStatus> openWriter(const Store& store, const Path& path, std::shared_ptr<WdoIOContext>& io,
                                          int32_t flags, int16_t permission, bool createParent, int32_t replication,
                                          int64_t blockSize);
    std::shared_ptr<WfsStatus> read(const Store& store, std::shared_ptr<WdoIOContext> io, char* buffer, int length,
                                    int& bytesRead);
    std::shared_ptr<WfsStatus> append(const Store& store, std::shared_ptr<WdoIOContext> io, const char* buffer,
                                      int length);
    std::shared_ptr<WfsStatus> close(const Store& store, std::shared_ptr<WdoIOContext>& io);
    std::shared_ptr<WfsStatus> getFileLength(const Store& store, std::shared_ptr<WdoIOContext>& io, int64_t& length);

    // Copying a store file to the local disk. readHandle hands the file's bytes to callback
    // in file order, in chunks of at most kReadChunkBytes. A failure the callback returns
    // ends the copy with that failure; a stream that ends before its length is an IO error.
    static constexpr int kReadChunkBytes = 8192;
    using ChunkSink = std::function<std::shared_ptr<WfsStatus>(const std::string&)>;
    std::shared_ptr<WfsStatus> readHandle(const Store& store, const Path& path, const ChunkSink& callback);
    // Copies sourcePath to destination, or to destination/entryName when the destination is
    // a directory (or ends with '/'). The entry name must be one plain path component, and
    // the local file is made new: a link at its place is never followed and nothing outside
    // the destination is written (4111 "... exists already" unless overwrite, which removes
    // what is there, a link itself rather than its target). A copy that fails after the
    // local file was made (a failed or short read, a failed write or close) removes it.
    std::shared_ptr<WfsStatus> readFile(Store store, const Path& sourcePath, Path destination, const Path& entryName,
                                        bool overwrite, bool sourceIsDirectory, bool destinationIsDirectory);

    // Namespace calls sent directly; a path that runs through a symbolic link is resolved once
    // through the store and the call repeated with the resolved path.
    std::shared_ptr<WfsStatus> setQuota(const Store& store, Path path, int32_t storageType, int64_t nameSpaceQuota,
                                        int64_t storageSpaceQuota);
    std::shared_ptr<WfsStatus> getMigFileInfo(const Store& store, Path path, std::shared_ptr<WdoFileStatus>& status);
    // The record's absolute path and link target carry the scheme and authority of path.
    std::shared_ptr<WfsStatus> getFileStatusExt(const Store& store, Path path, std::shared_ptr<WfsFileStatus>& status);

    // Command start-up: the configuration (file, then "--extraConf"), the safe log and the
    // logging, the real URI through the access policies, and the command's own store, which
    // is assigned to store on success only.
    std::shared_ptr<WfsStatus> initFileSystem(const std::shared_ptr<std::string>& uri,
                                              std::shared_ptr<WfsStoreSystem>& store);
    // Starts the tool's own file logging when "logger.appender" names a file; only counts
    // one more user when logging already runs. A number or flag of it that does not parse
    // is refused (1008, naming the key) before anything starts, never read as its default.
    std::shared_ptr<WfsStatus> initLogging(const std::shared_ptr<WdoOptions>& options);
    // Copies the endpoint and credentials given for the URI's bucket to the scheme's keys.
    std::shared_ptr<WfsStatus> updateConf(std::shared_ptr<WdoOptions> options, const std::shared_ptr<std::string>& uri);
    std::shared_ptr<WfsStatus> createRealSystem(std::shared_ptr<std::string> realUri,
                                                std::shared_ptr<WfsStoreConfig>& storeConfig,
                                                std::shared_ptr<WfsStoreSystem>& store);
    // The effective user of the process with the simple method; null with failure set.
    static std::shared_ptr<WdoLoginUser> getLocalUser(std::string& failure);

    // Root URIs and access policies.
    std::shared_ptr<WfsStatus> InitRealUri(std::shared_ptr<WfsStoreConfig>& storeConfig,
                                           const std::shared_ptr<std::string>& uri,
                                           std::shared_ptr<std::string>& realUri);
    std::shared_ptr<WfsStatus> initRootPolicies(std::shared_ptr<WfsStoreConfig>& storeConfig,
                                                const std::shared_ptr<std::string>& uri);
    // The longest key of the root-policy map that covers the path, or null.
    std::shared_ptr<std::string> findMatchingRootPolicy(const std::shared_ptr<std::string>& path);
    static bool rootPolicyMatches(const std::shared_ptr<std::string>& path, const std::shared_ptr<std::string>& policy);
    // The URI that serves the path under its root policy (the bucket root and the rest of the
    // path), or null when no policy covers it.
    std::shared_ptr<std::string> getRealPath(std::shared_ptr<std::string>& path);

protected:
    // A new shared list of the given words, for getOptions() and getParams().
    static std::shared_ptr<WordList> makeWordList(std::initializer_list<const char*> words);

    int32_t expectedArgCount;
    std::shared_ptr<WordList> arguments;
    std::shared_ptr<std::unordered_set<std::string>> optionsGiven;
    std::shared_ptr<std::vector<std::pair<std::string, std::string>>> params;
    // When a key is given twice the first value stays.
    std::shared_ptr<std::unordered_map<std::string, std::string>> extraConf;
    bool rootPoliciesEnabled = false;
    std::unordered_map<std::string, std::string> rootPolicyMap;

private:
    std::shared_ptr<WfsStatus> parseExtraConf(const std::string& pair);
};
