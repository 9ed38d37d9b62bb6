#include "abcven/abcreport.h"

#include "db/db.h"
#include "error.h"
#include "home.h"
#include "textformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace medorin::abcven {

namespace {

int classIndex(const QString& abc) {
    const QString a = abc.trimmed().toUpper();
    return a == u"A" ? 0 : a == u"B" ? 1 : a == u"C" ? 2 : -1;
}

int venIndex(const QString& ven) {
    const QString v = ven.trimmed().toUpper();
    return v == u"V" ? 0 : v == u"E" ? 1 : v == u"N" ? 2 : -1;
}

struct Layout {
    QStringList headers;
    std::vector<double> widths;
};

Layout layoutOf(Variant v) {
    switch (v) {
    case Variant::Mnn:
        return {{QStringLiteral("№ п/п"), QStringLiteral("МНН"), QStringLiteral("Сумма"), QStringLiteral("VEN"),
                 QStringLiteral("ABC")},
                {50, 220, 90, 50, 50}};
    case Variant::Torg:
        return {{QStringLiteral("№ п/п"), QStringLiteral("МНН"), QStringLiteral("Торговое наименование"),
                 QStringLiteral("Сумма"), QStringLiteral("VEN"), QStringLiteral("ABC")},
                {45, 120, 120, 80, 40, 40}};
    case Variant::Form:
        return {{QStringLiteral("№ п/п"), QStringLiteral("МНН"), QStringLiteral("Торговое наименование"),
                 QStringLiteral("Форма выпуска"), QStringLiteral("Сумма"), QStringLiteral("VEN"),
                 QStringLiteral("ABC")},
                {40, 100, 100, 90, 80, 37, 37}};
    case Variant::Atx: break;
    }
    return {{QStringLiteral("№ п/п"), QStringLiteral("АТХ код"), QStringLiteral("АТХ наименование"),
             QStringLiteral("Сумма"), QStringLiteral("ABC")},
            {45, 70, 230, 80, 40}};
}

// The row's cells in the layout's column order.
QStringList rowCells(Variant v, int number, const ResultRow& r) {
    const QString money = moneyText(r.summaValue());
    switch (v) {
    case Variant::Mnn: return {QString::number(number), r.name, money, r.ven, r.abc};
    case Variant::Torg: return {QString::number(number), r.name, r.torg, money, r.ven, r.abc};
    case Variant::Form: return {QString::number(number), r.name, r.torg, r.formVip, money, r.ven, r.abc};
    case Variant::Atx: break;
    }
    return {QString::number(number), r.name, r.torg, money, r.abc};
}

const office::RunFormat kBold{.bold = true};

void title(office::DocxDocument& doc, const QString& text) {
    doc.appendText(text, kBold);
    doc.setParagraphAlignment(office::HAlign::Center);
    doc.appendText(QStringLiteral("\r\r"));
}

// A cross table's frame: the first row and column hold the captions, bold.
office::DocxTable& crossTable(office::DocxDocument& doc, int columns, double width, const QStringList& top,
                              const QStringList& left) {
    office::DocxTable& t = doc.addTable(5, columns);
    t.setColumnWidths(std::vector<double>(size_t(columns), width));
    for (int c = 0; c < columns; ++c) {
        t.setText(1, c + 1, top.value(c));
        t.setCellFormat(1, c + 1, kBold);
    }
    for (int r = 0; r < 5; ++r) {
        t.setText(r + 1, 1, left.value(r));
        t.setCellFormat(r + 1, 1, kBold);
    }
    return t;
}

} // namespace

CrossCounts crossCounts(const std::vector<ResultRow>& rows) {
    CrossCounts c;
    for (const ResultRow& r : rows) {
        const int a = classIndex(r.abc), v = venIndex(r.ven);
        if (a >= 0 && v >= 0) ++c.n[size_t(a)][size_t(v)];
    }
    return c;
}

