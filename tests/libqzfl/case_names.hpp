// How the libqzfl tests name the rows of their tables of cases.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace qzfl_test {

// Names a case after its name field, so a failure says which row of the table broke.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

}  // namespace qzfl_test
