#!/usr/bin/python3
"""Writes a card template (.xltx) the way a user's spreadsheet program would: a protected sheet
with named cells, a bold label, a formula and a second sheet."""
import sys

import openpyxl
from openpyxl.styles import Font
from openpyxl.workbook.defined_name import DefinedName

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "карта-извещение"
ws["A1"] = "Карта-извещение"
ws["A1"].font = Font(bold=True, size=14)
ws["A3"] = "Ф.И.О.:"
ws["B3"].font = Font(name="Arial", size=8)
ws["A5"] = "Исход:"
ws["C5"] = "выздоровление"
ws["D9"] = "=1+1"
ws.column_dimensions["B"].width = 30
for name, ref in (("fio", "$B$3"), ("ISSHODa", "$B$5"), ("date_soob", "$B$7")):
    wb.defined_names.append(DefinedName(name, attr_text="'карта-извещение'!" + ref))
ws.protection.sheet = True
ws.protection.password = sys.argv[2]
wb.create_sheet("справка")["A1"] = "не трогать"
wb.template = True
wb.save(sys.argv[1])
