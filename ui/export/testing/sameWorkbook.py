"""Compares two xlsx files as openpyxl reads them: sheet names, every cell's
value and type, the column widths (within a tenth of a character), the
cells whose text wraps and the print setup (fitted to the page's width, paper,
the header row repeated). Prints each difference; exits 1 when there is one.

Used with a workbook of ours and the same workbook opened and saved again by
LibreOffice Calc: what Calc read is what it writes back.
"""
import math
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def sheets(path):
    out = []
    for ws in openpyxl.load_workbook(path).worksheets:
        cells = {c.coordinate: (c.value, c.data_type) for row in ws.iter_rows() for c in row if c.value is not None}
        # A run of columns of one width may be stored as one range (Calc does so).
        widths = {}
        for d in ws.column_dimensions.values():
            if d.customWidth and d.min and d.max:
                for i in range(d.min, d.max + 1):
                    widths[get_column_letter(i)] = d.width
        wrapped = {c.coordinate for row in ws.iter_rows() for c in row if c.value is not None and c.alignment.wrap_text}
        fit = bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage)
        printing = (fit, ws.page_setup.fitToWidth, ws.page_setup.fitToHeight, ws.page_setup.paperSize, ws.print_title_rows)
        out.append((ws.title, cells, widths, wrapped, printing))
    return out


def same_value(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, (int, float)) and isinstance(b, (int, float)) and math.isclose(a, b, rel_tol=1e-12)
    return a == b


ours, theirs = sheets(sys.argv[1]), sheets(sys.argv[2])
problems = []
if [s[0] for s in ours] != [s[0] for s in theirs]:
    problems.append(f"sheets {[s[0] for s in ours]} became {[s[0] for s in theirs]}")
for (name, cells, widths, wrapped, printing), (_, cells2, widths2, wrapped2, printing2) in zip(ours, theirs):
    # fit to page, pages wide and tall, paper, title rows; Calc may write the numbers as texts
    if [str(v) for v in printing] != [str(v) for v in printing2]:
        problems.append(f"{name}: print setup {printing} became {printing2}")
    for ref in sorted(set(cells) | set(cells2)):
        a, b = cells.get(ref), cells2.get(ref)
        if a is None or b is None or not same_value(a[0], b[0]) or a[1] != b[1]:
            problems.append(f"{name}!{ref}: {a} became {b}")
    for col, w in widths.items():
        if abs(widths2.get(col, 0) - w) > 0.1:
            problems.append(f"{name} column {col}: width {w} became {widths2.get(col)}")
    if wrapped != wrapped2:
        problems.append(f"{name}: wrapped cells {sorted(wrapped)} became {sorted(wrapped2)}")
for p in problems:
    print(f"{sys.argv[1]}: {p}")
sys.exit(1 if problems else 0)
