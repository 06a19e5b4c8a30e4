#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// Names each instance of a parameterised test after its case's `name` field, so a failure reads
// as the case it is.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

}  // namespace test_support