QString percentText(double value) {
    // Shortest text that reads back as the value, then rounded on its decimal digits, so that a
    // quotient like 12.125 rounds up as a decimal calculation does.
    QString rounded = decimalTwoPlaces(QString::number(value, 'f', 10));
    if (rounded.contains(u'.')) {
        while (rounded.endsWith(u'0')) rounded.chop(1);
        if (rounded.endsWith(u'.')) rounded.chop(1);
    }
    if (rounded == QStringLiteral("-0")) rounded = QStringLiteral("0");
    rounded.replace(u'.', decimalSeparator());
    return rounded + u'%';
}

QStringList reportHeadings(const ReportContext& c) {
    QStringList h;
    switch (c.variant) {
    case Variant::Mnn: h << QStringLiteral("ABC-VEN анализ") << QStringLiteral("По международным наименованиям"); break;
    case Variant::Torg: h << QStringLiteral("ABC-VEN анализ") << QStringLiteral("По торговым наименованиям"); break;
    case Variant::Form: h << QStringLiteral("ABC-VEN анализ") << QStringLiteral("Анализ с учетом форм выпуска"); break;
    case Variant::Atx:
        h << QStringLiteral("ABC анализ") << QStringLiteral("По АТХ кодам")
          << atxLevelTitles().value(c.atxLevel - 1);
        break;
    }
    if (c.filter.usePeriod)
        h << QStringLiteral("Период: c ") + formatShortDate(c.filter.from) + QStringLiteral(" по ") +
                 formatShortDate(c.filter.to);
    if (c.filter.useDepartment) h << QStringLiteral("Отделение: ") + c.filter.department;
    if (c.filter.useSource) h << QStringLiteral("Источник финансирования: ") + c.filter.source;
    h << QStringLiteral("Учереждение: ") + c.workPlace + QStringLiteral(", ") + c.address;
    return h;
}

void buildReport(office::DocxDocument& doc, const ReportContext& context, const std::vector<ResultRow>& rows) {
    using office::HAlign;
    doc.setDefaultFont(QStringLiteral("Times New Roman"), 12);
    doc.setTitle(QStringLiteral("ABC-VEN анализ"));
    const QStringList headings = reportHeadings(context);
    for (int i = 0; i < headings.size(); ++i) {
        // The two (three on the ATX layout) titles centred and bold, the filters as plain lines.
        const bool isTitle = i < (context.variant == Variant::Atx ? 3 : 2);
        doc.appendText(headings[i], isTitle ? kBold : office::RunFormat{});
        if (isTitle) doc.setParagraphAlignment(HAlign::Center);
        doc.appendText(QStringLiteral("\r\r"));
    }

    const Layout layout = layoutOf(context.variant);
    const int columns = int(layout.headers.size());
    const int sumColumn = int(layout.headers.indexOf(QStringLiteral("Сумма"))) + 1;
    office::DocxTable& t = doc.addTable(int(rows.size()) + 1, columns);
    t.setColumnWidths(layout.widths);
    t.setHeadingRows(1);
    for (int c = 1; c <= columns; ++c) {
        t.setText(1, c, layout.headers[c - 1]);
        t.setCellFormat(1, c, kBold);
    }
    t.setAlignment(1, sumColumn, HAlign::Right);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = int(i) + 2;
        const QStringList cells = rowCells(context.variant, int(i) + 1, rows[i]);
        for (int c = 1; c <= columns; ++c) t.setText(row, c, cells[c - 1]);
        t.setAlignment(row, sumColumn, HAlign::Right);
    }
    if (!context.chartPng.isEmpty()) {
        doc.appendText(QStringLiteral("\r"));
        doc.appendPicture(context.chartPng, context.chartWidthPt, context.chartHeightPt);
    }
    if (context.variant == Variant::Atx) return;

    doc.appendText(QStringLiteral("\r\r"));
    const CrossCounts n = crossCounts(rows);
    const QStringList classes{QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

    title(doc, QStringLiteral("Таблица соотношения ABC-VEN (абсолютные)"));
    office::DocxTable& abs = crossTable(doc, 5, 50,
                                        {QString(), QStringLiteral("V"), QStringLiteral("E"), QStringLiteral("N"),
                                         QStringLiteral("Сумма")},
                                        classes + QStringList{QStringLiteral("Сумма")});
    for (int a = 0; a < 3; ++a) {
        for (int v = 0; v < 3; ++v) abs.setText(a + 2, v + 2, QString::number(n.n[size_t(a)][size_t(v)]));
        abs.setText(a + 2, 5, QString::number(n.classTotal(a)));
    }
    for (int v = 0; v < 3; ++v) abs.setText(5, v + 2, QString::number(n.venTotal(v)));
    abs.setText(5, 5, QString::number(n.total()));

    title(doc, QStringLiteral("Таблица соотношения ABC-VEN (внутригрупповое относительное)"));
    office::DocxTable& within =
        crossTable(doc, 4, 50, {QString(), QStringLiteral("V"), QStringLiteral("E"), QStringLiteral("N")},
                   classes + QStringList{QString()});
    for (int v = 0; v < 3; ++v) {
        const int category = n.venTotal(v);
        for (int a = 0; a < 3; ++a)
            within.setText(a + 2, v + 2,
                           category == 0 ? QStringLiteral("0%")
                                         : percentText(n.n[size_t(a)][size_t(v)] * 100.0 / category));
        within.setText(5, v + 2, QStringLiteral("100%"));
    }

    title(doc, QStringLiteral("Таблица соотношения ABC-VEN (относительно всего кол-ва)"));
    office::DocxTable& whole = crossTable(doc, 5, 70,
                                          {QString(), QStringLiteral("V"), QStringLiteral("E"), QStringLiteral("N"),
                                           QString()},
                                          classes + QStringList{QString()});
    const int total = n.total();
    auto share = [total](int count) { return total == 0 ? 0.0 : count * 100.0 / total; };
    std::array<double, 3> columnSum{}, rowSum{};
    for (int a = 0; a < 3; ++a)
        for (int v = 0; v < 3; ++v) {
            const double p = share(n.n[size_t(a)][size_t(v)]);
            whole.setText(a + 2, v + 2, percentText(p));
            columnSum[size_t(v)] += p;
            rowSum[size_t(a)] += p;
        }
    for (int i = 0; i < 3; ++i) {
        whole.setText(5, i + 2, percentText(columnSum[size_t(i)]));
        whole.setText(i + 2, 5, percentText(rowSum[size_t(i)]));
    }
    whole.setText(5, 5, QStringLiteral("100%"));
}

