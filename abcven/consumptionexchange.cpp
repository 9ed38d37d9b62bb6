#include "abcven/consumptionexchange.h"

#include "db/bulkinsert.h"
#include "db/cp1251.h"
#include "db/db.h"
#include "db/sqltext.h"
#include "error.h"
#include "textformat.h"
#include "crashpoint.h"
#include "db/namedlock.h"
#include "scratch.h"

namespace medorin::abcven {

namespace {

using office::Cell;
using office::CellType;

constexpr int kOwnColumns = 12;
constexpr int kForeignColumns = 10;
constexpr int kProgressStep = 256;
// Lines per statement: the progress moves and a failure part-way is cleaned up by the batch GUID.
constexpr int kRowsPerInsert = 1000;
// Indexes are rebuilt after a batch of at least kRebuildMinLines when the table holds at most
// kRebuildRatio lines per line of it.
constexpr int kRebuildMinLines = 1000;
constexpr int kRebuildRatio = 4;

void report(const Progress& progress, int done, int total) {
    if (progress && (done % kProgressStep == 0 || done == total)) progress(done, total);
}

// A row that does not fit: which row and column, for the details of the error.
[[noreturn]] void unfit(int row, int column, const QString& what) {
    throw Error(ErrorCode::BadInput, QStringLiteral("Строка %1, столбец %2: %3").arg(QString::number(row), QString::number(column), what));
}

QString cellText(const Cell& c) { return c.type() == CellType::Text ? c.text() : c.plainText(); }

// A number cell, or a text that is a number ("12,50" as the entry window reads it). Empty gives
// nullopt when allowed.
std::optional<double> cellNumber(const Cell& c, int row, int column, bool emptyAllowed) {
    switch (c.type()) {
    case CellType::Number: return c.number();
    case CellType::Text:
        if (c.text().trimmed().isEmpty() && emptyAllowed) return std::nullopt;
        if (auto v = priceValue(c.text().trimmed())) return v;
        unfit(row, column, QStringLiteral("не число: ") + c.text());
    case CellType::Empty:
        if (emptyAllowed) return std::nullopt;
        unfit(row, column, QStringLiteral("нет числа"));
    default: unfit(row, column, QStringLiteral("не число: ") + c.plainText());
    }
}

QDateTime textDateTime(const QString& text) {
    const QString t = text.trimmed();
    for (const char* f : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy H:mm:ss", "yyyy-MM-dd HH:mm:ss", "dd.MM.yyyy HH:mm"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid()) return dt;
    }
    for (const char* f : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd.MM.yy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid()) return QDateTime(d, QTime(0, 0));
    }
    return {};
}

// A date (or date and time) cell, a serial day number, or a text in a usual date form. The day
// and time stand as the sheet has them: no time zone is involved.
std::optional<office::DayTime> cellDateTime(const Cell& c, int row, int column, bool emptyAllowed) {
    office::DayTime dt;
    switch (c.type()) {
    case CellType::Date:
    case CellType::Number: dt = office::serialDayTime(c.number()); break;
    case CellType::Text: {
        if (c.text().trimmed().isEmpty() && emptyAllowed) return std::nullopt;
        const QDateTime parsed = textDateTime(c.text());
        dt = {parsed.date(), parsed.time()};
        break;
    }
    case CellType::Empty:
        if (emptyAllowed) return std::nullopt;
        unfit(row, column, QStringLiteral("нет даты"));
    default: break;
    }
    if (!dt.isValid() || dt.date.year() < 1000 || dt.date.year() > 9999)
        unfit(row, column, QStringLiteral("не дата: ") + c.plainText());
    return dt;
}

// The columns both imports fill, in this order.
const QStringList kImportColumns{QStringLiteral("Name_MNN"), QStringLiteral("Name_torg"), QStringLiteral("Lek_forma"),
                                 QStringLiteral("Quantity"), QStringLiteral("Price_one"), QStringLiteral("VEN"),
                                 QStringLiteral("Dopolnit"), QStringLiteral("Depatment"), QStringLiteral("Date_"),
                                 QStringLiteral("otkuda"), QStringLiteral("date_post"), QStringLiteral("guid"),
                                 QStringLiteral("guid_import")};
const QString kLinesTable = QStringLiteral("`abc_ven`");

// Keeping four indexes up to date line by line costs far more than rebuilding them by sorting
// once, as long as the batch is not small beside what the table already holds. Keys are only
// switched off and on again: queries stay right meanwhile (only slower), and an account without
// the right to do it simply stores the slow way.
bool keysOff(Db& db, qsizetype lines) {
    if (lines < kRebuildMinLines) return false;
    const qlonglong stored = db.scalar(QStringLiteral("SELECT COUNT(*) FROM `abc_ven`")).toLongLong();
    if (stored > qlonglong(lines) * kRebuildRatio) return false;
    try {
        db.exec(QStringLiteral("ALTER TABLE `abc_ven` DISABLE KEYS"));
        return true;
    } catch (const Error&) {
        return false;
    }
}

void keysOn(Db& db) { enableKeys(db, kLinesTable); }

void addNumber(BulkInsert& rows, const std::optional<double>& v) {
    if (v) rows.addNumber(*v);
    else rows.addNull();
}

// Stores the lines held by rows (already checked) as one batch. The batch is listed as in
// progress before its first line and holds its named lock meanwhile, so that a crash part-way
// leaves a batch the next start removes whole (scratch.h); it is complete once its row says so.
// A failure on the way removes what was stored before it is passed on.
void storeBatch(Db& db, BulkInsert& rows, const QString& batchGuid, const Progress& progress) {
    NamedLock lock(db, scratch::batchLock(batchGuid));
    db.exec(QStringLiteral("INSERT INTO `abc_import` (`date_import`, `autor_data`, `comment`, `in_progress`) "
                           "VALUES (now(), ?, NULL, 1)"),
            {batchGuid});
    crashPoint("consumption-registered");
    bool rebuild = false;
    try {
        const qint64 total = rows.rowsHeld();
        rebuild = keysOff(db, total);
        rows.setAfterStatement([&](qint64 stored) {
            crashPoint("consumption-insert");
            if (progress) progress(int(stored), int(total));
        });
        rows.flush();
        if (rebuild) keysOn(db);
        db.exec(QStringLiteral("UPDATE `abc_import` SET `in_progress` = 0 WHERE `autor_data` = ?"), {batchGuid});
        crashPoint("consumption-complete");
    } catch (...) {
        db.exec(QStringLiteral("DELETE FROM `abc_ven` WHERE `guid_import` = ?"), {batchGuid});
        db.exec(QStringLiteral("DELETE FROM `abc_import` WHERE `autor_data` = ?"), {batchGuid});
        if (rebuild) {
            try {
                keysOn(db);
            } catch (const Error&) {
                // The lines are gone again; the first failure is the one worth reporting.
            }
        }
        throw;
    }
}

// The cells of a row as far as the sheet has them, the rest empty.
const Cell& cellAt(const std::vector<Cell>& row, int column) {
    static const Cell empty;
    return size_t(column - 1) < row.size() ? row[size_t(column - 1)] : empty;
}

bool rowEmpty(const std::vector<Cell>& row, int columns) {
    for (int c = 1; c <= columns; ++c) {
        const Cell& cell = cellAt(row, c);
        if (!(cell.isEmpty() || (cell.type() == CellType::Text && cell.text().trimmed().isEmpty()))) return false;
    }
    return true;
}

} // namespace

