#pragma once
// What the readers' harnesses share: an engine as the tests make it (headless
// view, null renderer, the game's search paths), the log kept quiet, and a
// private folder where an input is written under the file name the reader
// expects. Header-only so that each harness stays one file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/HeadlessView.h"
#include "assets/FileUtils.h"
#include "base/Log.h"
#include "base/ProcessReset.h"
#include "base/Ref.h"
#include "core/Director.h"

namespace ke::fuzz {

inline const std::string& scratchDir() {
    // Plain storage for the clean-up at exit, which runs after static strings are gone.
    static char made[32] = "/tmp/ke_fuzz_XXXXXX";
    static const std::string dir = [] {
        if (!mkdtemp(made)) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return std::string(made) + "/";
    }();
    return dir;
}

// Once per process, before the first input.
inline void initEngine() {
    // A fuzzer prints what it finds; thousands of "bad file" lines per second
    // would only bury it.
    setLogSink([](const std::string&, const std::string&) {}, true);
    resetProcessState();
    test::installHeadlessView(test::kPhoneView);
    FileUtils* files = FileUtils::getInstance();
    files->setDefaultResourceRootPath(std::string(KE_RESOURCE_DIR) + "/");
    files->setSearchPaths({"particle", "images", "data", "fonts", "sounds", "loading", "shaders"});
    files->setWritablePath(scratchDir());
}

// Objects the reader autoreleased go now, as at the end of a frame.
inline void endOfInput() {
    AutoreleasePool::getInstance()->clear();
}

// Writes the input to scratchDir() + name; the full path.
inline std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = scratchDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

// Links (or copies) a file of the tree into scratchDir() under its own name.
inline void placeBeside(const std::string& sourcePath) {
    const size_t slash = sourcePath.find_last_of('/');
    const std::string target = scratchDir() + sourcePath.substr(slash + 1);
    unlink(target.c_str());
    if (symlink(sourcePath.c_str(), target.c_str()) != 0) {
        std::perror(target.c_str());
        std::abort();
    }
}

}  // namespace ke::fuzz
