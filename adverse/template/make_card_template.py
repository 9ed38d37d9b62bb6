#!/usr/bin/python3
"""Writes the notification card template karta_2.xltx: the sheet "карта-извещение" laid out after
the Russian form of a notification of a suspected adverse drug reaction, with the named cells the
program fills and the sheet protected with the card password (the default of the program's
setting adverse/cardPassword; pass another one when the setting is changed).

    make_card_template.py OUT.xltx [PASSWORD]
"""
import sys

import openpyxl
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.workbook.defined_name import DefinedName

SHEET = "карта-извещение"
out = sys.argv[1]
password = sys.argv[2] if len(sys.argv) > 2 else "kart"

wb = openpyxl.Workbook()
ws = wb.active
ws.title = SHEET
for col, width in zip("ABCDEFGH", (4, 26, 16, 16, 14, 14, 14, 14)):
    ws.column_dimensions[col].width = width
base = Font(name="Arial", size=9)
thin = Side(style="thin")
box = Border(left=thin, right=thin, top=thin, bottom=thin)
names = []


def put(ref, text="", bold=False, size=9, merge=None, wrap=False, name=None, border=False):
    c = ws[ref]
    if text:
        c.value = text
    c.font = Font(name="Arial", size=size, bold=bold)
    c.alignment = Alignment(wrap_text=wrap, vertical="top")
    if border:
        c.border = box
    if merge:
        ws.merge_cells(ref + ":" + merge)
    if name:
        names.append((name, ref))


def header(row, text):
    put("A%d" % row, text, bold=True, size=10, merge="H%d" % row)
    ws["A%d" % row].fill = PatternFill("solid", fgColor="DDDDDD")


def options(row, label, cells):
    """A question with its answers: mark cell (named), answer text to its right."""
    put("B%d" % row, label)
    for (mark, text, name) in cells:
        put(mark + str(row), name=name, border=True)
        put(chr(ord(mark) + 1) + str(row), text)


put("A1", "ИЗВЕЩЕНИЕ О ПОДОЗРЕВАЕМОЙ НЕЖЕЛАТЕЛЬНОЙ РЕАКЦИИ ИЛИ ОТСУТСТВИИ ЗАЯВЛЕННОЙ "
    "ЭФФЕКТИВНОСТИ ЛЕКАРСТВЕННОГО ПРЕПАРАТА", bold=True, size=11, merge="H1", wrap=True)
ws.row_dimensions[1].height = 30
put("A2", "карта-извещение", merge="H2")
options(3, "Вид сообщения:", [("C", "Первичное", "first"), ("E", "Повторное (дата первичного):", "second")])
put("H3", name="second2")

header(4, "Информация о пациенте")
put("B5", "Инициалы пациента:")
put("C5", name="fio", merge="D5")
put("E5", "№ истории болезни / амб. карты:", merge="F5")
put("G5", name="nAmb", merge="H5")
options(6, "Пол:", [("C", "мужской", "sex"), ("E", "женский", "sex2")])
put("G6", "Возраст (лет;мес;дн):")
put("H6", name="vozr")
put("B7", "Вес, кг:")
put("C7", name="ves")
put("D7", "Рост, см:")
put("E7", name="rost")
put("B8", "Беременность", name="berem")
put("C8", border=True)
options(9, "Заболевания печени:", [("C", "да", "liver0"), ("E", "нет", "liver2"), ("G", "неизвестно", "liver3")])
options(10, "Заболевания почек:", [("C", "да", "pochka0"), ("E", "нет", "pochka2"), ("G", "неизвестно", "pochka3")])
put("B11", "Аллергия (указать на что):", name="allergia", merge="H11", wrap=True)

header(12, "Лекарственное средство, предположительно вызвавшее нежелательную реакцию")
rows = [(13, "МНН:", "MNN"), (14, "Торговое наименование:", "TORG"), (15, "Производитель:", "vendor"),
        (16, "Серия, номер:", "Ser_number"), (17, "Путь введения:", "put_vvedenija_"),
        (18, "Разовая доза * кратность:", "day_dose"), (19, "Дата назначения:", "Date_nazn"),
        (20, "Показание:", "Pokazania_")]
for row, label, name in rows:
    put("B%d" % row, label)
    put("C%d" % row, name=name, merge="H%d" % row, wrap=True)
options(21, "Где назначено:", [("C", "амбулаторно", "amb"), ("E", "в стационаре", "stac"), ("G", "самолечение", "samo")])

