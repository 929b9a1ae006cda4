// The desktop runner's command line read as the parser sees it: every number
// is digits alone; whatever else strtol or strtoull would take (a blank in
// front, a sign) is a mistake on the command line, not a value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"

namespace {

bool parse(const std::vector<const char*>& args, DesktopOptions& options, std::string& error) {
    std::vector<const char*> argv = {"kettle"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parseDesktopOptions(int(argv.size()), argv.data(), options, error);
}

TEST(DesktopOptions, NumbersAreDigitsWithoutBlanksOrSigns) {
    const struct {
        const char* option;
        const char* value;
        bool accepted;
    } cases[] = {
        {"--seed", "18", true},          {"--seed", " -1", false},        {"--seed", " 5", false},
        {"--seed", "+5", false},         {"--seed", "5 ", false},         {"--frames", "5", true},
        {"--frames", " 5", false},       {"--frames", "+5", false},       {"--frames", "\t5", false},
        {"--device", "640x960", true},   {"--device", " 640x960", false}, {"--device", "640x+960", false},
        {"--device", "640x 960", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " '" + c.value + "'");
        DesktopOptions options;
        std::string error;
        EXPECT_EQ(parse({"--headless", c.option, c.value}, options, error), c.accepted) << error;
        if (!c.accepted) {
            EXPECT_NE(error.find(c.option), std::string::npos) << error;
        }
    }
    DesktopOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--autoplay", "--runs", "3", "--seed", "18446744073709551615"}, options, error))
        << error;
    EXPECT_EQ(options.seed, 18446744073709551615u);
    EXPECT_EQ(options.runs, 3);
    EXPECT_FALSE(parse({"--autoplay", "--runs", "+3"}, options, error));
}

}  // namespace