void writeReport(const ReportContext& context, const std::vector<ResultRow>& rows, const QString& path) {
    if (int(rows.size()) < kMinReportRows) throw Error(ErrorCode::BadInput, kTooFewRows);
    office::DocxDocument doc;
    buildReport(doc, context, rows);
    doc.save(path);
}

QString textExportPath(const QString& chosen) { return chosen + QStringLiteral(".txt"); }

int writeResultText(Db& db, const QString& path) {
    const ResultSet rs = db.query(QStringLiteral(
        "SELECT id, name, torg, formVip, summa, ven, abc, Depatment, otkuda FROM abc_vrem2 ORDER BY id"));
    QByteArray out;
    out.reserve(rs.size() * 96);
    for (const Row& r : rs) {
        for (int c = 0; c < r.size(); ++c) {
            if (c > 0) out += ';';
            if (r.isNull(c)) {
                out += "\\N";
                continue;
            }
            for (const char ch : r.bytes(c)) {
                if (ch == '\\' || ch == ';' || ch == '\r') out += '\\';
                if (ch == '\0') out += "\\0";
                else out += ch;
            }
        }
        out += "\r\n";
    }
    // NewOnly refuses a name that exists, also one made between our look and our write.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(path)) throw Error(ErrorCode::Io, kTextFileExists, path);
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), path + QStringLiteral(": ") + f.errorString());
    }
    if (f.write(out) != out.size() || !f.flush()) {
        const QString why = f.errorString();
        f.remove();
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), path + QStringLiteral(": ") + why);
    }
    return rs.size();
}

QString documentsFolder(const Home& home) {
    const QString folder = home.file(QStringLiteral("documents"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace medorin::abcven
