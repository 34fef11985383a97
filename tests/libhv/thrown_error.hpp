// Catches the exception a statement throws, so a test can check its type, identifier and text.
#pragma once

#include <optional>
#include <utility>

namespace hv_test {

// Empty when nothing is thrown; an exception of another type escapes and fails the test.
template <typename ErrorType, typename Statement>
std::optional<ErrorType> thrownBy(Statement&& statement) {
    try {
        std::forward<Statement>(statement)();
    } catch (const ErrorType& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace hv_test
