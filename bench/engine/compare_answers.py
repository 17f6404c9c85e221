#!/usr/bin/env python3
"""Compares two answers of the engine driver (JSON): every non-number must be
equal (the sets and their order, ids, kinds), every number equal within a
relative tolerance (default 1e-12; Birnbaum and Fussell-Vesely values also
pass within 1e-16 absolute, the scale the brute-force oracle reads them on).
Prints "same" (byte for byte), "equal within TOL" with the largest relative
difference and where, or the first difference that is not rounding.
  compare_answers.py OLD.json NEW.json [TOL]"""
import json
import sys


def main():
    old_path, new_path = sys.argv[1], sys.argv[2]
    tol = float(sys.argv[3]) if len(sys.argv) > 3 else 1e-12
    old_text, new_text = open(old_path, 'rb').read(), open(new_path, 'rb').read()
    if old_text == new_text:
        print("same")
        return 0
    old, new = json.loads(old_text), json.loads(new_text)
    worst = [0.0, "", 0]  # relative difference, where, values differing
    small = [0.0, 0.0, ""]  # Birnbaum and Fussell-Vesely passed on the absolute scale: relative, absolute, where
    problems = []

    def walk(a, b, at):
        if len(problems) > 5:
            return
        if isinstance(a, bool) or isinstance(b, bool) or a is None or b is None or isinstance(a, str):
            if a != b:
                problems.append("%s: %r != %r" % (at, a, b))
            return
        if isinstance(a, (int, float)) and isinstance(b, (int, float)):
            if a == b:
                return
            worst[2] += 1
            rel = abs(a - b) / max(abs(a), abs(b))
            absolute_ok = abs(a - b) <= 1e-16 and ('birnbaum' in at or 'fussell' in at)
            if rel > tol and not absolute_ok:
                problems.append("%s: %r against %r (relative %.3g)" % (at, a, b, rel))
            if rel > worst[0] and not absolute_ok:
                worst[0], worst[1] = rel, at
            if absolute_ok and rel > small[0]:
                small[0], small[1], small[2] = rel, abs(a - b), at
            return
        if type(a) != type(b):
            problems.append("%s: %s against %s" % (at, type(a).__name__, type(b).__name__))
            return
        if isinstance(a, list):
            if len(a) != len(b):
                problems.append("%s: %d items against %d" % (at, len(a), len(b)))
                return
            for i, (x, y) in enumerate(zip(a, b)):
                walk(x, y, "%s[%d]" % (at, i))
            return
        if set(a) != set(b):
            problems.append("%s: keys differ" % at)
            return
        for k in a:
            walk(a[k], b[k], at + "." + k)

    walk(old, new, "")
    if problems:
        print("DIFFERENT: " + "; ".join(problems))
        return 1
    extra = ""
    if small[2]:
        extra = "; Birnbaum/Fussell-Vesely within 1e-16 absolute (largest %.3g, relative %.3g at %s)" % (
            small[1], small[0], small[2])
    print("equal within %g: %d numbers differ, largest relative %.3g at %s%s" % (
        tol, worst[2], worst[0], worst[1] or "-", extra))
    return 0


sys.exit(main())
