#pragma once
// Where the game's read-only assets and its writable data live, and whole-file
// reads and writes. Resource names are resolved against an ordered list of
// search paths inside one file source (FileSource.h): a folder on the
// desktop and in tests, the APK's assets on Android, memory in tests. Every
// read of a resource goes through that source; what FileUtils answers as a
// resolved name is the source's root followed by the name inside it, and it
// is read back from the source when handed in again.
//
// Absolute paths outside the source's root are plain files on disk: the
// writable directory (user data, captures the game wrote itself) and
// absolute search-path entries (test fixtures). They are never resources.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ke {

// One call of write(2): a seam, so that tests can answer as a failing disk does.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
// Writes every byte through `call`, again after a short write or EINTR.
// False with errno set when the descriptor fails, or when it takes no byte
// (an answer of 0, which asking again would repeat for ever: EIO).
bool writeAll(int fd, const uint8_t* data, size_t size, WriteCall call);

class FileSource;

class FileUtils {
public:
    static FileUtils* getInstance();
    // Tests: drop the instance (search paths, root, writable path) so the next
    // getInstance() starts from the defaults.
    static void destroyInstance();

    // Reads resources from this folder (a FolderFileSource); relative search
    // paths and names hang from it. Default: "" (the process's current
    // directory). A trailing '/' is added when missing.
    void setDefaultResourceRootPath(const std::string& root);
    // The source's root: the folder, or the label of another source.
    const std::string& getDefaultResourceRootPath() const { return _root; }
    // Reads resources from `source` from now on (nullptr: the current
    // directory's folder); the search paths stay and hang from it.
    void setFileSource(std::unique_ptr<FileSource> source);
    const FileSource* getFileSource() const { return _source.get(); }

    // Tried in order; relative entries are folders inside the source,
    // absolute ones under the source's root too, other absolute ones are
    // folders on disk. The root itself is always tried last.
    // getSearchPaths() answers the entries as they were given.
    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }
    void addSearchPath(const std::string& path, bool front = false);

    // The first existing file for `name` along the search paths, then the root.
    // A name already resolved (it starts with the root) and absolute paths are
    // answered as they are; a name that is found nowhere is answered unchanged
    // (so the caller's read fails and names the file).
    std::string fullPathForFilename(const std::string& name) const;
    // Resolves the name like fullPathForFilename and answers whether a regular
    // file is there.
    bool isFileExist(const std::string& name) const;
    // On disk: the writable directory and its neighbours, not resources.
    bool isDirectoryExist(const std::string& path) const;
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

    // Whole-file reads of a resolved name, at most FileSource::kMaxFileBytes.
    // "" / false when unreadable. A relative name never reaches the disk
    // except through a folder source.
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
    void purgeCachedEntries() {
        std::lock_guard<std::mutex> hold(_lookupLock);
        _fullPathCache.clear();
    }

    ~FileUtils();

private:
    // A search-path entry resolved: a folder inside the source (a prefix of
    // names there, "" or ending in '/') or a folder on disk (absolute, '/').
    struct Folder {
        bool onDisk = false;
        std::string prefix;
    };

    FileUtils();
    Folder resolvedSearchPath(const std::string& entry) const;
    void resolveSearchPaths();
    // The name inside the source that a resolved name stands for, or false
    // for a plain path on disk.
    bool nameInSource(const std::string& resolved, std::string& inside) const;

    std::unique_ptr<FileSource> _source;
    std::string _root;  // the source's root
    std::vector<std::string> _searchPaths;
    std::vector<Folder> _resolvedPaths;
    mutable std::string _writablePath;
    mutable std::string _writableFailureLogged;  // the folder already reported as not creatable
    mutable std::unordered_map<std::string, std::string> _fullPathCache;  // found names only
    // Lookups (the search paths and the cache of found names) may come from a worker as well as
    // the game thread; everything else here is the game thread's.
    mutable std::mutex _lookupLock;
};

}  // namespace ke
