"""Reads a .docx file with python-docx (and the zip's own XML) and prints JSON.

blocks: the body in order, paragraphs {type "p", text, size, bold, font, align,
first_line} and tables {type "table", rows (cell texts, with the text of Office
Math in a cell), header_repeat, borders}; images: extent (EMU) and the parts
of the PNG picture and of its SVG extension; core properties; page setup;
the footer's text and field codes. Each image also gives the smallest text
of its SVG as printed (min_text_pt: the font size in the drawing's px, em
sizes resolved against their parent's, times the embedded size over the
drawing's width, at 72 pt per 96 px); paragraphs give keep_next and
keep_lines.
"""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET
from xml.dom import minidom

import docx
from docx.table import Table
from docx.text.paragraph import Paragraph

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
M = "http://schemas.openxmlformats.org/officeDocument/2006/math"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
SVG = "http://schemas.microsoft.com/office/drawing/2016/SVG/main"


def q(ns, tag):
    return "{%s}%s" % (ns, tag)


path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    names = z.namelist()
    # Every XML part must be well-formed.
    for name in names:
        if name.endswith(".xml") or name.endswith(".rels"):
            minidom.parseString(z.read(name))
    content_types = z.read("[Content_Types].xml").decode("utf-8")

document = docx.Document(path)
rels = document.part.rels


def math_text(el):
    return "".join(t.text or "" for t in el.iter(q(M, "t")))


def cell_text(cell):
    maths = list(cell._tc.iter(q(M, "oMath")))
    return cell.text + "".join(math_text(m) for m in maths)


def run_props(p):
    runs = p.runs
    if not runs:
        return None, None, None
    r = runs[0]
    return (r.font.size.pt * 2 if r.font.size else None), r.font.bold, r.font.name


def cell_border(tc, side):
    tcpr = tc.find(q(W, "tcPr"))
    tcb = tcpr.find(q(W, "tcBorders")) if tcpr is not None else None
    b = tcb.find(q(W, side)) if tcb is not None else None
    return b.get(q(W, "val")) if b is not None else None


def horizontal_rules(tbl, borders):
    """The rule drawn above each row and below the last, as its first cell shows it: a
    cell's own border wins over the table's (top, insideH, bottom)."""
    rows = tbl.findall(q(W, "tr"))
    firsts = [r.find(q(W, "tc")) for r in rows]
    table = lambda side: (borders.get(side) or [None])[0]
    rules = []
    for k in range(len(rows) + 1):
        above = firsts[k - 1] if k > 0 else None
        below = firsts[k] if k < len(rows) else None
        own = (cell_border(below, "top") if below is not None else None) or (
            cell_border(above, "bottom") if above is not None else None)
        rules.append(own or table("top" if k == 0 else "bottom" if k == len(rows) else "insideH"))
    return rules


blocks = []
for el in document.element.body.iterchildren():
    if el.tag == q(W, "p"):
        p = Paragraph(el, document)
        size, bold, font = run_props(p)
        pf = p.paragraph_format
        blocks.append({
            "type": "p",
            "text": p.text,
            "size": size,
            "bold": bold,
            "font": font,
            "align": str(pf.alignment) if pf.alignment is not None else None,
            "first_line": pf.first_line_indent.twips if pf.first_line_indent is not None else None,
            "has_image": bool(list(el.iter(q(A, "blip")))),
            "keep_next": bool(pf.keep_with_next),
            "keep_lines": bool(pf.keep_together),
        })
    elif el.tag == q(W, "tbl"):
        t = Table(el, document)
        first_tr = el.find(q(W, "tr"))
        trpr = first_tr.find(q(W, "trPr")) if first_tr is not None else None
        header_repeat = trpr is not None and trpr.find(q(W, "tblHeader")) is not None
        borders = {}
        tblb = el.find(q(W, "tblPr")).find(q(W, "tblBorders"))
        if tblb is not None:
            for b in tblb:
                borders[b.tag.split("}")[1]] = [b.get(q(W, "val")), b.get(q(W, "sz"))]
        blocks.append({
            "type": "table",
            "rows": [[cell_text(c) for c in row.cells] for row in t.rows],
            "header_repeat": header_repeat,
            "borders": borders,
            "rules": horizontal_rules(el, borders),
        })

def font_px(value, parent):
    """A font-size attribute in px: a plain or px number, or em of the parent's size."""
    if value is None:
        return parent
    m = re.fullmatch(r"\s*([\d.]+)\s*(px|em|%)?\s*", value)
    if not m:
        return parent
    n = float(m.group(1))
    unit = m.group(2)
    return n * parent if unit == "em" else n * parent / 100 if unit == "%" else n


def smallest_text_px(svg_bytes):
    """The smallest font size (px) of any text with characters in the SVG, and the drawing's width."""
    root = ET.fromstring(svg_bytes)
    width = float(re.match(r"[\d.]+", root.get("width")).group(0))
    smallest = None

    def walk(el, size):
        nonlocal smallest
        size = font_px(el.get("font-size"), size)
        tag = el.tag.split("}")[-1]
        if tag in ("text", "tspan") and (el.text or "").strip():
            smallest = size if smallest is None else min(smallest, size)
        for child in el:
            walk(child, size)

    walk(root, 16.0)
    return smallest, width


images = []
for inline in document.element.body.iter(q(WP, "inline")):
    extent = inline.find(q(WP, "extent"))
    blip = next(inline.iter(q(A, "blip")))
    svg = next(inline.iter(q(SVG, "svgBlip")), None)
    svg_ref = rels[svg.get(q(R, "embed"))].target_ref if svg is not None else None
    min_text_pt = None
    px = drawing_width = None
    if svg_ref is not None:
        with zipfile.ZipFile(path) as z:
            px, drawing_width = smallest_text_px(z.read("word/" + svg_ref))
        if px is not None and drawing_width > 0:
            min_text_pt = px * (int(extent.get("cx")) / 9525) / drawing_width * 72 / 96
    images.append({
        "cx": int(extent.get("cx")),
        "cy": int(extent.get("cy")),
        "png": rels[blip.get(q(R, "embed"))].target_ref,
        "svg": svg_ref,
        "min_text_pt": min_text_pt,
        "min_text_px": px,
        "drawing_width": drawing_width,
    })

section = document.sections[0]
footer = section.footer._element if not section.footer.is_linked_to_previous else None
print(json.dumps({
    "footer": {
        "text": "".join(t.text or "" for t in footer.iter(q(W, "t"))) if footer is not None else "",
        "fields": [t.text.strip() for t in footer.iter(q(W, "instrText"))] if footer is not None else [],
    },
    "blocks": blocks,
    "images": images,
    "core": {"creator": document.core_properties.author, "title": document.core_properties.title},
    "page": [section.page_width.twips, section.page_height.twips, section.left_margin.twips, section.top_margin.twips],
    "media": sorted(n for n in names if n.startswith("word/media/")),
    "svg_content_type": "image/svg+xml" in content_types,
}, ensure_ascii=False))
