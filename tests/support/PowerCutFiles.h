#pragma once
// An in-memory file system behind the store's file-call seam, with the
// durability rules a journaling file system gives after a power cut:
//   - a file's bytes reach the disk only through fsync of that file; bytes
//     written since the last fsync are lost;
//   - names (create, rename, link, unlink, mkdir) reach the disk in the order
//     they were made, any number of them at any moment, and a folder's own
//     names all at once when that folder is fsynced (a folder's fsync says
//     nothing of its parent's names, its own name included);
//   - a name whose folder did not reach the disk is lost with it.
// So a cut leaves one of several disks: the synced names plus any prefix of
// the names made since, each file holding its last synced bytes.
//
// Every call is logged; cutAt(n) cuts the power just before call n, after
// which every call fails with EIO until restore() powers a disk back on.
// Paths are plain strings: no symlinks, and "." or ".." are not resolved.
// The store's writer thread and the test's thread may call it at once: every
// entry takes one lock. flock() always succeeds and is no disk call.
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "storage/UserDefault.h"
#include "support/TestSupport.h"

namespace ke::test {

class PowerCutFiles {
public:
    struct Call {
        std::string op;    // "open", "write", "fsync", "rename", ...
        std::string path;  // for fd calls, the name the fd was opened by
        std::string to;    // rename and link
    };
    struct Disk {
        std::map<std::string, int> names;  // path -> inode
        std::map<int, std::vector<uint8_t>> data;
        std::map<int, bool> folders;
    };

    // Installs itself as the store's file calls, with "/" as the one folder.
    PowerCutFiles();
    // Puts the system's calls back.
    ~PowerCutFiles();
    PowerCutFiles(const PowerCutFiles&) = delete;
    PowerCutFiles& operator=(const PowerCutFiles&) = delete;

    // A copy: the writer may be adding to it.
    std::vector<Call> calls() const {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        return _calls;
    }
    size_t callCount() const {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        return _calls.size();
    }
    void cutAt(size_t callIndex) {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        _cutAt = callIndex;
    }
    bool isCut() const {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        return _cut;
    }
    // Every disk the cut may have left; the first has none of the unsynced names.
    std::vector<Disk> disksAfterCut() const;
    // Power back on: the files are what `disk` holds, all of it synced.
    void restore(const Disk& disk);

    // A change to the store cut short at every step in turn: for cut = 0, 1, 2, ... it
    // restores `start`, opens the store, cuts the power before the cut-th file call from
    // there, runs `change()` and closes the store (its line quiet; closing waits for its
    // writer), then powers on each disk
    // that cut may have left and calls `check(cut)`. Answers true after the first run that no
    // cut reached (the last disk checked is then the finished change), false if none of
    // `maxCuts` runs finished.
    template <class Change, class Check>
    bool cutAtEveryStep(const Disk& start, Change&& change, Check&& check, size_t maxCuts = 200) {
        for (size_t cut = 0; cut < maxCuts; ++cut) {
            restore(start);
            UserDefault::getInstance();
            cutAt(callCount() + cut);
            bool completed = false;
            {
                LogCapture quiet;
                change();
                UserDefault::destroyInstance();
                completed = !isCut();
            }
            for (const Disk& disk : disksAfterCut()) {
                restore(disk);
                check(cut);
            }
            if (completed) return true;
        }
        return false;
    }

    // Direct access for the test, outside the log and the cut.
    bool exists(const std::string& path) const;
    std::vector<uint8_t> contents(const std::string& path) const;
    void put(const std::string& path, const std::vector<uint8_t>& bytes);

private:
    struct Inode {
        std::vector<uint8_t> data, synced;
        bool folder = false;
        int64_t mtime = 0;
    };
    struct Open {
        int inode = 0;
        std::string path;
        bool write = false;
        size_t offset = 0;
    };
    struct NameChange {
        std::string path;
        int inode = 0;  // 0 removes the name
    };
    friend struct PowerCutCalls;

    bool enter(const char* op, const std::string& path, const std::string& to = std::string(), int fd = -1);
    int newInode(bool folder);
    void setName(const std::string& path, int inode);
    bool parentIsFolder(const std::string& path) const;
    void fillStat(int inode, struct stat* st) const;

    mutable std::recursive_mutex _mutex;
    std::vector<Call> _calls;
    size_t _cutAt = SIZE_MAX;
    bool _cut = false;
    std::map<int, Inode> _inodes;
    std::map<std::string, int> _names;        // what the running system sees
    std::map<std::string, int> _syncedNames;  // what the disk surely holds
    std::vector<NameChange> _pending;         // names not yet synced, in order
    std::map<int, Open> _open;
    int _nextInode = 1, _nextFd = 100;
    int64_t _clock = 1;
};

}  // namespace ke::test
