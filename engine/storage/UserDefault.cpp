#include "storage/UserDefault.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "assets/FileUtils.h"
#include "base/Log.h"
#include "base/ProcessReset.h"

namespace ke {

// File layout, all integers little-endian:
//   "KRGKVS01"                      8-byte magic and version
//   u32 entry count
//   u32 payload length              bytes of the entries that follow
//   entries, by key in byte order:  u8 type, u32 key length, key bytes, value
//       Bool: u8 0/1   Int: i32   Float: IEEE-754 binary32   Double: binary64
//       String: u32 length, bytes
//   u32 CRC-32 (IEEE 802.3) of every byte before it
// A file is accepted only when every length adds up exactly and the checksum
// matches, so a torn or altered file is never mistaken for a good one. A key
// holding a NUL byte is refused too: no caller could ever read it or drop it.

namespace {

constexpr const char* kTag = "UserDefault";
constexpr char kMagic[8] = {'K', 'R', 'G', 'K', 'V', 'S', '0', '1'};
constexpr size_t kHeaderBytes = 16;
constexpr size_t kTrailerBytes = 4;

std::string& storagePathSlot() {
    static std::string path;
    return path;
}

std::unique_ptr<UserDefault>& instanceSlot() {
    static std::unique_ptr<UserDefault> instance;
    return instance;
}

uint32_t crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}
void putU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int k = 0; k < 8; ++k) out.push_back(uint8_t(v >> (8 * k)));
}
uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t getU64(const uint8_t* p) {
    return uint64_t(getU32(p)) | uint64_t(getU32(p + 4)) << 32;
}

int sysOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

const UserDefault::FileCalls kSystemCalls = {
    sysOpen, ::close,  ::read, ::write,  ::fsync, ::fstat, ::stat,
    ::lstat, ::rename, ::link, ::unlink, ::mkdir, ::flock,
};

const UserDefault::FileCalls*& callsSlot() {
    static const UserDefault::FileCalls* calls = &kSystemCalls;
    return calls;
}

const UserDefault::FileCalls& sys() {
    return *callsSlot();
}

void closeKeepingErrno(int fd) {
    const int saved = errno;
    sys().close(fd);
    errno = saved;
}

enum class ReadResult { Missing, Read, Unreadable, TooLarge };

// Reads a store file whole, never waiting and never taking more than the cap.
// Anything that is not a regular file is unreadable: a FIFO would block, a
// device would never end, and neither is a file this store wrote.
ReadResult readStoreFile(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
    out.clear();
    const int fd = sys().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        // A folder that is not a folder holds no file either.
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
        why = std::strerror(errno);
        return ReadResult::Unreadable;
    }
    struct stat st;
    if (sys().fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        closeKeepingErrno(fd);
        return ReadResult::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        sys().close(fd);
        why = "not a regular file";
        return ReadResult::Unreadable;
    }
    if (st.st_size < 0 || uint64_t(st.st_size) > UserDefault::kMaxFileBytes) {
        sys().close(fd);
        why = "larger than " + std::to_string(UserDefault::kMaxFileBytes) + " bytes";
        return ReadResult::TooLarge;
    }
    // The size is a hint only (the file may change while it is read); one
    // byte past the cap is enough to know it is too large.
    out.resize(size_t(st.st_size) + 1);
    size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (out.size() > UserDefault::kMaxFileBytes) {
                sys().close(fd);
                out.clear();
                why = "larger than " + std::to_string(UserDefault::kMaxFileBytes) + " bytes";
                return ReadResult::TooLarge;
            }
            out.resize(std::min(out.size() * 2, UserDefault::kMaxFileBytes + 1));
        }
        const ssize_t n = sys().read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            closeKeepingErrno(fd);
            out.clear();
            return ReadResult::Unreadable;
        }
        if (n == 0) break;
        have += size_t(n);
    }
    sys().close(fd);
    out.resize(have);
    return ReadResult::Read;
}

// Gives a bad file a name of its own without ever replacing another file:
// link() refuses an existing name, so the first free <path>.corrupt-<n> wins.
std::string moveAside(const std::string& path) {
    for (int n = 1; n < 10000; ++n) {
        std::string target = path + ".corrupt-" + std::to_string(n);
        if (sys().link(path.c_str(), target.c_str()) == 0) {
            sys().unlink(path.c_str());
            return target;
        }
        if (errno == EEXIST) continue;
        // No hard links on this file system: check, then rename.
        struct stat st;
        if (sys().lstat(target.c_str(), &st) == 0) continue;
        if (sys().rename(path.c_str(), target.c_str()) == 0) return target;
        break;
    }
    return std::string();
}

