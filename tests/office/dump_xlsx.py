#!/usr/bin/python3
"""Prints what openpyxl reads from an .xlsx as JSON (an independent reader of what we write)."""
import datetime
import json
import sys

import openpyxl


def value(v):
    if isinstance(v, datetime.datetime):
        return v.isoformat()
    if isinstance(v, datetime.date):
        return v.isoformat()
    return v


wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": [], "names": {}}
for dn in wb.defined_names.definedName:
    out["names"][dn.name] = dn.attr_text
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.font.b and not c.alignment.wrap_text:
                continue
            cells[c.coordinate] = {
                "v": value(c.value),
                "type": type(c.value).__name__,
                "fmt": c.number_format,
                "bold": bool(c.font.b),
                "underline": c.font.u,
                "size": c.font.sz,
                "wrap": bool(c.alignment.wrap_text),
            }
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
    out["sheets"].append({
        "name": ws.title,
        "cells": cells,
        "widths": widths,
        "protected": bool(ws.protection.sheet),
        "password": ws.protection.password,
        "max_row": ws.max_row,
    })
json.dump(out, sys.stdout, ensure_ascii=False)
