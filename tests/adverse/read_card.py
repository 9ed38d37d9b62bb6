#!/usr/bin/python3
"""Reads a filled notification card with openpyxl: for every defined name, the named cell and its
right-hand neighbour (value, bold, underline, size), and the sheet's protection, as JSON."""
import json
import sys

import openpyxl
from openpyxl.utils.cell import coordinate_from_string, column_index_from_string

wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["карта-извещение"]


def cell(row, col):
    c = ws.cell(row=row, column=col)
    return {"value": "" if c.value is None else str(c.value), "bold": bool(c.font.b),
            "underline": c.font.u not in (None, "none"), "size": float(c.font.sz or 0)}


names = {}
for dn in wb.defined_names.definedName:
    for sheet, ref in dn.destinations:
        col, row = coordinate_from_string(ref.replace("$", ""))
        col = column_index_from_string(col)
        names[dn.name] = {"cell": cell(row, col), "right": cell(row, col + 1)}
marks = sorted(ref for ref in (c.coordinate for r in ws.iter_rows() for c in r) if ws[ref].value == ".V")
print(json.dumps({"names": names, "protected": bool(ws.protection.sheet),
                  "password": ws.protection.password or "", "marks": marks}, ensure_ascii=False))
