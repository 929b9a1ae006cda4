// Replays saved inputs through a fuzz harness without libFuzzer, so the
// ordinary (gcc) test run keeps every input that ever crashed, hung or blew
// memory from coming back. Arguments: files or directories (every regular
// file inside, in name order), and --timeout=SECONDS for each input.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

char g_current[4096] = "";

void onAlarm(int) {
    // Only async-signal-safe calls here.
    const char head[] = "fuzz replay: time limit exceeded on ";
    ssize_t ignored = write(2, head, sizeof(head) - 1);
    ignored = write(2, g_current, std::strlen(g_current));
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(3);
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    unsigned timeout = 10;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--timeout=", 0) == 0) {
            timeout = unsigned(std::strtoul(arg.c_str() + 10, nullptr, 10));
            continue;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg, ec))
                if (entry.is_regular_file()) files.push_back(entry.path().string());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (std::filesystem::exists(arg, ec)) {
            inputs.push_back(arg);
        }
        // A directory that does not exist yet (no regression kept) is no fault.
    }

#ifndef __SANITIZE_ADDRESS__
    // What a fuzzing run calls "out of memory", so an input that asks for
    // gigabytes fails here too instead of swapping the machine.
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(2048) << 20;
    setrlimit(RLIMIT_AS, &limit);
#endif

    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    signal(SIGALRM, onAlarm);
    std::vector<uint8_t> data;
    for (const std::string& path : inputs) {
        if (!readFile(path, data)) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
            return 1;
        }
        std::snprintf(g_current, sizeof(g_current), "%s", path.c_str());
        alarm(timeout);
        // A copy of exactly the input's size, so a read past its end is caught
        // by the sanitizer build as it would be by libFuzzer.
        std::vector<uint8_t> exact(data);
        LLVMFuzzerTestOneInput(exact.data(), exact.size());
        alarm(0);
    }
    std::printf("fuzz replay: %zu input(s) passed\n", inputs.size());
    return 0;
}
