// Before timing anything: the module agrees with the serial loop on every case and every compared target.
#pragma once

#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

#include "bench_cases.hpp"
#include "forced_targets.hpp"
#include "hv/arrays.hpp"
#include "hv/plugin.hpp"
#include "serial_lookup.hpp"

namespace nbrmapc_bench {

inline bool caseAgrees(const hv::Plugin& plugin, const TableCase& table, const Target& target) {
    const hv::ArrayPtr lut = makeTable(table);
    bool agree = true;
    for (const Shape& shape : {Shape{29, 31}, Shape{1, 57}, Shape{57, 1}, Shape{150, 70, Pixels::blobs}}) {
        const hv::ArrayPtr image = makeImage(shape, 7);
        const ForcedTarget forced(target.bits);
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
            std::cerr << "nbrmapc_bench: module (" << target.name << ") and serial loop differ for "
                      << table.name << " on " << shape.name() << '\n';
            agree = false;
        }
    }
    return agree;
}

// The figures mean something only if the module computes what the serial loop
// computes on every target, and each logical 3-by-3 table takes the shortcut
// its name promises.
inline bool casesAgree(const hv::Plugin& plugin) {
    bool agree = true;
    for (const TableCase& table : tableCases()) {
        const hv::ArrayPtr lut = makeTable(table);
        if (table.policy && raskit::nbrmapc::chooseLogical3by3Policy(
                                static_cast<const std::uint8_t*>(lut->get_pdata())) != *table.policy) {
            std::cerr << "nbrmapc_bench: table " << table.name << " does not take its shortcut\n";
            agree = false;
        }
        for (const Target& target : comparedTargets()) agree = caseAgrees(plugin, table, target) && agree;
    }
    return agree;
}

}  // namespace nbrmapc_bench
