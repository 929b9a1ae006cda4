#pragma once
// The persistent key-value store: typed values (bool, int, float, double,
// string) by key, kept in memory and written to one file by flush().
//
// Durability: flush() writes a temporary file in the same folder, fsyncs it,
// renames it over the store file and fsyncs the folder, so a crash or a power
// cut at any moment leaves either the previous or the new complete set of
// values. The previous good file is kept as "<file>.bak". On load, a file that
// does not parse (bad header, length or checksum) is renamed to
// "<file>.corrupt-<n>" (never overwritten or deleted) and the backup is tried;
// only when neither parses does the store start empty, with one log line.
//
// Only a regular file of at most kMaxFileBytes is read, and opening never
// waits (a FIFO or a device in its place is refused at once). A file that
// exists but cannot be read (permission, I/O error, not a regular file) is
// not corrupt: it is left exactly as it is, the store runs from the backup
// or the defaults, and flush() refuses to replace it until the next launch.
// A regular file above the cap is treated as corrupt without being read.
//
// A value stored under one type and read as another answers the default.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ke {

class UserDefault {
public:
    // Loads the file on first use.
    static UserDefault* getInstance();
    // Flushes unsaved changes, then drops the instance; the next getInstance()
    // reads the file again.
    static void destroyInstance();
    // The store file's full path. Default: the writable path + "UserDefault.kvs".
    // Meant for before first use; an existing instance is flushed and dropped so
    // that the next getInstance() opens the new file.
    static void setStoragePath(const std::string& fullPath);

    bool getBoolForKey(const char* key, bool defaultValue = false) const;
    int getIntegerForKey(const char* key, int defaultValue = 0) const;
    float getFloatForKey(const char* key, float defaultValue = 0) const;
    double getDoubleForKey(const char* key, double defaultValue = 0) const;
    std::string getStringForKey(const char* key, const std::string& defaultValue = "") const;

    // Change the value in memory (and its type); flush() makes it persist.
    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setFloatForKey(const char* key, float value);
    void setDoubleForKey(const char* key, double value);
    void setStringForKey(const char* key, const std::string& value);
    void deleteValueForKey(const char* key);
    bool hasKey(const char* key) const;

    // Writes the values atomically if anything changed since the last good
    // write. false (and one log line) when the file could not be written; the
    // values stay in memory and the next flush tries again. Inside a batch it
    // writes nothing and answers true: the batch's end makes the one write.
    bool flush();
    bool isDirty() const { return _dirty; }

    // Changes that belong together (a best list shifting down a rank) are made
    // inside one batch: setters and flush() then change memory only, and
    // leaving the outermost batch flushes once, so the file holds all of the
    // changes or none. Batches nest. endBatch() answers what the outermost
    // end's flush answered (true for an inner end).
    void beginBatch() { ++_batchDepth; }
    bool endBatch();
    bool isInBatch() const { return _batchDepth > 0; }
    // A batch of the current instance for the lifetime of a scope.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends the batch before the scope does; the answer of endBatch().
        bool end();

    private:
        UserDefault* _store;
    };
    std::string getFilePath() const { return _path; }

    // The file's bytes for a set of values, and the reverse; parse answers
    // false (with a reason, and no values) for anything but a complete,
    // intact file.
    enum class Type : uint8_t { Bool = 1, Int = 2, Float = 3, Double = 4, String = 5 };
    struct Entry {
        Type type = Type::Int;
        int64_t i = 0;  // Bool and Int
        double d = 0;   // Float and Double
        std::string s;
        bool operator==(const Entry& o) const;
    };
    using Map = std::map<std::string, Entry>;
    static std::vector<uint8_t> serialize(const Map& values);
    static bool parse(const std::vector<uint8_t>& bytes, Map& values, std::string& why);

    ~UserDefault();

    // A regular store file larger than this is not a store file: real ones
    // hold a few hundred bytes, and reading stops here whatever the file says.
    static constexpr size_t kMaxFileBytes = size_t(1) << 20;

    // Every call the store makes on the file system goes through this table,
    // so a test can watch the order of the calls and cut the power between
    // any two of them. The store's own file never goes through FileUtils:
    // it is the player's data, not a resource.
    struct FileCalls {
        int (*open)(const char* path, int flags, mode_t mode);
        int (*close)(int fd);
        ssize_t (*read)(int fd, void* buffer, size_t size);
        ssize_t (*write)(int fd, const void* data, size_t size);
        int (*fsync)(int fd);
        int (*fstat)(int fd, struct stat* st);
        int (*stat)(const char* path, struct stat* st);
        int (*lstat)(const char* path, struct stat* st);
        int (*rename)(const char* from, const char* to);
        int (*link)(const char* from, const char* to);
        int (*unlink)(const char* path);
        int (*mkdir)(const char* path, mode_t mode);
    };
    static const FileCalls& systemFileCalls();
    // nullptr puts the system's calls back. The table must outlive its use.
    static void setFileCalls(const FileCalls* calls);

    // What the store file looked like when this store last read or wrote it.
    struct FileIdentity {
        uint64_t dev = 0, ino = 0;
        int64_t size = -1, mtimeNs = 0;
        bool operator==(const FileIdentity& o) const {
            return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
        }
    };

private:
    explicit UserDefault(const std::string& path);
    void load();
    // Each answers whether the values came from its file; `problem` collects
    // what was wrong with the files on the way.
    bool loadStoreFile(std::string& problem);
    bool loadBackup(std::string& problem);
    const Entry* find(const char* key, Type type) const;
    void set(const char* key, Entry entry);
    bool writeFile(const std::vector<uint8_t>& bytes, std::string& why);
    // Before the written temp file takes the store file's name. False (the
    // temp file removed) when the file there must be left as it is.
    bool retireCurrentFile(const std::string& temp, std::string& why);
    void rotateBackup();

    std::string _path;
    Map _values;
    bool _dirty = false;
    bool _failureLogged = false;  // one line per run of failed flushes
    FileIdentity _knownGood;      // the file that may become the backup
    int _batchDepth = 0;
    // Set at load when the store file (or, when the store fell back to it,
    // the backup) exists but could not be read: it holds what it holds, maybe
    // the player's real scores, and this process must not replace it.
    std::string _mainKept, _backupKept;
    bool _backupProblemLogged = false;  // one line per instance
};

}  // namespace ke
