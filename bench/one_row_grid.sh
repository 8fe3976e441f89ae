# Sourced by the grid benchmarks. one_row_grid ROW: a description for qvhost convert of one
# two-column table whose only row sent is ROW (0-based), which sizes the grid to ROW + 1 rows.
one_row_grid() {
  printf '{"head": 0, "folders": [{"name": "f", "files": [{"name": "t.tmp", "caption": "c",
    "tables": [{"name": "big", "fixed_cols": 0, "fixed_rows": 1, "cols": 2,
    "rows": [{"row": %d, "cells": ["last", "row"], "index": [1, 2, 3]}]}]}]}]}' "$1"
}
