// Test names for the fault suites, instantiated over every (fault, call)
// pair: "<fault>_<call>", from the `name` member of each.
#pragma once

#include <string>
#include <tuple>

#include <gtest/gtest.h>

namespace qg_test {

struct pair_name {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    }
};

}  // namespace qg_test
