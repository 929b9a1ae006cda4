// The save file as the store reads it at launch. Every input is written as
// the store file of a fresh folder and opened the way the game opens it:
// a good file must give back its values unchanged through a save and a
// reopen, a bad one must be kept aside byte for byte and leave the store
// empty (there is no backup here). Nothing may crash, hang or allocate
// beyond the file's cap.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "storage/UserDefault.h"

namespace {

std::string folder() {
    static std::string path = [] {
        char pattern[] = "/tmp/fuzz_store.XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made) + "/";
    }();
    return path;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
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

void clear(const std::string& dir) {
    for (const char* name : {"UserDefault.kvs", "UserDefault.kvs.bak", "UserDefault.kvs.tmp",
                             "UserDefault.kvs.bak.tmp", "UserDefault.kvs.corrupt-1"})
        ::unlink((dir + name).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ke::UserDefault;
    const std::vector<uint8_t> input(data, data + size);

    // The parser alone: a file it accepts says the same after a round trip.
    UserDefault::Map values;
    std::string why;
    const bool good = UserDefault::parse(input, values, why);
    if (!good && !values.empty()) std::abort();
    if (good) {
        UserDefault::Map again;
        if (!UserDefault::parse(UserDefault::serialize(values), again, why) || !(again == values))
            std::abort();
    }

    // The whole launch path, through a real file.
    const std::string dir = folder();
    clear(dir);
    const std::string path = dir + "UserDefault.kvs";
    writeFile(path, data, size);
    UserDefault::setStoragePath(path);
    UserDefault::destroyInstance();
    UserDefault* store = UserDefault::getInstance();
    if (good) {
        for (const auto& kv : values)
            if (!store->hasKey(kv.first.c_str())) std::abort();
        store->setIntegerForKey("fuzz", 1);
        if (!store->flush()) std::abort();
    } else {
        if (store->hasKey("fuzz") || readFile(path + ".corrupt-1") != input) std::abort();
    }
    UserDefault::destroyInstance();
    clear(dir);
    return 0;
}
