// Test support: how tables of cases name their rows.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace nbrmapc_test {

// Names a case after its name field, so a failure says which row of the table broke.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

}  // namespace nbrmapc_test
