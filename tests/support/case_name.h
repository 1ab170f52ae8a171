#pragma once

#include <gtest/gtest.h>

#include <string>

namespace telvara::test {

// Names the cases of a table after their own name field.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

}  // namespace telvara::test
