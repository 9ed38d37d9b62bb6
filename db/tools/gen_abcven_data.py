#!/usr/bin/env python3
"""Writes db/data/100_abcven.sql: the demo state register (main_s, id8_s), the essential-drug
list (abc), the ATX classifier (atx_c, atx_c7_2) and the ABC/VEN dictionaries.

Encoded columns are written as ENCODE('text', <data key 2>) so the file stays readable; the
output is deterministic (fixed seed), so re-running it gives the same file.

    python3 db/tools/gen_abcven_data.py > db/data/100_abcven.sql
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from abcven_atx import ATX, SUBSTANCE  # noqa: E402
from abcven_drugs import DRUGS, FORMS  # noqa: E402

KEY = "48kelqorw71"
ROWS_PER_INSERT = 400

DEPARTMENTS = [
    "Терапевтическое отделение",
    "Кардиологическое отделение",
    "Неврологическое отделение",
    "Хирургическое отделение",
    "Гинекологическое отделение",
    "Отделение реанимации",
    "Педиатрическое отделение",
    "Аптека",
]
FINANCING = ["Бюджет", "ОМС", "Платные услуги", "Федеральная программа", "ДЛО"]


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


class Keys:
    """Invented certificate numbers in the register's usual shapes, never repeated."""

    def __init__(self, rng):
        self.rng = rng
        self.used = set()

    def next(self):
        while True:
            kind = self.rng.random()
            n = self.rng.randint(100, 9999)
            if kind < 0.45:
                key = "ЛП-%06d" % self.rng.randint(100, 8999)
            elif kind < 0.75:
                key = "ЛСР-%06d/%02d" % (n, self.rng.randint(7, 10))
            elif kind < 0.9:
                key = "П N%06d/01" % self.rng.randint(10000, 16999)
            else:
                key = "Р N%06d/01" % n
            if key not in self.used:
                self.used.add(key)
                return key


def parse_forms(forms_text):
    forms = []
    for part in forms_text.split(";"):
        abbr, dose, packs = part.split(":")
        for pack in packs.split(","):
            forms.append((FORMS[abbr], dose, pack))
    return forms


def main():
    rng = random.Random(2011)
    keys = Keys(rng)

    atx = []
    atx_names = {}
    for line in ATX.strip().splitlines():
        code, name = line.split("|", 1)
        atx.append((code, name))
        atx_names[code] = name
    for code, inn, *_ in DRUGS:
        if len(code) == 7 and code not in atx_names:
            name = SUBSTANCE.get(code) if inn == "~" else inn
            if name is None:
                raise SystemExit("no substance name for " + code)
            atx_names[code] = name
            atx.append((code, name))
    for code, inn, *_ in DRUGS:
        if code != "~":
            for n in (1, 3, 4, 5):
                if len(code) >= n and code[:n] not in atx_names:
                    raise SystemExit("ATX name missing: " + code[:n])

    main_rows, form_rows = [], []
    for drug in DRUGS:
        code, inn, trade_names, form_spec = drug[:4]
        forms = parse_forms(form_spec)
        atx_name = atx_names.get(code, "~")
        for t_index, trade in enumerate(trade_names):
            all_expired = trade.startswith("!")
            trade = trade.lstrip("!")
            # the register writes a good share of brand names with the registered sign
            shown = trade + "®" if trade != inn and rng.random() < 0.15 else trade
            certificates = 2 if rng.random() < 0.3 else 1
            for c_index in range(certificates):
                key = keys.next()
                expired = all_expired or (certificates == 2 and c_index == 1 and rng.random() < 0.25)
                date_end = "'%d-%02d-%02d'" % (rng.randint(2012, 2022), rng.randint(1, 12), rng.randint(1, 28)) \
                    if expired else "NULL"
                cert_code = code
                # a combination drug whose older certificate carries no ATX code
                if inn == "~" and code != "~" and t_index == 0 and c_index == 1:
                    cert_code, atx_name_c = "~", "~"
                else:
                    atx_name_c = atx_name
                main_rows.append([enc(key), date_end, enc(shown), enc(inn), enc(cert_code), enc(atx_name_c)])
                # not every certificate covers every form, but each covers one at least
                kept = [f for f in forms if rng.random() >= 0.2] or forms[:1]
                for form, dose, pack in kept:
                    kol_vo = rng.randint(31, 60) if (expired and rng.random() < 0.5) or rng.random() < 0.03 \
                        else rng.randint(1, 30)
                    form_rows.append([enc(key), lit(form), lit(dose), lit(pack), str(kol_vo)])
            if inn == "~" and code != "~" and t_index == 0 and certificates == 1:
                # make sure the "~" certificate exists even when the coin gave one certificate
                key = keys.next()
                main_rows.append([enc(key), "NULL", enc(shown), enc(inn), enc("~"), enc("~")])
                form, dose, pack = forms[0]
                form_rows.append([enc(key), lit(form), lit(dose), lit(pack), "5"])

    essential = sorted({d[1] for d in DRUGS if d[1] != "~" and not (len(d) > 4 and "x" in d[4])})

    out = sys.stdout
    out.write("-- ABC/VEN reference rows: the demo state register, the essential-drug list, the ATX\n"
              "-- classifier, departments and financing sources. Generated by db/tools/gen_abcven_data.py;\n"
              "-- certificate numbers are invented. Encoded columns use data key 2.\n\n")
    out.write(inserts("abc_dep", ["id", "name_"], [["NULL", lit(d)] for d in DEPARTMENTS]) + "\n")
    out.write(inserts("abc_finans", ["id", "name_"], [["NULL", lit(f)] for f in FINANCING]) + "\n")
    out.write(inserts("abc", ["Abc"], [[lit(a)] for a in essential]) + "\n")
    out.write(inserts("atx_c", ["c", "name"], [[lit(c), lit(n)] for c, n in atx]) + "\n")
    out.write(inserts("atx_c7_2", ["c", "name"], [[enc(c), enc(n)] for c, n in atx]) + "\n")
    out.write(inserts("main_s", ["id_site", "3_date_end", "6_torg", "7_MNN", "14_1_codatx", "14_2_atx"],
                      main_rows) + "\n")
    out.write(inserts("id8_s", ["1_nomer_reg", "lec_forma", "dose", "kol_perv", "kol_vo"], form_rows))
    print("drugs %d, trade names %d, certificates %d, forms %d, essential %d, atx %d" % (
        len(DRUGS), sum(len(d[2]) for d in DRUGS), len(main_rows), len(form_rows), len(essential), len(atx)),
        file=sys.stderr)


if __name__ == "__main__":
    main()
