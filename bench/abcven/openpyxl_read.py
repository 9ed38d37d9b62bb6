#!/usr/bin/python3
"""openpyxl_read.py FILE -> seconds openpyxl takes to read the own-format workbook as an importer
would: the marker cell IT1 and the twelve data columns of every row (not the 254-column used range
the marker makes)."""
import sys
import time

import openpyxl

start = time.perf_counter()
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
marker = ws.cell(row=1, column=254).value
rows = list(ws.iter_rows(max_col=12, values_only=True))
assert marker and rows
print(time.perf_counter() - start)
