#pragma once
// The persistent key-value store: typed values (bool, int, float, double,
// string) by key, kept in memory and written to one file by a writer thread.
//
// Writing: apply() hands the new bytes of the values to the store's writer
// thread and returns at once; reads see the new values at once. The writer
// makes the file calls in order, one write per change handed over (changes
// that queue up while it writes are coalesced into the next write). flush()
// hands over what is left and waits until every change handed over is on
// the disk; so do destroyInstance() and the process's exit (the instance is
// a static), and the game calls flush() on going to the background.
//
// Durability: each write makes a temporary file in the same folder, fsyncs
// it, renames it over the store file and fsyncs the folder (a folder made for
// it is fsynced into its parent too), so a crash or a power cut at any moment
// leaves either the previous or the new complete set of values. The previous
// good file is kept as "<file>.bak". On load, a file that does not parse (bad
// header, length, checksum or entries) is renamed to "<file>.corrupt-<n>"
// (never overwritten or deleted) and the backup is tried; only when neither
// parses does the store start empty, with one log line.
//
// Only a regular file of at most kMaxFileBytes is read, and opening never
// waits (a FIFO or a device in its place is refused at once). A file that
// exists but cannot be read (permission, I/O error, not a regular file) is
// not corrupt: it is left exactly as it is, the store runs from the backup
// or the defaults, and flush() refuses to replace it until the next launch.
// A regular file above the cap is treated as corrupt without being read.
//
// One process writes a save folder: the store holds an exclusive lock on
// "<file>.lock" while it lives. A second process finds it taken, says so in
// one line and runs without saving (flush() answers false).
//
// A value stored under one type and read as another answers the default. A
// value of the file read under another type means the file is not what the
// game wrote: before the first write that could replace it, the file is kept
// as "<file>.corrupt-<n>" with one log line.
//
// Threads: one thread at a time (the game thread) calls the store; a call
// made while another thread is inside the store is refused with one error
// line (a getter answers its default). The writer thread is the store's own.
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ke {

class UserDefault {
public:
    // Loads the file on first use; the writer thread starts with it.
    static UserDefault* getInstance();
    // Flushes unsaved changes (waiting for the disk), stops the writer, then
    // drops the instance; the next getInstance() reads the file again.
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

    // Change the value in memory (and its type); apply() or flush() makes it persist.
    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setFloatForKey(const char* key, float value);
    void setDoubleForKey(const char* key, double value);
    void setStringForKey(const char* key, const std::string& value);
    void deleteValueForKey(const char* key);
    bool hasKey(const char* key) const;

    // Hands the values over to the writer if anything changed since the last
    // hand-over (or the last write failed) and returns at once: the frame
    // never waits for the disk. false when the store already knows its
    // writes fail (the last write failed, the file is kept, the folder is
    // another process's); true means handed over, not written. Inside a
    // batch it hands nothing over and answers true: the batch's end does.
    bool apply();
    // apply(), then waits until every change handed over is on the disk.
    // false (and one log line per run of failures) when a write failed; the
    // values stay in memory and the next apply() or flush() tries again.
    // Inside a batch it writes nothing and answers true.
    bool flush();
    // Changes not handed over yet, or whose write failed.
    bool isDirty() const;

    // Changes that belong together (a best list shifting down a rank) are made
    // inside one batch: setters, apply() and flush() then change memory only,
    // and leaving the outermost batch hands them over as one write, so the
    // file holds all of the changes or none. Batches nest. endBatch() answers
    // what the outermost end's apply() answered (true for an inner end).
    void beginBatch();
    bool endBatch();
    bool isInBatch() const { return _batchDepth > 0; }

private:
    // Whether the instance is alive, and the answer of its last flush.
    struct Life;

public:
    // A batch of the current instance for the lifetime of a scope.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends the batch before the scope does: the answer of endBatch(), or,
        // when the instance was dropped inside the batch, of the flush that
        // dropping it made.
        bool end();

    private:
        std::shared_ptr<Life> _life;  // the instance's, shared: never dangles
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
        int (*flock)(int fd, int operation);
    };
    static const FileCalls& systemFileCalls();
    // nullptr puts the system's calls back. The table must outlive its use;
    // the writer thread makes most of the calls, so a table is changed only
    // before the store is opened or while its writer is idle (after flush()).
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
    struct Writer;
    class CallGuard;
    explicit UserDefault(const std::string& path);
    void load();
    // Each answers whether the values came from its file; `problem` collects
    // what was wrong with the files on the way.
    bool loadStoreFile(std::string& problem);
    bool loadBackup(std::string& problem);
    const Entry* find(const char* key, Type type) const;
    void set(const char* key, Entry entry);
    void handOver();
    // Hands over what is left and waits: flush() without its checks.
    bool flushNow();
    // Waits for the writer to finish what it was handed; its answer.
    bool waitForWriter();
    // The writer's lines, said on the calling (game) thread.
    void sayWriterNotes();
    void reportWrongThread(const char* call) const;
    // The writer thread's side.
    void writerLoop();
    // One write of what was handed over last; `lock` holds the writer's mutex, and is let go
    // for the file calls.
    void writeHandedLocked(std::unique_lock<std::mutex>& lock);
    // `keepAside`: why the current file is to be kept before it is replaced.
    bool writeFile(const std::vector<uint8_t>& bytes, const std::string& keepAside, std::string& why);
    // Before the written temp file takes the store file's name. False (the
    // temp file removed) when the file there must be left as it is.
    bool retireCurrentFile(const std::string& temp, std::string& why);
    void rotateBackup();
    void keepFileAside(const std::string& reason);
    // Takes "<file>.lock"; false only when another process holds it.
    bool takeLock();
    void note(int priority, const std::string& text);

    std::string _path;
    Map _values;
    bool _dirty = false;
    int _batchDepth = 0;
    std::shared_ptr<Life> _life;
    // One thread inside the store at a time; the one that is, or none.
    mutable std::atomic<std::thread::id> _caller{};
    mutable std::atomic<bool> _wrongThreadSaid{false};
    // Keys whose values are the file's, unchanged since the load: reading
    // one under another type says the file is not the game's.
    std::set<std::string> _fromFile;
    mutable std::string _wrongType;  // what was read wrongly, first time only
    bool _wrongTypeHandedOver = false;

    // Set at load, read-only afterwards (the writer reads them).
    // The store file (or, when the store fell back to it, the backup) exists
    // but could not be read: it holds what it holds, maybe the player's real
    // scores, and this process must not replace it.
    std::string _mainKept, _backupKept;
    // Owned by the writer thread once it runs.
    bool _failureLogged = false;        // one line per run of failed writes
    FileIdentity _knownGood;            // the file that may become the backup
    bool _backupProblemLogged = false;  // one line per instance
    int _lockFd = -1;
    bool _lockTaken = false;
    std::atomic<bool> _lockRefused{false};  // also read by the game thread

    std::unique_ptr<Writer> _writer;
};

}  // namespace ke
