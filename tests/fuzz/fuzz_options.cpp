// The desktop runner's command line: the input, split on NUL or newline, is
// argv after the program name, through the real option parser. A refusal is
// one line that says why; an accepted line is within every limit the runner
// relies on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Options.h"

namespace {

[[noreturn]] void broken() {
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1, "kettle");
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        const char c = char(data[i]);
        if (c == '\0' || c == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (size) words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());

    DesktopOptions options;
    std::string error;
    if (!parseDesktopOptions(int(argv.size()), argv.data(), options, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) broken();
        return 0;
    }
    if (options.help) return 0;
    if (options.deviceWidth < kMinDeviceSide || options.deviceWidth > kMaxDeviceSide ||
        options.deviceHeight < kMinDeviceSide || options.deviceHeight > kMaxDeviceSide)
        broken();
    if (options.frames < 0 || options.frames > kMaxFrames) broken();
    if (options.runs < 1 || (options.hasRuns && !options.autoplay)) broken();
    if (options.autoplay && !options.tapsFile.empty()) broken();
    for (const std::string* value : {&options.screenshotPath, &options.writableDir, &options.resourcesDir,
                                     &options.tapsFile, &options.recordFile}) {
        if (!value->empty() && (*value)[0] == '-') broken();
    }
    return 0;
}