int exportLines(Db& db, office::Workbook& workbook, bool usePeriod, const QDate& from, const QDate& to,
                const Progress& progress) {
    const QString select = QStringLiteral(
        "SELECT `Name_MNN`, `Name_torg`, `Lek_forma`, `Quantity`, `Price_one`, `VEN`, `Dopolnit`, `Depatment`, "
        "`Date_`, `otkuda`, `date_post`, `guid` FROM `abc_ven`");
    const ResultSet rs = usePeriod
                             ? db.query(select + QStringLiteral(" WHERE `Date_` BETWEEN ? AND ? ORDER BY `Auto`"), {from, to})
                             : db.query(select + QStringLiteral(" ORDER BY `Auto`"));
    std::vector<std::vector<Cell>> rows;
    rows.reserve(size_t(rs.size()));
    int done = 0;
    for (const Row& r : rs) {
        std::vector<Cell> cells(kOwnColumns);
        for (int c : {0, 1, 2, 5, 6, 7, 9, 11}) cells[size_t(c)] = Cell::text(r.text(c));
        if (!r.isNull(3)) cells[3] = Cell::text(office::plainNumber(r.number(3)));
        if (!r.isNull(4)) cells[4] = Cell::money(r.number(4));
        const QDate date = r.date(8);
        if (date.isValid()) cells[8] = Cell::date(date);
        const QDateTime posted = r.dateTime(10);
        if (posted.isValid()) cells[10] = Cell::dateTime(posted);
        rows.push_back(std::move(cells));
        report(progress, ++done, rs.size());
    }
    office::Worksheet& sheet = workbook.sheet(0);
    if (!rows.empty()) sheet.setRange(1, 1, rows);
    sheet.setCell(kMarkerRow, kMarkerColumn, Cell::text(kWorkbookMarker));
    return rs.size();
}

