#!/usr/bin/python3
"""Prints what python-docx reads from a .docx as JSON (an independent reader of what we write)."""
import json
import sys

import docx
from docx.oxml.ns import qn

d = docx.Document(sys.argv[1])
out = {"paragraphs": [], "tables": [], "section": {}}
for p in d.paragraphs:
    out["paragraphs"].append({
        "text": p.text,
        "bold": [bool(r.bold) for r in p.runs],
        "fonts": [r.font.name for r in p.runs],
        "sizes": [r.font.size.pt if r.font.size else None for r in p.runs],
        "align": str(p.alignment) if p.alignment is not None else None,
    })
for t in d.tables:
    tbl = t._tbl
    grid = [round(int(g.get(qn("w:w"))) / 20, 2) for g in tbl.tblGrid.findall(qn("w:gridCol"))]
    rows = []
    for tr in tbl.tr_lst:
        cells = []
        for tc in tr.tc_lst:
            pr = tc.tcPr
            span = pr.find(qn("w:gridSpan")) if pr is not None else None
            vm = pr.find(qn("w:vMerge")) if pr is not None else None
            va = pr.find(qn("w:vAlign")) if pr is not None else None
            jc = tc.find(".//" + qn("w:jc"))
            cells.append({
                "text": "\n".join(p.text for p in docx.table._Cell(tc, t).paragraphs),
                "span": int(span.get(qn("w:val"))) if span is not None else 1,
                "vmerge": (vm.get(qn("w:val")) or "continue") if vm is not None else None,
                "valign": va.get(qn("w:val")) if va is not None else None,
                "jc": jc.get(qn("w:val")) if jc is not None else None,
            })
        header = tr.trPr is not None and tr.trPr.find(qn("w:tblHeader")) is not None
        rows.append({"cells": cells, "header": header})
    borders = tbl.tblPr.find(qn("w:tblBorders"))
    out["tables"].append({
        "grid": grid,
        "rows": rows,
        "borders": {b.tag.split("}")[1]: b.get(qn("w:val")) for b in borders} if borders is not None else {},
    })
s = d.sections[0]
out["section"] = {
    "orientation": str(s.orientation),
    "width": s.page_width.pt, "height": s.page_height.pt,
    "margins": [s.top_margin.pt, s.bottom_margin.pt, s.left_margin.pt, s.right_margin.pt],
}
styles = d.styles.element
rfonts = styles.find(".//" + qn("w:rPrDefault") + "//" + qn("w:rFonts"))
sz = styles.find(".//" + qn("w:rPrDefault") + "//" + qn("w:sz"))
out["default_font"] = [rfonts.get(qn("w:ascii")), int(sz.get(qn("w:val"))) / 2]
json.dump(out, sys.stdout, ensure_ascii=False)
