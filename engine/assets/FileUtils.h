#pragma once
// Where the game's read-only assets and its writable data live, and whole-file
// reads and writes. Resource names are resolved against an ordered list of
// search paths under one resource root; user data goes to the writable
// directory, which is kept apart from the assets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ke {

class FileUtils {
public:
    static FileUtils* getInstance();
    // Tests: drop the instance (search paths, root, writable path) so the next
    // getInstance() starts from the defaults.
    static void destroyInstance();

    // The folder relative search paths and names hang from. Default: "" (the
    // process's current directory). A trailing '/' is added when missing.
    void setDefaultResourceRootPath(const std::string& root);
    const std::string& getDefaultResourceRootPath() const { return _root; }

    // Tried in order; relative entries are under the root, absolute ones are
    // used as they are. The root itself is always tried last. getSearchPaths()
    // answers the entries as they were given.
    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }
    void addSearchPath(const std::string& path, bool front = false);

    // The first existing file for `name` along the search paths, then the root.
    // Absolute names are answered as they are; a name that is found nowhere is
    // answered unchanged (so the caller's read fails and names the file).
    std::string fullPathForFilename(const std::string& name) const;
    // Resolves the name like fullPathForFilename and answers whether a regular
    // file is there.
    bool isFileExist(const std::string& name) const;
    bool isDirectoryExist(const std::string& path) const;
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

    // Whole-file reads of a resolved name. "" / false when unreadable.
    std::string getStringFromFile(const std::string& name) const;
    bool getDataFromFile(const std::string& name, std::vector<uint8_t>& out) const;

    // User data folder, with a trailing '/', created on first request. Default:
    // $XDG_DATA_HOME/kettlerockglide/, else $HOME/.local/share/kettlerockglide/.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);

    // Writes `path` (a full path) through a temporary file renamed over it, so
    // readers never see half a file. No fsync: the store does its own.
    bool writeStringToFile(const std::string& data, const std::string& path);
    bool writeDataToFile(const uint8_t* data, size_t size, const std::string& path);
    // Creates the folder and any missing parents; true if it exists afterwards.
    bool createDirectory(const std::string& path);
    // True when the file is gone afterwards (also when it never existed).
    bool removeFile(const std::string& path);

    // Folder part of a path with its trailing '/', "" for a bare name.
    static std::string directoryOf(const std::string& path);

    // Resolved names are remembered until the search paths or the root change.
    void purgeCachedEntries() { _fullPathCache.clear(); }

private:
    FileUtils();
    std::string resolvedSearchPath(const std::string& entry) const;

    std::string _root;
    std::vector<std::string> _searchPaths;
    std::vector<std::string> _resolvedPaths;  // full folders with trailing '/'
    mutable std::string _writablePath;
    mutable std::string _writableFailureLogged;  // the folder already reported as not creatable
    mutable std::unordered_map<std::string, std::string> _fullPathCache;  // found names only
};

}  // namespace ke
