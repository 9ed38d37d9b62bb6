#!/usr/bin/python3
"""The baseline of bench_office: openpyxl and python-docx doing the same work.

baseline.py xlsx-write ROWS OUT | xlsx-read FILE | docx ROWS OUT  -> prints the seconds taken.
The data follow the same pattern as bench_office.cpp (mixed text, number, date cells).
"""
import datetime
import sys
import time


def rows(n):
    base = datetime.date(2020, 1, 1)
    for r in range(n):
        yield [
            "Препарат %d" % r, "Торговое %d" % (r % 977), "таблетки", r % 50 + 1, (r % 1000) * 1.25,
            "VEN"[r % 3], "A%02dBC%02d" % (r % 90, r % 70), "Отделение %d" % (r % 12),
            base + datetime.timedelta(days=r % 1500), "бюджет", datetime.datetime(2024, 5, 1, 12, r % 60),
            "{%08X-0000-0000-0000-000000000000}" % r,
        ]


def main():
    mode = sys.argv[1]
    start = time.perf_counter()
    if mode == "xlsx-write":
        import openpyxl
        wb = openpyxl.Workbook(write_only=False)
        ws = wb.active
        for row in rows(int(sys.argv[2])):
            ws.append(row)
        wb.save(sys.argv[3])
    elif mode == "xlsx-read":
        import openpyxl
        wb = openpyxl.load_workbook(sys.argv[2])
        values = list(wb.active.values)
        assert values
    elif mode == "docx":
        import docx
        d = docx.Document()
        n = int(sys.argv[2])
        t = d.add_table(rows=n + 1, cols=5)
        # Cells through the row's own elements: Row.cells walks the whole table on every call.
        for r, tr in enumerate(t._tbl.tr_lst):
            cells = [docx.table._Cell(tc, t) for tc in tr.tc_lst]
            cells[0].text = str(r)
            cells[1].text = "Препарат %d" % r
            cells[2].text = "%d,%02d" % (r * 3, r % 100)
            cells[3].text = "VEN"[r % 3]
            cells[4].text = "ABC"[r % 3]
        d.save(sys.argv[3])
    print("%.3f" % (time.perf_counter() - start))


main()
