#pragma once
// Names for the cases of a parameterised suite, so that `ctest -R` and
// --gtest_filter can pick one by what it is rather than by its index.
// A case's free-text label ("quarter seconds, twice more") becomes a name
// gtest accepts ("QuarterSecondsTwiceMore"); digits split by punctuation keep
// an underscore between them ("0.15 s" -> "0_15S").
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace ke::test {

inline std::string caseName(const std::string& label) {
    std::string out;
    bool wordStart = true;
    for (char ch : label) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (!std::isalnum(u)) {
            wordStart = true;
            continue;
        }
        if (wordStart && !out.empty() && std::isdigit(static_cast<unsigned char>(out.back())) &&
            std::isdigit(u))
            out += '_';
        out += wordStart ? char(std::toupper(u)) : ch;
        wordStart = false;
    }
    return out;
}

// The 4th argument of INSTANTIATE_TEST_SUITE_P for a parameter with a `name`.
struct CaseNameOf {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return caseName(info.param.name);
    }
};

}  // namespace ke::test
