"""Writes named_tables.hpp, the C++ tests' copy of the package's named tables, from the built package.

Run from the repository's root after a build, with the package on the path:

    PYTHONPATH=build/python /usr/bin/python3 tests/support/make_named_tables.py tests/support/named_tables.hpp

Without a path it writes the header to standard output. Only the package's public names are read
(`nbrmapc.tables` for the names in their order, `nbrmapc.sequence` for each name's tables), so the
header follows the package wherever its modules live.
"""

import sys

import nbrmapc

HEADER_PATH = "tests/support/named_tables.hpp"
COMMAND = f"PYTHONPATH=build/python /usr/bin/python3 tests/support/make_named_tables.py {HEADER_PATH}"
# Characters of a table per line of the header: 8 lines of 64 for 512 entries.
LINE_ENTRIES = 64

PREAMBLE = f"""\
// Test support: the named tables as 512 characters each, entry i the i-th, made from their rules.
// Generated from the package's named tables (nbrmapc.tables and nbrmapc.sequence): do not edit, but run
// {COMMAND}
// from the repository's root after a build.
#pragma once

namespace nbrmapc_test {{

struct NamedTableFixture {{
    const char* name;  // the table's name, and the rule's place in a sequence
    const char* entries;
}};

inline constexpr NamedTableFixture kNamedTables[] = {{
"""

POSTAMBLE = """\
};

}  // namespace nbrmapc_test
"""


def named_tables():
    """(name, table) for each named table in the package's order, a sequence's as "name 1", "name 2"."""
    for name in nbrmapc.tables():
        tables = nbrmapc.sequence(name)
        if len(tables) == 1:
            yield name, tables[0]
        else:
            for place, table in enumerate(tables, start=1):
                yield f"{name} {place}", table


def entry_lines(table):
    if table.shape != (512,):
        raise ValueError(f"a named table has 512 entries in one dimension, not the shape {table.shape}")
    digits = "".join("1" if entry else "0" for entry in table.tolist())
    return [digits[start : start + LINE_ENTRIES] for start in range(0, len(digits), LINE_ENTRIES)]


def header_text():
    parts = [PREAMBLE]
    for name, table in named_tables():
        lines = entry_lines(table)
        parts.append(f'    {{"{name}",\n')
        parts.extend(f'     "{line}"\n' for line in lines[:-1])
        parts.append(f'     "{lines[-1]}"}},\n')
    parts.append(POSTAMBLE)
    return "".join(parts)


def main(argv):
    if len(argv) > 2:
        sys.exit(f"usage: {argv[0]} [HEADER]")
    text = header_text()
    if len(argv) == 1:
        sys.stdout.write(text)
    else:
        with open(argv[1], "w", encoding="ascii", newline="\n") as header:
            header.write(text)


if __name__ == "__main__":
    main(sys.argv)
