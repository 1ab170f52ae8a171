#pragma once

#include <gtest/gtest.h>

#include <ostream>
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

namespace telvara::test::printing {

// A table's case printed as its name, in failure messages and the test list.
template <class Case>
    requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

}  // namespace telvara::test::printing

// The cases live in their test files' unnamed namespaces, which are these: there argument
// lookup finds the printer.
namespace telvara {
namespace {
using test::printing::PrintTo;
}  // namespace
}  // namespace telvara

namespace telvara::test {
namespace {
using printing::PrintTo;
}  // namespace
}  // namespace telvara::test