bool writeAll(int fd, const uint8_t* data, size_t size);

// Keeps a copy of a file under the first free <path>.corrupt-<n>, the file
// itself staying where it is: a hard link, or a written copy without them.
std::string copyAside(const std::string& path) {
    for (int n = 1; n < 10000; ++n) {
        std::string target = path + ".corrupt-" + std::to_string(n);
        if (sys().link(path.c_str(), target.c_str()) == 0) return target;
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) break;
        std::vector<uint8_t> bytes;
        std::string why;
        if (readStoreFile(path, bytes, why) != ReadResult::Read) break;
        const int fd = sys().open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        const bool ok = writeAll(fd, bytes.data(), bytes.size()) && sys().fsync(fd) == 0;
        if (sys().close(fd) == 0 && ok) return target;
        sys().unlink(target.c_str());
        break;
    }
    return std::string();
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = sys().write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // Nothing written and no error: asking again would spin for ever.
            errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool fsyncDirectory(const std::string& folder) {
    int fd = sys().open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = sys().fsync(fd) == 0;
    closeKeepingErrno(fd);
    return ok;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return sys().stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and any missing parents; errno tells why it failed.
bool makeFolder(const std::string& folder) {
    if (folder.empty() || isDirectory(folder)) return true;
    std::string parent = folder;
    while (!parent.empty() && parent.back() == '/') parent.pop_back();
    const size_t slash = parent.find_last_of('/');
    parent = slash == std::string::npos ? std::string() : slash == 0 ? "/" : parent.substr(0, slash);
    if (!parent.empty() && !makeFolder(parent)) return false;
    if (sys().mkdir(folder.c_str(), 0700) == 0) {
        // The new folder's name is on the disk only once its parent is: without
        // this a power cut after a save reported durable can lose the folder
        // and the file in it.
        return fsyncDirectory(parent);
    }
    if (errno == EEXIST) {
        if (isDirectory(folder)) return true;
        errno = ENOTDIR;
    }
    return false;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool identityOf(const std::string& path, UserDefault::FileIdentity& id) {
    struct stat st;
    if (sys().stat(path.c_str(), &st) != 0) return false;
    id.dev = uint64_t(st.st_dev);
    id.ino = uint64_t(st.st_ino);
    id.size = int64_t(st.st_size);
    id.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

}  // namespace

bool UserDefault::Entry::operator==(const Entry& o) const {
    return type == o.type && i == o.i && s == o.s &&
           (d == o.d || (d != d && o.d != o.d));  // NaN equals NaN here
}

// ---- instance ---------------------------------------------------------------

struct UserDefault::Life {
    bool alive = true;
    bool lastFlush = true;  // the answer of the flush made when the instance was dropped
};

// What the game thread hands to the writer, and what the writer answers.
struct UserDefault::Writer {
    std::mutex mutex;
    std::condition_variable wake;  // to the writer: a change, or stop
    std::condition_variable done;  // to the waiters: a write finished
    std::vector<uint8_t> bytes;    // the newest values not taken yet
    std::string keepAside;         // why the current file is kept before it is replaced
    uint64_t handed = 0, taken = 0, finished = 0;
    bool failed = false;  // the last finished write
    bool stop = false;
    std::vector<std::pair<LogPriority, std::string>> notes;  // said on the game thread
    std::thread thread;
};

// One thread inside the store at a time. Nested calls of that thread pass.
class UserDefault::CallGuard {
public:
    CallGuard(const UserDefault& store, const char* call) : _store(store) {
        const std::thread::id me = std::this_thread::get_id();
        std::thread::id none;
        if (_store._caller.compare_exchange_strong(none, me)) {
            _owner = true;
        } else if (none != me) {
            _ok = false;
            _store.reportWrongThread(call);
        }
    }
    ~CallGuard() {
        if (_owner) _store._caller.store(std::thread::id());
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
    explicit operator bool() const { return _ok; }

private:
    const UserDefault& _store;
    bool _owner = false, _ok = true;
};

void UserDefault::reportWrongThread(const char* call) const {
    if (!_wrongThreadSaid.exchange(true))
        logTagged(LogPriority::Error, kTag, "%s called while another thread is inside the store; refused",
                  call);
}

UserDefault* UserDefault::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) {
        std::string path = storagePathSlot();
        if (path.empty()) path = FileUtils::getInstance()->getWritablePath() + "UserDefault.kvs";
        slot.reset(new UserDefault(path));
        slot->load();
        UserDefault* store = slot.get();
        store->_writer.reset(new Writer());
#ifndef KE_NO_THREADS
        store->_writer->thread = std::thread([store] { store->writerLoop(); });
#endif
    }
    return slot.get();
}

void UserDefault::destroyInstance() {
    instanceSlot().reset();
}

void UserDefault::setStoragePath(const std::string& fullPath) {
    auto& slot = instanceSlot();
    if (slot && slot->_path != fullPath) slot.reset();
    storagePathSlot() = fullPath;
}

namespace {
// Unsaved changes are written to the file in use before it is forgotten.
const ProcessResetHook kReset(ResetStage::Stores, [] {
    instanceSlot().reset();
    storagePathSlot().clear();
});
}  // namespace

UserDefault::UserDefault(const std::string& path) : _path(path), _life(std::make_shared<Life>()) {}

UserDefault::~UserDefault() {
    // A batch left open by a caller still ends in one write.
    _batchDepth = 0;
    bool ok = true;
    if (_writer) {
        ok = flushNow();
        {
            std::lock_guard<std::mutex> lock(_writer->mutex);
            _writer->stop = true;
        }
        _writer->wake.notify_one();
        _writer->thread.join();
        sayWriterNotes();
    }
    if (_lockFd >= 0) sys().close(_lockFd);  // the folder is free for the next process
    _life->alive = false;
    _life->lastFlush = ok;
}

// ---- values -----------------------------------------------------------------

namespace {

const char* typeName(UserDefault::Type type) {
    switch (type) {
        case UserDefault::Type::Bool:
            return "bool";
        case UserDefault::Type::Int:
            return "int";
        case UserDefault::Type::Float:
            return "float";
        case UserDefault::Type::Double:
            return "double";
        case UserDefault::Type::String:
            return "string";
    }
    return "?";
}

// A key as a log line may show it: the file's bytes are anyone's.
std::string printable(const std::string& key) {
    std::string out;
    for (size_t i = 0; i < key.size() && i < 64; ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        out += c >= 0x20 && c < 0x7f ? char(c) : '?';
    }
    if (key.size() > 64) out += "...";
    return out;
}

}  // namespace

const UserDefault::Entry* UserDefault::find(const char* key, Type type) const {
    if (!key) return nullptr;
    auto it = _values.find(key);
    if (it == _values.end()) return nullptr;
    if (it->second.type == type) return &it->second;
    if (_wrongType.empty() && _fromFile.count(it->first))
        _wrongType = "\"" + printable(it->first) + "\" holds a " + typeName(it->second.type) + " where a " +
                     typeName(type) + " was read";
    return nullptr;
}

void UserDefault::set(const char* key, Entry entry) {
    if (!key) {
        logTagged(LogPriority::Warn, kTag, "value set with a null key ignored");
        return;
    }
    auto it = _values.find(key);
    if (it != _values.end()) {
        if (it->second == entry) return;
        if (_wrongType.empty() && it->second.type != entry.type && _fromFile.count(it->first))
            _wrongType = "\"" + printable(it->first) + "\" holds a " + typeName(it->second.type) +
                         " replaced by a " + typeName(entry.type);
        _fromFile.erase(it->first);
        it->second = std::move(entry);
    } else {
        _values.emplace(key, std::move(entry));
    }
    _dirty = true;
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) const {
    CallGuard guard(*this, "getBoolForKey");
    if (!guard) return defaultValue;
    const Entry* e = find(key, Type::Bool);
    return e ? e->i != 0 : defaultValue;
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue) const {
    CallGuard guard(*this, "getIntegerForKey");
    if (!guard) return defaultValue;
    const Entry* e = find(key, Type::Int);
    return e ? int(e->i) : defaultValue;
}

float UserDefault::getFloatForKey(const char* key, float defaultValue) const {
    CallGuard guard(*this, "getFloatForKey");
    if (!guard) return defaultValue;
    const Entry* e = find(key, Type::Float);
    return e ? float(e->d) : defaultValue;
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue) const {
    CallGuard guard(*this, "getDoubleForKey");
    if (!guard) return defaultValue;
    const Entry* e = find(key, Type::Double);
    return e ? e->d : defaultValue;
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) const {
    CallGuard guard(*this, "getStringForKey");
    if (!guard) return defaultValue;
    const Entry* e = find(key, Type::String);
    return e ? e->s : defaultValue;
}

void UserDefault::setBoolForKey(const char* key, bool value) {
    CallGuard guard(*this, "setBoolForKey");
    if (!guard) return;
    Entry e;
    e.type = Type::Bool;
    e.i = value ? 1 : 0;
    set(key, std::move(e));
}

void UserDefault::setIntegerForKey(const char* key, int value) {
    CallGuard guard(*this, "setIntegerForKey");
    if (!guard) return;
    Entry e;
    e.type = Type::Int;
    e.i = value;
    set(key, std::move(e));
}

void UserDefault::setFloatForKey(const char* key, float value) {
    CallGuard guard(*this, "setFloatForKey");
    if (!guard) return;
    Entry e;
    e.type = Type::Float;
    e.d = value;
    set(key, std::move(e));
}

void UserDefault::setDoubleForKey(const char* key, double value) {
    CallGuard guard(*this, "setDoubleForKey");
    if (!guard) return;
    Entry e;
    e.type = Type::Double;
    e.d = value;
    set(key, std::move(e));
}

void UserDefault::setStringForKey(const char* key, const std::string& value) {
    CallGuard guard(*this, "setStringForKey");
    if (!guard) return;
    Entry e;
    e.type = Type::String;
    e.s = value;
    set(key, std::move(e));
}

void UserDefault::deleteValueForKey(const char* key) {
    CallGuard guard(*this, "deleteValueForKey");
    if (!guard) return;
    if (!key) return;
    _fromFile.erase(key);
    if (_values.erase(key)) _dirty = true;
}

bool UserDefault::hasKey(const char* key) const {
    CallGuard guard(*this, "hasKey");
    if (!guard) return false;
    return key && _values.count(key) != 0;
}

// ---- file format ------------------------------------------------------------

std::vector<uint8_t> UserDefault::serialize(const Map& values) {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    putU32(out, uint32_t(values.size()));
    putU32(out, 0);  // payload length, patched below
    for (const auto& kv : values) {
        const Entry& e = kv.second;
        out.push_back(uint8_t(e.type));
        putU32(out, uint32_t(kv.first.size()));
        out.insert(out.end(), kv.first.begin(), kv.first.end());
        switch (e.type) {
            case Type::Bool:
                out.push_back(e.i ? 1 : 0);
                break;
            case Type::Int:
                putU32(out, uint32_t(int32_t(e.i)));
                break;
            case Type::Float: {
                float f = float(e.d);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                putU32(out, bits);
                break;
            }
            case Type::Double: {
                uint64_t bits;
                std::memcpy(&bits, &e.d, 8);
                putU64(out, bits);
                break;
            }
            case Type::String:
                putU32(out, uint32_t(e.s.size()));
                out.insert(out.end(), e.s.begin(), e.s.end());
                break;
        }
    }
    uint32_t payload = uint32_t(out.size() - kHeaderBytes);
    for (int k = 0; k < 4; ++k) out[12 + k] = uint8_t(payload >> (8 * k));
    putU32(out, crc32(out.data(), out.size()));
    return out;
}

namespace {

// The entries of a file whose envelope checked out, read front to back.
struct EntryCursor {
    const std::vector<uint8_t>& bytes;
    size_t pos;
    size_t end;  // where the entries stop and the checksum begins
    bool need(size_t n) const { return end - pos >= n; }
};

// Magic, lengths and checksum: everything about the file but its entries.
bool checkEnvelope(const std::vector<uint8_t>& bytes, uint32_t& count, size_t& end, std::string& why) {
    if (bytes.size() < kHeaderBytes + kTrailerBytes) return why = "too short", false;
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return why = "not a store file", false;
    count = getU32(&bytes[8]);
    const uint32_t payload = getU32(&bytes[12]);
    if (size_t(payload) != bytes.size() - kHeaderBytes - kTrailerBytes)
        return why = "truncated or padded", false;
    end = kHeaderBytes + payload;
    if (crc32(bytes.data(), end) != getU32(&bytes[end])) return why = "checksum mismatch", false;
    return true;
}

bool readValue(EntryCursor& in, UserDefault::Entry& e, std::string& why) {
    using Type = UserDefault::Type;
    const std::vector<uint8_t>& bytes = in.bytes;
    switch (e.type) {
        case Type::Bool:
            if (!in.need(1) || bytes[in.pos] > 1) return why = "bad bool", false;
            e.i = bytes[in.pos];
            in.pos += 1;
            break;
        case Type::Int:
            if (!in.need(4)) return why = "int past the end", false;
            e.i = int32_t(getU32(&bytes[in.pos]));
            in.pos += 4;
            break;
        case Type::Float: {
            if (!in.need(4)) return why = "float past the end", false;
            uint32_t bits = getU32(&bytes[in.pos]);
            float f;
            std::memcpy(&f, &bits, 4);
            e.d = f;
            in.pos += 4;
            break;
        }
        case Type::Double: {
            if (!in.need(8)) return why = "double past the end", false;
            uint64_t bits = getU64(&bytes[in.pos]);
            std::memcpy(&e.d, &bits, 8);
            in.pos += 8;
            break;
        }
        case Type::String: {
            if (!in.need(4)) return why = "string past the end", false;
            uint32_t length = getU32(&bytes[in.pos]);
            in.pos += 4;
            if (!in.need(length)) return why = "string past the end", false;
            e.s.assign(reinterpret_cast<const char*>(&bytes[in.pos]), length);
            in.pos += length;
            break;
        }
    }
    return true;
}

bool readEntry(EntryCursor& in, std::string& key, UserDefault::Entry& e, std::string& why) {
    using Type = UserDefault::Type;
    if (!in.need(5)) return why = "entry past the end", false;
    uint8_t type = in.bytes[in.pos];
    if (type < uint8_t(Type::Bool) || type > uint8_t(Type::String)) return why = "unknown value type", false;
    e.type = Type(type);
    uint32_t keyLength = getU32(&in.bytes[in.pos + 1]);
    in.pos += 5;
    if (!in.need(keyLength)) return why = "key past the end", false;
    key.assign(reinterpret_cast<const char*>(&in.bytes[in.pos]), keyLength);
    if (key.find('\0') != std::string::npos) return why = "key holds a NUL byte", false;
    in.pos += keyLength;
    return readValue(in, e, why);
}

bool readEntries(EntryCursor& in, uint32_t count, UserDefault::Map& values, std::string& why) {
    for (uint32_t k = 0; k < count; ++k) {
        std::string key;
        UserDefault::Entry e;
        if (!readEntry(in, key, e, why)) return false;
        if (!values.emplace(std::move(key), std::move(e)).second) return why = "duplicate key", false;
    }
    if (in.pos != in.end) return why = "bytes after the last entry", false;
    return true;
}

}  // namespace

bool UserDefault::parse(const std::vector<uint8_t>& bytes, Map& values, std::string& why) {
    values.clear();
    uint32_t count = 0;
    size_t end = 0;
    if (!checkEnvelope(bytes, count, end, why)) return false;
    EntryCursor in{bytes, kHeaderBytes, end};
    if (readEntries(in, count, values, why)) return true;
    // A refused file gives nothing: its first entries are no more trusted
    // than the rest (load() would start from them while saying "defaults").
    values.clear();
    return false;
}

// ---- batches and file calls ---------------------------------------------------

void UserDefault::beginBatch() {
    CallGuard guard(*this, "beginBatch");
    if (guard) ++_batchDepth;
}

bool UserDefault::endBatch() {
    CallGuard guard(*this, "endBatch");
    if (!guard) return false;
    if (_batchDepth > 0 && --_batchDepth > 0) return true;
    return apply();
}

UserDefault::Batch::Batch() {
    UserDefault* store = UserDefault::getInstance();
    _life = store->_life;
    store->beginBatch();
}

UserDefault::Batch::~Batch() {
    end();
}

bool UserDefault::Batch::end() {
    std::shared_ptr<Life> life = std::move(_life);
    if (!life) return true;  // ended before
    // An instance dropped inside the batch flushed itself on the way out.
    if (!life->alive) return life->lastFlush;
    return instanceSlot()->endBatch();
}

const UserDefault::FileCalls& UserDefault::systemFileCalls() {
    return kSystemCalls;
}

void UserDefault::setFileCalls(const FileCalls* calls) {
    callsSlot() = calls ? calls : &kSystemCalls;
}

// ---- load and flush ---------------------------------------------------------

namespace {

// Adds one clause to the line load() writes about what it found.
void addProblem(std::string& problem, const std::string& clause) {
    if (!problem.empty()) problem += "; ";
    problem += clause;
}

void setAside(const std::string& path, const std::string& reason, std::string& problem) {
    const std::string aside = moveAside(path);
    addProblem(problem, path + " damaged (" + reason + "), " +
                            (aside.empty() ? std::string("could not be moved aside") : "kept as " + aside));
}

}  // namespace

void UserDefault::load() {
    _values.clear();
    _dirty = false;
    _knownGood = FileIdentity();
    _mainKept.clear();
    _backupKept.clear();
    _fromFile.clear();
    // Without the folder there is nothing to lock yet: the first write makes
    // the folder and takes the lock then.
    if (isDirectory(folderOf(_path).empty() ? "." : folderOf(_path)) && !takeLock()) {
        _lockRefused = true;
        logTagged(LogPriority::Warn, kTag,
                  "%s is in use by another process of the game; this one runs without saving", _path.c_str());
    }
    if (!_lockRefused) {
        // Leftovers of a flush that was cut short; the store file and its
        // backup are complete without them. (Another process's would be its
        // save in progress.)
        sys().unlink((_path + ".tmp").c_str());
        sys().unlink((_path + ".bak.tmp").c_str());
    }

    std::string problem;
    if (!loadStoreFile(problem) && !loadBackup(problem) && !problem.empty())
        logTagged(LogPriority::Warn, kTag, "%s; starting from defaults", problem.c_str());
    for (const auto& kv : _values) _fromFile.insert(kv.first);
}

bool UserDefault::takeLock() {
    const std::string lockPath = _path + ".lock";
    const int fd = sys().open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No lock file can be made here: the writes will say what is wrong.
        _lockTaken = errno != ENOENT && errno != ENOTDIR;
        return true;
    }
    if (sys().flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        sys().close(fd);
        if (error == EWOULDBLOCK) return false;
        // A file system without locks: saving without one beats not saving.
        _lockTaken = true;
        return true;
    }
    _lockFd = fd;
    _lockTaken = true;
    return true;
}

