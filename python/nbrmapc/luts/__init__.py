"""The tables layer: making tables (functions, templates), the named tables and sequences, the
thinning rules, table files, and the counts that one table lookup makes (the Euler number)."""
