// Prints the ratio table from the times the recorder kept.
#include "ratio_table.hpp"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <optional>

namespace nbrmapc_bench {
namespace {

// The two pointers to members choose which strings of a row name the times to divide, so one loop
// can fill every column.
struct Column {
    const char* header;
    std::string RatioRow::*numerator;
    std::string RatioRow::*denominator;
};

const Column kColumns[] = {
    {"module/par-copy", &RatioRow::module, &RatioRow::parallelCopy},
    {"module/par-copy+alloc", &RatioRow::module, &RatioRow::parallelCopyWithAllocation},
    {"1thr/serial-copy", &RatioRow::moduleOneThread, &RatioRow::serialCopy},
    {"1thr/serial-loop", &RatioRow::moduleOneThread, &RatioRow::serialLoop},
    {"all/1thr", &RatioRow::module, &RatioRow::moduleOneThread},
};

// Gives no value when either time was not recorded or the denominator is not positive, so the
// caller never divides by zero. Times of 0.03 s and 0.02 s give 1.5.
std::optional<double> ratio(const TimeRecorder& times, const std::string& numerator,
                            const std::string& denominator) {
    const std::optional<double> a = times.seconds(numerator);
    const std::optional<double> b = times.seconds(denominator);
    if (!a || !b || *b <= 0) return std::nullopt;
    return *a / *b;
}

}  // namespace

void printRatioTable(std::ostream& out, const std::vector<RatioRow>& rows, const TimeRecorder& times,
                     int allThreads) {
    // Starts at 4, the length of the heading "case", so that short labels do not leave the heading
    // wider than its column.
    std::size_t labelWidth = 4;
    for (const RatioRow& row : rows) labelWidth = std::max(labelWidth, row.label.size());

    out << "\nTime ratios, measured in this run (below 1: the first is faster).\n"
        << "module = the plug-in on all " << allThreads << " threads, 1thr = the plug-in on 1 thread,\n"
        << "par-copy = oneTBB copy of the same bytes, +alloc = into a new array each time,\n"
        << "serial-copy = std::copy of the same bytes, serial-loop = the obvious one-thread lookup.\n\n";
    out << std::left << std::setw(static_cast<int>(labelWidth)) << "case";
    for (const Column& column : kColumns) out << "  " << std::right << column.header;
    out << '\n';
    for (const RatioRow& row : rows) {
        out << std::left << std::setw(static_cast<int>(labelWidth)) << row.label << std::right;
        for (const Column& column : kColumns) {
            // Applies the column's member pointers to this row to get the two names under which
            // the times are looked up.
            const std::optional<double> r = ratio(times, row.*column.numerator, row.*column.denominator);
            // A width holds for the next output only, so it is set again for each cell. It equals
            // the heading's length, 15 for "module/par-copy", which lines the value or the dash up
            // under the heading's right end.
            out << "  " << std::setw(static_cast<int>(std::strlen(column.header)));
            if (r) {
                out << std::fixed << std::setprecision(2) << *r;
            } else {
                out << "-";
            }
        }
        out << '\n';
    }
}

}  // namespace nbrmapc_bench
