#include "consult/form71.h"

#include "db/db.h"
#include "db/sqltext.h"
#include "office/docx.h"

namespace medorin::consult {

QList<Form71Row> form71(Db& db, const QDate& from, const QDate& to, bool shortFormat) {
    // The period's rows are summed per category in one pass over `ready494`, then the categories
    // are summed per line. A line without rows keeps NULL sums (the full format shows them empty).
    const QString sql = bindSql(
        QStringLiteral(
            "SELECT m.numb, s.mkb_all, MIN(m.text_), MIN(m.mkb494), SUM(t.kf), SUM(t.pk), SUM(t.p0), SUM(t.s0), "
            "SUM(t.p1), SUM(t.s1), SUM(t.p2), SUM(t.s2) "
            "FROM mkb_494 m INNER JOIN mkb_short494 s ON s.numb = m.numb "
            "LEFT JOIN (SELECT SUBSTRING_INDEX(mkb, '.', 1) AS category, SUM(kf) AS kf, SUM(pk) AS pk, "
            "SUM(p0) AS p0, SUM(s0) AS s0, SUM(p1) AS p1, SUM(s1) AS s1, SUM(p2) AS p2, SUM(s2) AS s2 "
            "FROM ready494 WHERE date_ >= ? AND date_ <= ? GROUP BY category) t ON t.category = m.mkb494 "
            "GROUP BY m.numb, s.mkb_all ") +
            (shortFormat ? QStringLiteral("HAVING COUNT(t.category) > 0 ") : QString()) +
            QStringLiteral("ORDER BY m.numb"),
        {from, to});
    QList<Form71Row> out;
    for (const Row& r : db.query(sql)) {
        Form71Row row;
        row.numb = int(r.integer(0));
        row.mkbAll = r.text(1);
        row.text = r.text(2);
        row.mkb494 = r.text(3);
        for (int i = 0; i < 8; ++i)
            if (!r.isNull(4 + i)) row.sums[size_t(i)] = r.integer(4 + i);
        out.append(row);
    }
    return out;
}

QString form71Line(const Form71Row& row) {
    QStringList cells{QString::number(row.numb), row.mkbAll, row.text};
    for (const auto& s : row.sums) cells << (s ? QString::number(*s) : QString());
    return cells.join(u';');
}

void writeForm71Document(const QList<Form71Row>& rows, const QString& path, const std::function<void()>& step) {
    using office::HAlign;
    using office::VAlign;
    office::DocxDocument doc;
    doc.setLandscape(true);
    doc.setMargins(40, 40, 40, 40);
    doc.setDefaultFont(QStringLiteral("Times New Roman"), 10);
    doc.appendText(QStringLiteral("Раздел III. Сведения о качестве проводимой  фармакотерапии \r\r"));

    office::DocxTable& t = doc.addTable(int(rows.size()) + 5, 11);
    t.setColumnWidths({42, 240, 140, 60, 60, 40, 40, 40, 40, 40, 40});
    t.setBorders(true, true);
    t.setHeadingRows(1);
    t.setSpaceAfter(0);
    for (int row = 1; row <= 5; ++row) t.setRowAlignment(row, HAlign::Center, VAlign::Center);
    for (int c = 1; c <= 11; ++c) {
        t.setText(1, c, QString::number(c));
        t.setText(5, c, QString::number(c));
    }
    const char16_t* const titles[] = {u"№ строки", u"Наименование отдельных болезней", u"Код по МКБ-10",
                                      u"Число консульти- рованных больных", u"Число экспертиз медицин- ских карт",
                                      u"Потребность в коррекции фармакотерапии"};
    for (int c = 1; c <= 6; ++c) t.setText(2, c, QString::fromUtf16(titles[c - 1]));
    t.setText(3, 7, QStringLiteral("Не требуется"));
    t.setText(3, 9, QStringLiteral("Требуется частичная"));
    t.setText(3, 10, QStringLiteral("Требуется полная"));
    for (int c : {6, 8, 10}) t.setText(4, c, QStringLiteral("больным амб.-поликл. учр."));
    for (int c : {7, 9, 11}) t.setText(4, c, QStringLiteral("больным стационаров"));
    t.merge(2, 6, 2, 11);
    t.merge(3, 10, 3, 11);
    t.merge(3, 8, 3, 9);
    t.merge(3, 6, 3, 7);
    for (int c = 5; c >= 1; --c) t.merge(2, c, 4, c);

    int r = 6;
    for (const Form71Row& row : rows) {
        t.setText(r, 1, QString::number(row.numb));
        t.setText(r, 2, row.text);
        t.setText(r, 3, row.mkbAll);
        for (int i = 0; i < 8; ++i) {
            const auto& s = row.sums[size_t(i)];
            t.setText(r, 4 + i, s ? QString::number(*s) : QString());
        }
        for (int c = 1; c <= 11; ++c) t.setAlignment(r, c, c <= 3 ? HAlign::Left : HAlign::Center);
        ++r;
        if (step) step();
    }
    doc.save(path);
}

} // namespace medorin::consult
