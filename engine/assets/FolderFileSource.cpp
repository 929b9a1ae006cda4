#include "assets/FolderFileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"

namespace ke {

namespace {

constexpr const char* kTag = "FolderFileSource";

std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace

FolderFileSource::FolderFileSource(const std::string& folder) : FileSource(withTrailingSlash(folder)) {}

bool FolderFileSource::isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileSource::ReadStatus FolderFileSource::readPath(const std::string& path, std::vector<uint8_t>& out,
                                                  size_t maxBytes) {
    out.clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ReadStatus::Missing;
        logTagged(LogPriority::Warn, kTag, "cannot open %s: %s", path.c_str(), std::strerror(errno));
        return ReadStatus::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadStatus::Missing;  // a folder or a device is not a file
    }
    if (st.st_size > 0 && uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return ReadStatus::TooLarge;
    }
    // The size stat gives is only a hint: a file may grow while it is read,
    // and /proc files say 0. The cap holds whatever it says.
    out.reserve(size_t(st.st_size));
    uint8_t buffer[64 * 1024];
    ReadStatus status = ReadStatus::Ok;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            logTagged(LogPriority::Warn, kTag, "cannot read %s: %s", path.c_str(), std::strerror(errno));
            status = ReadStatus::Failed;
            break;
        }
        if (out.size() + size_t(n) > maxBytes) {
            status = ReadStatus::TooLarge;
            break;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    if (status != ReadStatus::Ok) out.clear();
    return status;
}

// Where a path really is, every link followed; empty when it is not there.
std::string FolderFileSource::realPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string out(real);
    std::free(real);
    return out;
}

bool FolderFileSource::leadsOutside(const std::string& name) const {
    const std::string real = realPathOf(getRoot() + name);
    if (real.empty()) return false;  // not there: the read says so
    if (_realRoot.empty()) _realRoot = withTrailingSlash(realPathOf(getRoot()));
    return _realRoot == "/" ? false : real.compare(0, _realRoot.size(), _realRoot) != 0;
}

bool FolderFileSource::isFileAt(const std::string& name) const {
    return isRegularFile(getRoot() + name) && !leadsOutside(name);
}

FileSource::ReadStatus FolderFileSource::readAt(const std::string& name, std::vector<uint8_t>& out,
                                                size_t maxBytes) const {
    // A link out of the folder would let a resource folder read any file the user can.
    if (leadsOutside(name)) {
        logTagged(LogPriority::Warn, kTag, "refused %s%s: it leads outside the folder", getRoot().c_str(),
                  name.c_str());
        return ReadStatus::Failed;
    }
    return readPath(getRoot() + name, out, maxBytes);
}

}  // namespace ke
