"""Checks the smallest text of each figure of a Word report as LibreOffice
printed it to PDF: the figure's SVG in the .docx gives its smallest font size
in drawing px (readDocx.py), the PDF gives the pixels per inch its picture (one
pixel per drawing px) is printed at (pdfimages -list); the text prints at
px * 72 / ppi points. Prints one line per figure; exits 1 when one is under
the given points (default 6) or a figure's picture is not found in the PDF.

usage: pdfFigureText.py REPORT.docx REPORT.pdf [MIN_PT]
"""
import json
import os
import subprocess
import sys

docx_path, pdf_path = sys.argv[1], sys.argv[2]
least = float(sys.argv[3]) if len(sys.argv) > 3 else 6.0
here = os.path.dirname(os.path.abspath(__file__))
doc = json.loads(subprocess.run([sys.executable, os.path.join(here, "readDocx.py"), docx_path],
                                check=True, capture_output=True, text=True).stdout)
listing = subprocess.run(["pdfimages", "-list", pdf_path], check=True, capture_output=True, text=True).stdout
pictures = []
for line in listing.splitlines()[2:]:
    cols = line.split()
    if len(cols) > 12 and cols[2] == "image":
        pictures.append({"width": int(cols[3]), "ppi": float(cols[12])})

status = 0
for k, image in enumerate(doc["images"]):
    if image.get("min_text_px") is None:
        continue
    width = round(image["drawing_width"])
    match = next((p for p in pictures if abs(p["width"] - width) <= 1), None)
    if match is None:
        print(f"figure {k + 1}: no picture {width} px wide in {os.path.basename(pdf_path)}")
        status = 1
        continue
    pictures.remove(match)
    pt = image["min_text_px"] * 72 / match["ppi"]
    print(f"figure {k + 1}: smallest text {image['min_text_px']:.2f} px at {match['ppi']:g} ppi = {pt:.2f} pt")
    if pt < least - 1e-6:
        status = 1
sys.exit(status)
