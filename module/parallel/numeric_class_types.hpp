// The numeric host classes as element types, for code that is written once per type.
#pragma once

#include <cstdint>

#include "host/hv_class_id.hpp"

namespace raskit::nbrmapc {

template <typename T>
struct ElementType {
    using type = T;
};

// Calls visit(ElementType<T>{}) with the element type of a numeric class id;
// for any other id it calls nothing.
template <typename Visitor>
void visitNumericClass(hvClassID classId, Visitor&& visit) {
    switch (classId) {
        case hvDOUBLE_CLASS: visit(ElementType<double>{}); return;
        case hvSINGLE_CLASS: visit(ElementType<float>{}); return;
        case hvINT8_CLASS: visit(ElementType<std::int8_t>{}); return;
        case hvUINT8_CLASS: visit(ElementType<std::uint8_t>{}); return;
        case hvINT16_CLASS: visit(ElementType<std::int16_t>{}); return;
        case hvUINT16_CLASS: visit(ElementType<std::uint16_t>{}); return;
        case hvINT32_CLASS: visit(ElementType<std::int32_t>{}); return;
        case hvUINT32_CLASS: visit(ElementType<std::uint32_t>{}); return;
        case hvINT64_CLASS: visit(ElementType<std::int64_t>{}); return;
        case hvUINT64_CLASS: visit(ElementType<std::uint64_t>{}); return;
        default: return;
    }
}

}  // namespace raskit::nbrmapc