ImportResult importOwn(Db& db, const office::SheetData& sheet, const Progress& progress) {
    const Cell& marker = sheet.cell(kMarkerRow, kMarkerColumn);
    if (marker.type() != CellType::Text || marker.text().trimmed() != kWorkbookMarker)
        throw Error(ErrorCode::BadInput, kNotOurWorkbook);
    ImportResult result{newGuid(), 0};
    const QByteArray batch = result.batchGuid.toLatin1();
    BulkInsert rows(db, kLinesTable, kImportColumns, kRowsPerInsert);
    for (int row = 1; row <= sheet.rowCount(); ++row) {
        const std::vector<Cell>& cells = sheet.row(row);
        if (rowEmpty(cells, kOwnColumns)) continue;
        auto text = [&](int c) { rows.addText(cellText(cellAt(cells, c))); };
        text(1);
        text(2);
        text(3);
        addNumber(rows, cellNumber(cellAt(cells, 4), row, 4, true));
        addNumber(rows, cellNumber(cellAt(cells, 5), row, 5, true));
        text(6);
        text(7);
        text(8);
        const auto date = cellDateTime(cellAt(cells, 9), row, 9, true);
        rows.addDate(date ? date->date : QDate());
        text(10);
        const auto posted = cellDateTime(cellAt(cells, 11), row, 11, true);
        if (posted) rows.addDateTime(posted->date, posted->time);
        else rows.addNull();
        if (cellText(cellAt(cells, 12)).trimmed().isEmpty()) rows.addNull();
        else text(12);
        rows.addEncoded(batch);
        rows.endRow();
    }
    result.lines = int(rows.rowsHeld());
    storeBatch(db, rows, result.batchGuid, progress);
    return result;
}

ImportResult importForeign(Db& db, const office::SheetData& sheet, int skip, const QString& userGuid,
                           const Progress& progress) {
    ImportResult result{newGuid(), 0};
    const QByteArray batch = result.batchGuid.toLatin1();
    try {
        BulkInsert rows(db, kLinesTable, kImportColumns, kRowsPerInsert);
        // One moment of the server's clock for the whole batch.
        const QByteArray now = db.scalar(QStringLiteral("SELECT NOW()")).toLatin1();
        const QByteArray user = cp1251::encode(userGuid);
        for (int row = std::max(skip, 0) + 1; row <= sheet.rowCount(); ++row) {
            const std::vector<Cell>& cells = sheet.row(row);
            if (rowEmpty(cells, kForeignColumns)) continue;
            auto text = [&](int c) { rows.addText(cellText(cellAt(cells, c))); };
            // Columns: MNN, TORG, Forma_vipuska, Quant, Price, VEN, Otdel, ist_fin, ATX, date_inf.
            text(1);
            text(2);
            text(3);
            addNumber(rows, cellNumber(cellAt(cells, 4), row, 4, false));
            addNumber(rows, cellNumber(cellAt(cells, 5), row, 5, false));
            text(6);
            text(9);
            text(7);
            rows.addDate(cellDateTime(cellAt(cells, 10), row, 10, false)->date);
            text(8);
            rows.addEncoded(now);
            if (user.isEmpty()) rows.addNull();
            else rows.addEncoded(user);
            rows.addEncoded(batch);
            rows.endRow();
        }
        result.lines = int(rows.rowsHeld());
        storeBatch(db, rows, result.batchGuid, progress);
    } catch (const Error& e) {
        throw Error(ErrorCode::BadInput, kForeignUnfit, e.message() + (e.detail().isEmpty() ? QString() : u' ' + e.detail()));
    }
    return result;
}