bool UserDefault::loadStoreFile(std::string& problem) {
    std::vector<uint8_t> bytes;
    std::string why;
    switch (readStoreFile(_path, bytes, why)) {
        case ReadResult::Read:
            if (parse(bytes, _values, why)) {
                identityOf(_path, _knownGood);
                return true;
            }
            setAside(_path, why, problem);
            break;
        case ReadResult::TooLarge:
            setAside(_path, why, problem);
            break;
        case ReadResult::Unreadable:
            _mainKept = why;
            problem =
                _path + " cannot be read (" + why + "), left as it is and not written until the next launch";
            break;
        case ReadResult::Missing:
            break;
    }
    return false;
}

bool UserDefault::loadBackup(std::string& problem) {
    const std::string backup = _path + ".bak";
    std::vector<uint8_t> bytes;
    std::string why;
    switch (readStoreFile(backup, bytes, why)) {
        case ReadResult::Read:
            if (parse(bytes, _values, why)) {
                logTagged(LogPriority::Warn, kTag, "%s; restored %zu values from %s",
                          problem.empty() ? (_path + " missing").c_str() : problem.c_str(), _values.size(),
                          backup.c_str());
                return true;
            }
            setAside(backup, why, problem);
            break;
        case ReadResult::TooLarge:
            setAside(backup, why, problem);
            break;
        case ReadResult::Unreadable:
            // It may hold the player's last good values: a new backup must
            // not take its place in this run.
            _backupKept = why;
            addProblem(problem, backup + " cannot be read (" + why + "), left as it is");
            break;
        case ReadResult::Missing:
            break;
    }
    return false;
}

