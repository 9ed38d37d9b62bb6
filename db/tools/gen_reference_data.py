#!/usr/bin/env python3
"""Writes db/data/700_reference.sql: the monographs `tcfs` and the register of trade names
`rznls` of the drug reference.

The monographs are typed in reference_monographs_*.py; their release forms are those of the
same substance in the ABC/VEN demo register (abcven_drugs.py). The register rows are the
certificates of that register (db/data/100_abcven.sql: number, trade name, INN, forms), so both
modules show the same names; makers come from reference_makers.py. Text columns are written as
ENCODE('text', <data key 1>); the output is deterministic.

    python3 db/tools/gen_reference_data.py > db/data/700_reference.sql
"""
import os
import random
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from abcven_drugs import DRUGS, FORMS  # noqa: E402
import reference_makers as makers  # noqa: E402
import reference_monographs_a, reference_monographs_b, reference_monographs_c  # noqa: E402
import reference_monographs_j, reference_monographs_n  # noqa: E402

KEY = "qmtxewcobfzn"
ROWS_PER_INSERT = 50
PARENTERAL = ("раствор для", "концентрат", "лиофилизат", "порошок для приготовления раствора для в",
              "порошок для приготовления раствора для инфузий", "эмульсия", "суспензия для подкожного")


def lit(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def enc(text):
    return "ENCODE(" + lit(text) + ", '" + KEY + "')"


def inserts(table, columns, rows):
    out = []
    for i in range(0, len(rows), ROWS_PER_INSERT):
        chunk = rows[i:i + ROWS_PER_INSERT]
        out.append("INSERT INTO `%s` (%s) VALUES\n%s;\n" % (
            table, ", ".join("`%s`" % c for c in columns),
            ",\n".join("(" + ", ".join(r) + ")" for r in chunk)))
    return "\n".join(out)


def release_forms(atx):
    """The register entry's forms, one "form dose, dose" per kind of form."""
    for code, _inn, _trades, forms_text, *_ in DRUGS:
        if code == atx:
            order, doses = [], {}
            for part in forms_text.split(";"):
                abbr, dose, _packs = part.split(":")
                form = FORMS[abbr]
                if form not in doses:
                    order.append(form)
                    doses[form] = []
                if dose not in doses[form]:
                    doses[form].append(dose)
            text = "; ".join(f + " " + ", ".join(doses[f]) for f in order)
            return text[0].upper() + text[1:]
    raise SystemExit("no register entry for " + atx)


def monographs():
    rows = []
    for module in (reference_monographs_a, reference_monographs_b, reference_monographs_c,
                   reference_monographs_j, reference_monographs_n):
        for m in module.MONOGRAPHS:
            rows.append(["NULL", enc(m["mnn"]), enc(release_forms(m["atx"])), enc(m["chim"]), enc(m["fd"]),
                         enc(m["fk"]), enc(m["pok"]), enc(m["ppok"]), enc(m["dose"]), enc(m["npr"]),
                         enc(m["add"]), enc(m["vzaim"]), enc(m["drugbank"]), enc(m["atx"]), enc(m["fda"])])
    return rows


ENCODED = re.compile(r"ENCODE\('((?:[^'\\]|\\.)*)', '[^']*'\)")
PLAIN = re.compile(r"'((?:[^'\\]|\\.)*)'")


def unquote(text):
    return re.sub(r"\\(.)", r"\1", text)


def register():
    """Certificates of the ABC/VEN demo register: (number, expiry, trade name, INN, forms)."""
    text = open(os.path.join(HERE, "..", "data", "100_abcven.sql"), encoding="utf-8").read()
    certificates, forms = [], {}
    table = None
    for line in text.splitlines():
        if line.startswith("INSERT INTO"):
            table = line.split("`")[1]
            continue
        if not line.startswith("("):
            continue
        if table == "main_s":
            enc_values = [unquote(v) for v in ENCODED.findall(line)]
            number, trade, inn = enc_values[0], enc_values[1], enc_values[2]
            expiry = re.search(r"\), (NULL|'[0-9-]+'), ENCODE", line).group(1)
            certificates.append((number, None if expiry == "NULL" else expiry.strip("'"), trade, inn))
        elif table == "id8_s":
            number = unquote(ENCODED.findall(line)[0])
            rest = line[line.index("), ") + 3:]
            form, dose, pack = [unquote(v) for v in PLAIN.findall(rest)[:3]]
            forms.setdefault(number, []).append("%s, %s, N %s" % (form, dose, pack))
    return certificates, forms


def maker(trade, inn, form_text, rng):
    bare = trade.replace("®", "")
    if bare in makers.BRANDS:
        return makers.BRANDS[bare]
    for suffix, who in makers.SUFFIXES:
        if bare.endswith(suffix) or suffix.strip() in bare.split():
            return who
    if bare == inn or bare.startswith(inn + " "):
        pool = makers.GENERIC_PARENTERAL if form_text.startswith(PARENTERAL) else makers.GENERIC_SOLID
        return rng.choice(pool)
    return None


def register_rows():
    rng = random.Random(2026)
    certificates, forms = register()
    rows = []
    for number, expiry, trade, inn in certificates:
        form_text = "; ".join(forms.get(number, []))
        who = maker(trade, inn, form_text, rng)
        if who is None:
            continue
        firm, country = who
        last_year = int(expiry[:4]) - 5 if expiry else 2021
        date_reg = "'%d-%02d-%02d'" % (rng.randint(2004, max(2004, last_year)), rng.randint(1, 12), rng.randint(1, 28))
        rows.append([enc(trade), enc(inn), enc(form_text), enc(firm), enc(country), enc(firm), enc(country),
                     enc(firm), enc(country), enc(number), date_reg])
    return rows


def main():
    tcfs = monographs()
    rznls = register_rows()
    out = sys.stdout
    out.write("-- Drug reference rows: the monographs (written by the Medorin team) and the register of\n"
              "-- trade names built from the ABC/VEN demo register. Generated by\n"
              "-- db/tools/gen_reference_data.py. Encoded columns use data key 1.\n\n")
    out.write(inserts("tcfs", ["id", "mnn", "fvip", "chim", "FD", "FK", "Pok", "PPok", "Dose", "NPR", "add",
                               "vzaim", "DrugBank", "ATX", "FDA"], tcfs) + "\n")
    out.write(inserts("rznls", ["torg", "MNN", "forma_vip", "vender", "country", "vladelec", "country_vladelec",
                                "firm_fasovshik", "country_fasovshik", "num_reg", "date_reg"], rznls))
    print("monographs %d, register rows %d" % (len(tcfs), len(rznls)), file=sys.stderr)


if __name__ == "__main__":
    main()
