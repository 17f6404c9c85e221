#!/usr/bin/env python3
"""Writes a small project file with an embedded PNG thumbnail of WIDTHxHEIGHT.
   make-project.py OUT.kol WIDTH HEIGHT"""
import base64, json, struct, sys, zlib

def png(width, height):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            left, top = x < width // 2, y < height // 2
            rows += bytes((200, 40, 40, 255) if left and top else (40, 160, 60, 255) if top
                          else (40, 60, 200, 255) if left else (240, 200, 30, 128))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))

out, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
project = {
    "schemaVersion": 1,
    "meta": {"name": "演示", "createdAt": "2026-01-01T00:00:00.000Z", "updatedAt": "2026-01-01T00:00:00.000Z"},
    "tree": {"topEventId": "T", "nodes": {
        "T": {"kind": "top", "id": "T", "label": "顶事件", "gate": {"type": "or"}, "children": ["X1", "X2"]},
        "X1": {"kind": "basic", "id": "X1", "label": "泵失效", "prob": 0.01},
        "X2": {"kind": "basic", "id": "X2", "label": "阀失效", "prob": 0.02}}},
    "layout": {},
    "thumbnail": base64.b64encode(png(width, height)).decode("ascii"),
}
with open(out, "w", encoding="utf-8") as f:
    json.dump(project, f, ensure_ascii=False, indent=2)