namespace {
bool writeTempFile(const std::string& temp, const std::vector<uint8_t>& bytes, std::string& why);
}  // namespace

// The file being replaced becomes "<file>.bak". Failing that is not a failed
// save (the swap that follows is atomic on its own) but it is said once.
void UserDefault::rotateBackup() {
    const std::string backup = _path + ".bak";
    auto problem = [&](const std::string& what) {
        if (!_backupProblemLogged)
            note(int(LogPriority::Warn), backup + ": " + what + "; saving without a backup");
        _backupProblemLogged = true;
    };
    if (!_backupKept.empty()) return;  // said at load
    struct stat st;
    if (sys().lstat(backup.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return problem("not a regular file");

    const std::string backupTemp = _path + ".bak.tmp";
    sys().unlink(backupTemp.c_str());
    if (sys().link(_path.c_str(), backupTemp.c_str()) != 0) {
        // A file system without hard links (EMLINK from a browser's, EPERM,
        // EOPNOTSUPP, EXDEV, ENOSYS elsewhere) gets a copy instead: written
        // and synced under the temporary name, so the backup is always whole.
        const int error = errno;
        if (error != EPERM && error != EOPNOTSUPP && error != EXDEV && error != EMLINK && error != ENOSYS)
            return problem(std::strerror(error));
        std::vector<uint8_t> bytes;
        std::string why;
        const ReadResult read = readStoreFile(_path, bytes, why);
        if (read != ReadResult::Read)
            return problem("cannot copy " + _path + (why.empty() ? "" : ": " + why));
        if (!writeTempFile(backupTemp, bytes, why)) return problem(why);
    }
    if (sys().rename(backupTemp.c_str(), backup.c_str()) != 0) {
        problem(std::strerror(errno));
        sys().unlink(backupTemp.c_str());
    }
}

namespace {

// A fresh name every time: whatever sits under it (a symlink, a FIFO) is
// never written through.
bool writeTempFile(const std::string& temp, const std::vector<uint8_t>& bytes, std::string& why) {
    sys().unlink(temp.c_str());
    int fd = sys().open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return why = "cannot create " + temp + ": " + std::strerror(errno), false;
    // The data must be on the disk before the new name points at it: a power
    // cut after the rename would otherwise leave an empty or torn file.
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && sys().fsync(fd) == 0;
    int error = errno;
    if (sys().close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        sys().unlink(temp.c_str());
        return why = "cannot write " + temp + ": " + std::strerror(error), false;
    }
    return true;
}

}  // namespace

bool UserDefault::writeFile(const std::vector<uint8_t>& bytes, const std::string& keepAside,
                            std::string& why) {
    if (!_mainKept.empty()) {
        return why = _path + " could not be read at launch (" + _mainKept + ") and is left as it is", false;
    }
    if (_lockRefused) return why = _path + " is in use by another process", false;
    const std::string folder = folderOf(_path);
    if (!makeFolder(folder)) return why = "cannot create " + folder + ": " + std::strerror(errno), false;
    if (!_lockTaken && !takeLock()) {
        _lockRefused = true;
        note(int(LogPriority::Warn),
             _path + " is in use by another process of the game; this one runs without saving");
        return why = _path + " is in use by another process", false;
    }
    if (!keepAside.empty()) keepFileAside(keepAside);

    const std::string temp = _path + ".tmp";
    if (!writeTempFile(temp, bytes, why)) return false;
    if (!retireCurrentFile(temp, why)) return false;

    if (sys().rename(temp.c_str(), _path.c_str()) != 0) {
        const int error = errno;
        sys().unlink(temp.c_str());
        return why = "cannot replace " + _path + ": " + std::strerror(error), false;
    }
    // The rename itself is on the disk only once the folder is.
    if (!fsyncDirectory(folder)) return why = "cannot sync " + folder + ": " + std::strerror(errno), false;
    identityOf(_path, _knownGood);
    return true;
}

// The current file becomes the backup, but only if it is the good file this
// process read or wrote: anything else is checked first, and kept aside
// rather than replaced when it does not parse.
bool UserDefault::retireCurrentFile(const std::string& temp, std::string& why) {
    FileIdentity current;
    if (!identityOf(_path, current)) return true;
    bool good = current == _knownGood;
    if (!good) {
        std::vector<uint8_t> old;
        Map oldValues;
        std::string oldWhy;
        switch (readStoreFile(_path, old, oldWhy)) {
            case ReadResult::Read:
                good = parse(old, oldValues, oldWhy);
                break;
            case ReadResult::TooLarge:
                break;
            case ReadResult::Missing:
                break;
            case ReadResult::Unreadable:
                sys().unlink(temp.c_str());
                return why = _path + " changed under the store and cannot be read (" + oldWhy +
                             "), left as it is",
                       false;
        }
        if (!good) {
            std::string aside = moveAside(_path);
            note(int(LogPriority::Warn),
                 _path + " changed under the store (" + oldWhy + "), kept as " + aside);
        }
    }
    if (good) rotateBackup();
    return true;
}

// The file holds a value under another type than the game's: the game is
// about to write over it, so the file is kept first, as a damaged one is.
void UserDefault::keepFileAside(const std::string& reason) {
    struct stat st;
    const std::string& file = sys().stat(_path.c_str(), &st) == 0 ? _path : _path + ".bak";
    if (sys().stat(file.c_str(), &st) != 0) return;
    const std::string aside = copyAside(file);
    note(int(LogPriority::Warn), file + " is not the game's (" + reason + "), " +
                                     (aside.empty() ? std::string("could not be kept") : "kept as " + aside));
}

void UserDefault::note(int priority, const std::string& text) {
    std::lock_guard<std::mutex> lock(_writer->mutex);
    _writer->notes.emplace_back(LogPriority(priority), text);
}

void UserDefault::sayWriterNotes() {
    std::vector<std::pair<LogPriority, std::string>> notes;
    {
        std::lock_guard<std::mutex> lock(_writer->mutex);
        if (_writer->notes.empty()) return;
        notes.swap(_writer->notes);
    }
    for (const auto& n : notes) logTagged(n.first, kTag, "%s", n.second.c_str());
}

void UserDefault::writerLoop() {
    Writer& w = *_writer;
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&w] { return w.stop || w.taken != w.handed; });
        if (w.taken == w.handed) return;  // stopped with nothing left to write
        writeHandedLocked(lock);
    }
}