void recordBatch(Db& db, const QString& batchGuid, const QString& comment) {
    db.exec(QStringLiteral("UPDATE `abc_import` SET `comment` = ? WHERE `autor_data` = ?"), {comment, batchGuid});
    if (db.affectedRows() == 0 &&
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM `abc_import` WHERE `autor_data` = ?"), {batchGuid}) == QStringLiteral("0"))
        db.exec(QStringLiteral("INSERT INTO `abc_import` (`date_import`, `autor_data`, `comment`) VALUES (now(), ?, ?)"),
                {batchGuid, comment});
}

std::vector<Batch> batches(Db& db) {
    std::vector<Batch> out;
    for (const Row& r : db.query(QStringLiteral(
             "SELECT `id`, `date_import`, `autor_data`, `comment` FROM `abc_import` WHERE `in_progress` = 0 ORDER BY `id`")))
        out.push_back({r.integer(0), r.dateTime(1),
                       r.text(2), r.text(3)});
    return out;
}

int removeBatch(Db& db, const QString& batchGuid) {
    db.exec(QStringLiteral("DELETE FROM `abc_ven` WHERE `guid_import` = ?"), {batchGuid});
    const int lines = int(db.affectedRows());
    db.exec(QStringLiteral("DELETE FROM `abc_import` WHERE `autor_data` = ?"), {batchGuid});
    return lines;
}

std::vector<Line> batchLines(Db& db, const QString& batchGuid) {
    std::vector<Line> out;
    for (const Row& r : db.query(QStringLiteral("SELECT `Auto`, `Name_MNN`, `Name_torg`, `Lek_forma`, `Quantity`, "
                                                "`Price_one`, `VEN`, `Depatment`, `otkuda`, `Date_`, `Dopolnit` "
                                                "FROM `abc_ven` WHERE `guid_import` = ? ORDER BY `Auto`"),
                                 {batchGuid}))
        out.push_back({r.integer(0), r.text(1), r.text(2), r.text(3), r.number(4), r.number(5), r.text(6), r.text(7),
                       r.text(8), r.date(9), r.text(10)});
    return out;
}

QStringList sampleHeaders() {
    return {QStringLiteral("MNN"),  QStringLiteral("TORG"),  QStringLiteral("Forma_vipuska"), QStringLiteral("Quant"),
            QStringLiteral("Price"), QStringLiteral("VEN"), QStringLiteral("Otdel"), QStringLiteral("ist_fin"),
            QStringLiteral("ATX"),  QStringLiteral("date_inf")};
}

void fillSample(office::Worksheet& sheet) {
    const QStringList explanations{
        QStringLiteral("В ячейке №1 указывают международное наименование препарата."),
        QStringLiteral("В ячейке №2 указывают торговое наименование препарата."),
        QStringLiteral("В ячейке №3 указывают форму выпуска препарата."),
        QStringLiteral("В ячейке №4 указывают количество единиц товара (упаковки)."),
        QStringLiteral("В ячейке №5 указывают цену одной единици товара."),
        QStringLiteral("В ячейке №6 указывают категорию VEN (один символ латиницей)."),
        QStringLiteral("В ячейке №7 указывают отделение (куда ушел товар). Если это товар прихода в аптеку то пишут "
                       "\"без отделения\"."),
        QStringLiteral("В ячейке №8 указывают источник финансирования. Это могут быть слова: бюджет, ФОМС и.т.д."),
        QStringLiteral("В ячейке №9 указывают код группы АТХ (Анатомо-Терапевтически-Химическая классификация). Код "
                       "состоит из семи символов, в некоторых случаях меньше."),
        QStringLiteral("В ячейке №10 указывают дату прихода, расхода, в рамках которой можно будет сделать срез при "
                       "анализе.")};
    const QStringList headers = sampleHeaders();
    const double widths[] = {20, 20, 20, 20, 20, 20, 30, 30, 40, 30};
    for (int c = 1; c <= kForeignColumns; ++c) {
        sheet.setCell(1, c, Cell::text(headers[c - 1]));
        sheet.setCell(2, c, Cell::text(explanations[c - 1]));
        sheet.setColumnWidth(c, widths[c - 1]);
    }
    sheet.setRowWrap(2);
}

} // namespace medorin::abcven
