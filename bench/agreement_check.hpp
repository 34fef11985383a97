// Before timing anything: the serial loop and the module agree, and every table takes its shortcut.
#pragma once

#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

#include "bench_cases.hpp"
#include "hv/arrays.hpp"
#include "hv/plugin.hpp"
#include "serial_lookup.hpp"

namespace nbrmapc_bench {

// The ratios mean something only if the serial loop computes what the module
// computes, and each table takes the shortcut its name promises. The logical
// 2-by-2 table is symmetric, so an index table of that size checks its bit order.
inline bool casesAgree(const hv::Plugin& plugin) {
    std::vector<TableCase> checked = tableCases();
    checked.push_back({"index-2x2-double", hvDOUBLE_CLASS, 16, indexEntry, std::nullopt});
    bool agree = true;
    for (const TableCase& table : checked) {
        const hv::ArrayPtr lut = makeTable(table);
        if (table.policy && raskit::nbrmapc::chooseLogical3by3Policy(
                                static_cast<const std::uint8_t*>(lut->get_pdata())) != *table.policy) {
            std::cerr << "nbrmapc_bench: table " << table.name << " does not take its shortcut\n";
            agree = false;
        }
        for (const Shape& shape : {Shape{29, 31}, Shape{1, 57}, Shape{57, 1}}) {
            const hv::ArrayPtr image = makeImage(shape, 7);
            const std::vector<hv::ArrayPtr> fromModule = plugin.call(1, {image.get(), lut.get()});
            const hv::ArrayPtr fromLoop = makeArray(table.classId, shape.rows, shape.cols);
            visitClass(table.classId, [&](auto element) {
                using T = typename decltype(element)::type;
                serialLookup(hvGetLogicals(image.get()), shape.rows, shape.cols,
                             static_cast<const T*>(lut->get_pdata()), table.length == 512 ? 3 : 2,
                             static_cast<T*>(fromLoop->get_pdata()));
            });
            const auto bytes = image->get_number_of_elements() * hv::elementSize(table.classId);
            if (std::memcmp(fromModule.front()->get_pdata(), fromLoop->get_pdata(), bytes) != 0) {
                std::cerr << "nbrmapc_bench: module and serial loop differ for " << table.name << " on "
                          << shape.name() << '\n';
                agree = false;
            }
        }
    }
    return agree;
}

}  // namespace nbrmapc_bench
