"""Reads an xlsx file with openpyxl and prints its sheets as JSON.

Each sheet: its name, its dimensions and its rows; each cell as [value, type]
with openpyxl's data type ("n" number, "s" text, ...) or null when empty; the
column widths by letter, the cells whose text wraps, and its print setup
(fit to page, the pages wide and tall it is fitted to, the rows printed as
titles on every page).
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
    print_setup = {
        "fit_to_page": bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
        "fit_to_width": ws.page_setup.fitToWidth,
        "fit_to_height": ws.page_setup.fitToHeight,
        "paper_size": ws.page_setup.paperSize,
        "title_rows": ws.print_title_rows,
    }
    out.append({"name": ws.title, "max_row": ws.max_row, "max_column": ws.max_column, "rows": rows,
                "widths": widths, "wrapped": wrapped, "print": print_setup})
json.dump(out, sys.stdout, ensure_ascii=False)
