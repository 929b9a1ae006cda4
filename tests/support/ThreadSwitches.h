#pragma once
// How often a thread of this process has gone to sleep and been woken: the
// kernel's count of its voluntary context switches
// (/proc/self/task/<tid>/status). A thread that waits without a timeout and
// is not told adds nothing, however long and however busy the machine.
#include <dirent.h>

#include <fstream>
#include <map>
#include <string>

namespace ke::test {

// -1 when the thread is gone.
inline long voluntarySwitches(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1;
}

// Every thread of the process: id -> (name, voluntary switches).
inline std::map<long, std::pair<std::string, long>> threadSwitches() {
    std::map<long, std::pair<std::string, long>> out;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return out;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const long tid = std::stol(entry->d_name);
        std::string name;
        std::getline(std::ifstream("/proc/self/task/" + std::string(entry->d_name) + "/comm"), name);
        out[tid] = {name, voluntarySwitches(tid)};
    }
    closedir(tasks);
    return out;
}

}  // namespace ke::test
