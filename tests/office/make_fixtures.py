#!/usr/bin/python3
"""Writes the reading fixtures with other programs' writers (openpyxl, XlsxWriter, xlwt).

Run from this folder: /usr/bin/python3 make_fixtures.py  (the files are committed in fixtures/).
Every workbook holds the same table:
  row 1: "МНН", "Цена", "Дата", "", "Флаг"        (column D left empty on purpose)
  row 2: "Амоксициллин", 1234.5 (money), 2024-03-15, "", True
  row 3: "Ацетилсалициловая кислота «Кардио»", 0.1 (money), 1999-12-31 23:59:30, 42, False
  row 4: empty
  row 5: "", "", "", "", "последняя"
"""
import datetime
import os
import zipfile

import openpyxl
import xlsxwriter
import xlwt

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
os.makedirs(HERE, exist_ok=True)

ROWS = [
    ["МНН", "Цена", "Дата", None, "Флаг"],
    ["Амоксициллин", 1234.5, datetime.date(2024, 3, 15), None, True],
    ["Ацетилсалициловая кислота «Кардио»", 0.1, datetime.datetime(1999, 12, 31, 23, 59, 30), 42, False],
    [],
    [None, None, None, None, "последняя"],
]


def cells():
    """(row, column, value, format) from 0, format "money", "date", "stamp" or None."""
    for r, row in enumerate(ROWS):
        for c, v in enumerate(row):
            if v is None:
                continue
            if c == 1 and r > 0:
                kind = "money"
            elif isinstance(v, datetime.datetime):
                kind = "stamp"
            elif isinstance(v, datetime.date):
                kind = "date"
            else:
                kind = None
            yield r, c, v, kind


def xlsx():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Расход"
    for r, row in enumerate(ROWS, 1):
        for c, v in enumerate(row, 1):
            if v is None:
                continue
            cell = ws.cell(row=r, column=c, value=v)
            if c == 2 and r > 1:
                cell.number_format = '#,##0.00 "₽"'
            if c == 3 and r == 2:
                cell.number_format = "DD.MM.YYYY"
            if c == 3 and r == 3:
                cell.number_format = "dd.mm.yyyy hh:mm:ss"
    wb.create_sheet("Второй")["A1"] = "второй лист"
    path = os.path.join(HERE, "mixed.xlsx")
    wb.save(path)
    return path


def xlsx_shared_strings():
    # XlsxWriter keeps texts in the shared strings part (openpyxl writes them inline), and this
    # workbook counts its dates from 1904 as old Mac workbooks do.
    wb = xlsxwriter.Workbook(os.path.join(HERE, "shared1904.xlsx"), {"date_1904": True})
    ws = wb.add_worksheet("Расход")
    formats = {"money": wb.add_format({"num_format": "#,##0.00"}), "date": wb.add_format({"num_format": "dd.mm.yyyy"}),
               "stamp": wb.add_format({"num_format": "dd.mm.yyyy hh:mm:ss"})}
    for r, c, v, kind in cells():
        if kind in ("date", "stamp"):
            ws.write_datetime(r, c, datetime.datetime.combine(v, datetime.time()) if kind == "date" else v, formats[kind])
        elif isinstance(v, bool):
            ws.write_boolean(r, c, v)
        else:
            ws.write(r, c, v, formats.get(kind))
    wb.add_worksheet("Второй").write(0, 0, "второй лист")
    wb.close()


def xls():
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Расход")
    formats = {"money": xlwt.easyxf(num_format_str="#,##0.00"), "date": xlwt.easyxf(num_format_str="DD.MM.YYYY"),
               "stamp": xlwt.easyxf(num_format_str="DD.MM.YYYY hh:mm:ss")}
    for r, c, v, kind in cells():
        if kind:
            ws.write(r, c, v, formats[kind])
        else:
            ws.write(r, c, v)
    wb.add_sheet("Второй").write(0, 0, "второй лист")
    path = os.path.join(HERE, "mixed.xls")
    wb.save(path)
    return path


def damaged_copies(xlsx_path, xls_path):
    data = open(xlsx_path, "rb").read()
    # cut in the middle: the central directory is gone
    open(os.path.join(HERE, "truncated.xlsx"), "wb").write(data[: len(data) // 2])
    # one byte of the compressed sheet changed: the archive opens, the member's CRC fails
    with zipfile.ZipFile(xlsx_path) as z:
        info = z.getinfo("xl/worksheets/sheet1.xml")
    start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
    bad = bytearray(data)
    bad[start + info.compress_size // 2] ^= 0x55
    open(os.path.join(HERE, "badcrc.xlsx"), "wb").write(bytes(bad))
    # an archive that is not a workbook
    with zipfile.ZipFile(os.path.join(HERE, "notworkbook.zip"), "w") as z:
        z.writestr("readme.txt", "просто архив")
    open(os.path.join(HERE, "text.xlsx"), "w", encoding="utf-8").write("МНН;Цена\nАмоксициллин;12,5\n")
    # an .xls whose WRITEACCESS record became FILEPASS: a password-protected workbook
    raw = bytearray(open(xls_path, "rb").read())
    at = raw.find(b"\x5c\x00\x70\x00")
    assert at > 0
    raw[at : at + 2] = b"\x2f\x00"
    open(os.path.join(HERE, "password.xls"), "wb").write(bytes(raw))
    # an .xls cut short
    open(os.path.join(HERE, "truncated.xls"), "wb").write(open(xls_path, "rb").read()[:700])


# freexl_overread.xls is not made here: it is an input the fuzzer (fuzz/fuzz_xls_reader) found
# to make FreeXL read out of bounds, kept as it was found.

if __name__ == "__main__":
    xlsx_shared_strings()
    damaged_copies(xlsx(), xls())