header(22, "Нежелательная реакция")
put("B23", "Описание НПР:", name="ONPR", merge="H24", wrap=True)
ws.row_dimensions[23].height = 30
put("B25", "Дата начала НПР:", name="date_nach", merge="C25")
put("D25", "Дата разрешения:", name="date_razr", merge="E25")
put("F25", "Дата выявления:")
put("G25", name="date_obn")

header(26, "Предпринятые меры")
measures = [("mer1", "Без лечения"), ("mer2", "Снижение дозы подозреваемого ЛС"), ("mer3", "Лекарственная терапия"),
            ("mer14", "Отмена подозреваемого ЛС"), ("mer5", "Отмена сопутствующего лечения"),
            ("mer6", "Немедикаментозная терапия (в т.ч. хирургическое)")]
row = 27
for name, text in measures:
    put("A%d" % row, name=name, border=True)
    put("B%d" % row, text, merge="H%d" % row)
    row += 1
put("A%d" % row, name="mer8", border=True)          # row 33
put("B%d" % row, "Другое:", name="mer7")
put("C%d" % row, merge="H%d" % row, wrap=True)
put("B34", "ЛС для коррекции НПР:")
put("C34", name="dop_lt_", merge="H34", wrap=True)

header(35, "Исход")
outcomes = ["Выздоровление без последствий", "Угроза жизни", "Состояние без динамики", "Смерть",
            "Госпитализация или ее продление", "Инвалидность", "Рождение ребенка с врожденной аномалией",
            "Не известно"]
row = 36
for letter, text in zip("abcdefgh", outcomes):
    put("A%d" % row, name="ISSHOD" + letter, border=True)
    put("B%d" % row, text, merge="H%d" % row)
    row += 1
put("A%d" % row, name="ISSHODh0_", border=True)     # row 44
put("B%d" % row, "Другое:", name="ISSHODh0")
put("C%d" % row, merge="H%d" % row, wrap=True)
options(45, "Отмена ЛС сопровождалась исчезновением НПР:",
        [("C", "да", "yes11"), ("E", "нет", "no11"), ("G", "ЛС не отменялось", "unk11")])
options(46, "Повторное назначение вызвало НПР:",
        [("C", "да", "yes12"), ("E", "нет", "no12"), ("G", "не назначалось", "unk12")])

header(47, "Другие лекарственные средства, принимаемые пациентом (сопутствующая терапия)")
for col, text in zip("ABCDEFG", ("№", "МНН", "Торговое наименование", "Путь введения", "Дата начала",
                                  "Дата окончания", "Показание")):
    put(col + "48", text, bold=True, border=True)
ws.merge_cells("G48:H48")
cols = "BCDEFG"
for i in range(5):
    row = 49 + i
    put("A%d" % row, str(i + 1), border=True)
    if i == 0:
        row_names = ["other", "other2", "other3", "other4", "other5_1", "other6_1"]
    else:
        n = i + 1
        row_names = ["other%d1" % n, "other%d2" % n, "other%d3" % n, "other%d4" % n, "other%d5_" % n, "other%d6_" % n]
    for col, name in zip(cols, row_names):
        put(col + str(row), name=name, border=True, wrap=True)
    ws.merge_cells("G%d:H%d" % (row, row))

header(54, "Информация о сообщающем лице")
put("B55", "Ф.И.О.:")
put("C55", name="fiovrach", merge="H55")
put("B56", "Должность и место работы:", name="dolj", merge="H56", wrap=True)
put("B57", "Адрес учреждения:", name="adduch", merge="H57", wrap=True)
put("B58", "Телефон:")
put("C58", name="phone", merge="D58")
put("E58", "Дата сообщения:")
put("F58", name="date_soob")
put("B59", "Подпись (идентификатор):")
put("C59", name="sign", merge="H59")

for name, ref in names:
    col = "".join(ch for ch in ref if ch.isalpha())
    num = "".join(ch for ch in ref if ch.isdigit())
    wb.defined_names.append(DefinedName(name, attr_text="'%s'!$%s$%s" % (SHEET, col, num)))

ws.page_setup.orientation = "portrait"
ws.page_setup.paperSize = ws.PAPERSIZE_A4
ws.page_setup.fitToWidth = 1
ws.print_area = "A1:H59"
ws.protection.sheet = True
ws.protection.password = password
wb.template = True
wb.save(out)
