// A NumPy bool stack as the engine's ByteStack, checked once for every binding.
#include "byte_stacks.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace py = pybind11;

namespace nbrmapc_python {

// Checks a NumPy array's axes, item type and strides, then describes it as a view that borrows its
// memory: nothing is copied, so the array has to outlive the returned value.
nbrmapc::passes::ByteStack byteStackOf(const py::array& stack, const char* who) {
    const bool empty = stack.size() == 0;
    // With a single row the row stride is never stepped, so it is checked only from two rows up.
    // Negative strides are refused because the casts to size_t below would turn them into huge
    // offsets.
    if (stack.ndim() != 3 || stack.itemsize() != 1 || stack.dtype().kind() != 'b' ||
        (!empty &&
         ((stack.shape(0) > 1 && stack.strides(0) != 1) || stack.strides(1) < 0 || stack.strides(2) < 0))) {
        throw py::value_error(std::string(who) + " take a 3-d bool stack whose rows are one byte apart");
    }
    return {static_cast<const std::uint8_t*>(stack.data()), static_cast<std::size_t>(stack.shape(0)),
            static_cast<std::size_t>(stack.shape(1)),       static_cast<std::size_t>(stack.shape(2)),
            static_cast<std::size_t>(stack.strides(1)),     static_cast<std::size_t>(stack.strides(2))};
}

}  // namespace nbrmapc_python
