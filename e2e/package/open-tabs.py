#!/usr/bin/env python3
"""Prints, one per line, the project paths of the tabs the program last
recorded in its session (its local storage under XDG_DATA_HOME).
   open-tabs.py XDG_DATA_HOME"""
import glob, json, sqlite3, sys

for name in glob.glob(sys.argv[1] + "/*/localstorage/*.localstorage"):
    try:
        db = sqlite3.connect(f"file:{name}?mode=ro", uri=True)
        rows = db.execute("select value from ItemTable where key = 'kolve.session'").fetchall()
    except sqlite3.Error:
        continue
    for (value,) in rows:
        text = value.decode("utf-16-le") if isinstance(value, bytes) else value
        for path in json.loads(text).get("paths", []):
            print(path)
