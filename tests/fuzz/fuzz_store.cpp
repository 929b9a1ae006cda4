// The save file as the store reads it at launch, and as the game then reads
// and counts it. An input that starts with the store's magic is the file
// itself; any other input is the entries: its first byte the entry count,
// the rest the entries' bytes, wrapped in a valid envelope (magic, lengths,
// checksum), so that the checks behind the checksum and the game's use of
// the values are reached, not only the checksum.
//
// Every input is written as the store file of a fresh folder and opened the
// way the game opens it: a good file must give back its values unchanged
// through a save and a reopen, and is kept aside (a copy, byte for byte)
// only when a value the game reads holds another type; a bad one must be
// kept aside byte for byte and leave the store empty (there is no backup
// here). The game's play count, counted once, stays within 1..INT_MAX.
// Nothing may crash, hang or allocate beyond the file's cap.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Services/PrivateUserDefault.h"
#include "base/Log.h"
#include "storage/UserDefault.h"

namespace {

using ke::UserDefault;

std::string folder() {
    static std::string path = [] {
        char pattern[] = "/tmp/fuzz_store.XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made) + "/";
    }();
    return path;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    const uint8_t* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) std::abort();
        data += n;
        size -= size_t(n);
    }
    ::close(fd);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> out;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    uint8_t buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    ::close(fd);
    return out;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void clear(const std::string& dir) {
    for (const char* name : {"UserDefault.kvs", "UserDefault.kvs.bak", "UserDefault.kvs.tmp",
                             "UserDefault.kvs.bak.tmp", "UserDefault.kvs.corrupt-1", "UserDefault.kvs.lock"})
        ::unlink((dir + name).c_str());
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

uint32_t crc32(const std::vector<uint8_t>& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// The store file an input stands for.
std::vector<uint8_t> fileFor(const uint8_t* data, size_t size) {
    static const char kMagic[8] = {'K', 'R', 'G', 'K', 'V', 'S', '0', '1'};
    if (size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0)
        return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> file(kMagic, kMagic + sizeof kMagic);
    putU32(file, size > 0 ? data[0] : 0);
    const size_t payload = size > 0 ? size - 1 : 0;
    putU32(file, uint32_t(payload));
    if (payload > 0) file.insert(file.end(), data + 1, data + size);
    putU32(file, crc32(file));
    return file;
}

// The values the game reads, with the type it reads them as.
std::vector<std::pair<std::string, UserDefault::Type>> gameKeys() {
    using T = UserDefault::Type;
    std::vector<std::pair<std::string, T>> keys;
    for (const char* name : {"playCount", "LastViewDateMoreApps", "CurrentScore", "CurrentStageNumber",
                             "UnlockedStageNumber", "SelectionSceneMode"})
        keys.emplace_back(PrivateUserDefault::getKeyName(name), T::Int);
    for (int rank = 1; rank <= 3; ++rank) {
        keys.emplace_back(PrivateUserDefault::getKeyName("BestScore_Point_%d", rank), T::Int);
        keys.emplace_back(PrivateUserDefault::getKeyName("BestScore_Premium_Point_%d", rank), T::Int);
    }
    keys.emplace_back(PrivateUserDefault::getKeyName("Sound"), T::Bool);
    for (const char* name : {"sound_state", "music_state", "vibrate_state"}) keys.emplace_back(name, T::Bool);
    return keys;
}

// Reads every value the game reads, as the game does.
void readAsTheGame(UserDefault* store) {
    for (const auto& key : gameKeys()) {
        if (key.second == UserDefault::Type::Bool) {
            store->getBoolForKey(key.first.c_str(), false);
        } else {
            store->getIntegerForKey(key.first.c_str(), 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        ke::setLogSink([](const std::string&, const std::string&) {}, true);
        // The files' order and contents are the point here, not their way to
        // the platter: without fsync the fuzzer runs many times more inputs.
        static UserDefault::FileCalls calls = UserDefault::systemFileCalls();
        calls.fsync = [](int) { return 0; };
        UserDefault::setFileCalls(&calls);
        return true;
    }();
    (void)ready;
    const std::vector<uint8_t> file = fileFor(data, size);

    // The parser alone: a file it accepts says the same after a round trip,
    // and holds no key a caller could never name.
    UserDefault::Map values;
    std::string why;
    const bool good = UserDefault::parse(file, values, why);
    if (!good && !values.empty()) std::abort();
    bool wrongType = false;
    if (good) {
        UserDefault::Map again;
        if (!UserDefault::parse(UserDefault::serialize(values), again, why) || !(again == values))
            std::abort();
        for (const auto& kv : values)
            if (kv.first.find('\0') != std::string::npos) std::abort();
        auto keys = gameKeys();
        keys.emplace_back("fuzz", UserDefault::Type::Int);  // written below
        for (const auto& key : keys) {
            auto it = values.find(key.first);
            wrongType = wrongType || (it != values.end() && it->second.type != key.second);
        }
    }

    // The whole launch path, through a real file, and the game's count.
    const std::string dir = folder();
    clear(dir);
    const std::string path = dir + "UserDefault.kvs";
    writeFile(path, file);
    UserDefault::setStoragePath(path);
    UserDefault::destroyInstance();
    UserDefault* store = UserDefault::getInstance();
    if (good) {
        for (const auto& kv : values)
            if (!store->hasKey(kv.first.c_str())) std::abort();
    } else if (store->hasKey("fuzz") || readFile(path + ".corrupt-1") != file) {
        std::abort();
    }
    readAsTheGame(store);
    const int counted = PrivateUserDefault::countPlay();
    if (counted < 1) std::abort();
    store->setIntegerForKey("fuzz", 1);
    if (!store->flush()) std::abort();
    // A good file is kept aside only for a value of another type, and whole.
    if (good && exists(path + ".corrupt-1") != wrongType) std::abort();
    if (good && wrongType && readFile(path + ".corrupt-1") != file) std::abort();
    UserDefault::destroyInstance();
    if (UserDefault::getInstance()->getIntegerForKey(PrivateUserDefault::getKeyName("playCount").c_str()) !=
        counted)
        std::abort();
    UserDefault::destroyInstance();
    clear(dir);
    return 0;
}