void UserDefault::writeHandedLocked(std::unique_lock<std::mutex>& lock) {
    Writer& w = *_writer;
    // The newest values stand for every change handed over since the last
    // write: those that queued up meanwhile are written once, together.
    std::vector<uint8_t> bytes;
    bytes.swap(w.bytes);
    std::string keepAside;
    keepAside.swap(w.keepAside);
    const uint64_t job = w.handed;
    w.taken = job;
    lock.unlock();
    std::string why;
    const bool ok = writeFile(bytes, keepAside, why);
    lock.lock();
    if (!ok && !_failureLogged && !_lockRefused) w.notes.emplace_back(LogPriority::Error, "flush failed: " + why);
    _failureLogged = !ok;
    w.failed = !ok;
    w.finished = job;
    w.done.notify_all();
}

void UserDefault::handOver() {
    std::vector<uint8_t> bytes = serialize(_values);
    std::string keepAside;
    if (!_wrongType.empty() && !_wrongTypeHandedOver) {
        keepAside = _wrongType;
        _wrongTypeHandedOver = true;
    }
    {
        std::lock_guard<std::mutex> lock(_writer->mutex);
        _writer->bytes.swap(bytes);
        if (!keepAside.empty()) _writer->keepAside = keepAside;
        ++_writer->handed;
    }
#ifdef KE_NO_THREADS
    // No thread to hand it to (the browser): the file calls happen here, in the same order.
    {
        std::unique_lock<std::mutex> lock(_writer->mutex);
        writeHandedLocked(lock);
    }
#else
    _writer->wake.notify_one();
#endif
    _dirty = false;
}

