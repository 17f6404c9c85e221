"""Reads an xlsx file with openpyxl and prints its sheets as JSON.

Each sheet: its name, its dimensions and its rows; each cell as [value, type]
with openpyxl's data type ("n" number, "s" text, ...) or null when empty; the
column widths by letter and the cells whose text wraps.
"""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in book.worksheets:
    rows = []
    for row in ws.iter_rows():
        rows.append([None if c.value is None else [c.value, c.data_type] for c in row])
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
    wrapped = [c.coordinate for row in ws.iter_rows() for c in row if c.alignment is not None and c.alignment.wrap_text]
    out.append({"name": ws.title, "max_row": ws.max_row, "max_column": ws.max_column, "rows": rows,
                "widths": widths, "wrapped": wrapped})
json.dump(out, sys.stdout, ensure_ascii=False)
