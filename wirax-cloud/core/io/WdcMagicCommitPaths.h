#pragma once

#include <memory>
#include <string>
#include <vector>

// The rules on magic-commit paths. A job that commits through the magic committer writes a
// task's file under the element "__magic" of the output path; once the job commits, the
// data belongs to the destination: the elements before "__magic", followed by the elements
// after "__base" (out/__magic/job/task/__base/dir/part -> out/dir/part), or, when the path
// has no "__base", by the file name alone (out/__magic/job/part -> out/part). Commit
// metadata files (".pending", ".pendingset") are no magic-commit paths.
//
// Magic commit changes where data lands, so it is off unless the store configuration turns
// it on. One thread per instance; an instance answers questions about one URI.
class WdcMagicCommitPaths {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // The store configuration's "magic.commit.enable" when the key is not set.
    static constexpr bool ENABLED_BY_DEFAULT = false;

    explicit WdcMagicCommitPaths(StringPtr uri);
    virtual ~WdcMagicCommitPaths() = default;

    // Splits the path on first use.
    bool isMagicCommitPath();
    // The destination URI of a magic-commit path, its path the plain name of the destination
    // object (nothing encoded or decoded); the URI itself (the same string) for any other path.
    StringPtr getDestinationPath();
    // The URI with its path percent-encoded ("%" encoded too); an invalid URI unchanged.
    static StringPtr getFinalUri(const StringPtr& uri);

    // Tests on the elements as split so far (they do not split).
    bool isMagicPath() const;
    bool isCommitMetadataFile() const;
    bool isMagicFile() const;
    void splitPathToElements();
    static bool isAbsolutePath(const StringPtr& path);

private:
    StringPtr uri;
    bool elementsReady = false;
    std::vector<StringPtr> elements;
};