bool UserDefault::waitForWriter() {
    bool ok;
    {
        std::unique_lock<std::mutex> lock(_writer->mutex);
        _writer->done.wait(lock, [this] { return _writer->finished == _writer->handed; });
        ok = !_writer->failed;
    }
    sayWriterNotes();
    return ok;
}

bool UserDefault::apply() {
    CallGuard guard(*this, "apply");
    if (!guard) return false;
    if (_batchDepth > 0) return true;
    bool failed;
    {
        std::lock_guard<std::mutex> lock(_writer->mutex);
        failed = _writer->failed;
    }
    sayWriterNotes();
    if (!_dirty && !failed) return true;
    handOver();
    return !failed && !_lockRefused && _mainKept.empty();
}

bool UserDefault::flushNow() {
    bool failed;
    {
        std::lock_guard<std::mutex> lock(_writer->mutex);
        failed = _writer->failed;
    }
    if (_dirty || failed) handOver();
    return waitForWriter();
}

bool UserDefault::flush() {
    CallGuard guard(*this, "flush");
    if (!guard) return false;
    if (_batchDepth > 0) return true;
    return flushNow();
}

bool UserDefault::isDirty() const {
    CallGuard guard(*this, "isDirty");
    if (!guard) return false;
    std::lock_guard<std::mutex> lock(_writer->mutex);
    return _dirty || _writer->failed;
}

}  // namespace ke
