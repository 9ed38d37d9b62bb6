/*
 * Reads one sheet of a legacy .xls workbook through FreeXL into SheetData, either in this process
 * or by running the medorin-xlsread helper and decoding its answer. The helper side (runXlsHelper)
 * and the caller side (runHelper, readStatus, the *Isolated readers) share one QDataStream
 * protocol: the magic number, a status of 0 or 1, then either sheet names, a sheet's cells, or an
 * error's code, message and detail. Run in the helper, a FreeXL crash or hang only shows up as an
 * abnormal exit or a timeout, both reported as a damaged workbook.
 */
#include "office/xlsinprocess.h"

#include "core/error.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <freexl.h>

namespace medorin::office {
namespace {

QString msg(const char16_t* text) { return QString::fromUtf16(text); }

// Owns one FreeXL handle: the constructor opens and checks the file and throws on failure, and the
// destructor closes the handle.
class FreeXl {
public:
    explicit FreeXl(const QString& path) {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (rc != FREEXL_OK) {
            // FreeXL may hand back a half-built workbook with the error
            if (m_handle) freexl_close(m_handle);
            m_handle = nullptr;
            throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), QStringLiteral("%1: код FreeXL %2").arg(path).arg(rc));
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
            freexl_close(m_handle); // the destructor does not run for a constructor that throws
            m_handle = nullptr;
            throw Error(ErrorCode::FileFormat, msg(kProtectedWorkbook), path);
        }
    }
    ~FreeXl() {
        if (m_handle) freexl_close(m_handle);
    }
    const void* handle() const { return m_handle; }
    // A sheet whose name cannot be fetched gets a null string, so list positions still match
    // FreeXL's sheet indexes.
    QStringList names() const {
        unsigned int count = 0;
        freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
        QStringList out;
        for (unsigned int i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) == FREEXL_OK && name)
                out << QString::fromUtf8(name);
            else
                out << QString();
        }
        return out;
    }

private:
    const void* m_handle = nullptr;
};

// Fraction of a day, as spreadsheets store times: 12:00:00 is 43200000 / 86400000 = 0.5.
double timeFraction(const QTime& t) { return double(t.msecsSinceStartOfDay()) / 86400000.0; }

} // namespace

// index is zero-based and used only when byName is null; a name is matched case-insensitively and
// the last matching sheet wins, since the loop does not stop.
SheetData readXlsSheetInProcess(const QString& path, int index, const QString& byName) {
    const FreeXl xl(path);
    const QStringList names = xl.names();
    if (!byName.isNull()) {
        index = -1;
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(byName, Qt::CaseInsensitive) == 0) index = i;
        if (index < 0) throw Error(ErrorCode::NotFound, QStringLiteral("В книге нет листа «%1»").arg(byName), path);
    } else if (index < 0 || index >= names.size()) {
        // The message counts sheets from 1, so index 2 is reported as sheet №3.
        throw Error(ErrorCode::NotFound, QStringLiteral("В книге нет листа №%1").arg(index + 1), path);
    }
    const void* h = xl.handle();
    if (freexl_select_active_worksheet(h, static_cast<unsigned short>(index)) != FREEXL_OK)
        throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), path);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(h, &rows, &columns) != FREEXL_OK)
        throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), path);
    SheetData sheet;
    sheet.name = names[index];
    // FreeXL rows and columns start at 0, SheetData's at 1, hence the +1 on both when storing and
    // in error addresses.
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
                throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), QStringLiteral("%1: ячейка %2").arg(path, cellAddress(int(r) + 1, c + 1)));
            Cell cell;
            switch (v.type) {
            case FREEXL_CELL_INT: cell = Cell::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: cell = Cell::number(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: cell = Cell::text(QString::fromUtf8(v.value.text_value)); break;
            case FREEXL_CELL_DATE: cell = Cell::date(QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate)); break;
            case FREEXL_CELL_DATETIME:
                cell = Cell::dateTime(QDateTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                break;
            case FREEXL_CELL_TIME:
                cell = Cell::serialDate(timeFraction(QTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("HH:mm:ss"))));
                break;
            // Blank cells and any other value type are not stored.
            default: continue;
            }
            // A date string FreeXL gave that does not parse is reported with the cell's address
            // rather than stored as an invalid date.
            if (cell.type() == CellType::Date && !cell.dateTime().isValid())
                throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), QStringLiteral("%1: дата в %2").arg(path, cellAddress(int(r) + 1, c + 1)));
            sheet.set(int(r) + 1, c + 1, std::move(cell));
        }
    }
    sheet.trim();
    return sheet;
}

namespace {

constexpr quint32 kMagic = 0x4D584C53; // "MXLS"
// Two minutes for the helper to finish before it is killed.
constexpr int kHelperTimeoutMs = 120000;

// The error form of an answer: status 1, then code, message and detail, after the magic the caller
// already wrote.
void writeError(QDataStream& s, const Error& e) { s << qint32(1) << qint32(e.code()) << e.message() << e.detail(); }

// Collects everything the helper writes to standard output; an exit code of 1 is still a normal
// exit, so its error answer comes back here and is decoded by readStatus.
QByteArray runHelper(const QStringList& args, const QString& path) {
    // The helper is installed beside the running program.
    const QString helper = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() +
                           QStringLiteral("/medorin-xlsread");
    if (!QFileInfo(helper).isExecutable())
        throw Error(ErrorCode::Internal, QStringLiteral("Не найдена программа чтения книг Excel .xls"), helper);
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice()); // an unread pipe could stall the child
    p.start(helper, args);
    if (!p.waitForStarted())
        throw Error(ErrorCode::Internal, QStringLiteral("Не удалось запустить программу чтения книг Excel .xls"), helper);
    QByteArray out;
    QDeadlineTimer deadline(kHelperTimeoutMs);
    // Reading while the child runs, every 200 ms, keeps its output pipe from filling and blocking
    // it.
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), path + QStringLiteral(": чтение не закончилось за отведённое время"));
    }
    // Output written between the last poll and the exit is picked up here.
    out += p.readAllStandardOutput();
    // A crash inside the helper, for example in FreeXL, ends here as a damaged workbook.
    if (p.exitStatus() != QProcess::NormalExit)
        throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), path + QStringLiteral(": чтение файла прервано"));
    return out;
}

// Reads the helper's answer header: an error is thrown here.
void readStatus(QDataStream& s, const QString& path) {
    quint32 magic = 0;
    qint32 status = -1;
    s >> magic >> status;
    if (s.status() != QDataStream::Ok || magic != kMagic)
        throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), path + QStringLiteral(": нет ответа программы чтения"));
    if (status == 0) return;
    qint32 code = 0;
    QString message, detail;
    s >> code >> message >> detail;
    // An error code outside 0..Internal is not trusted and becomes a plain damaged-workbook error.
    if (s.status() != QDataStream::Ok || code < 0 || code > qint32(ErrorCode::Internal))
        throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), path);
    throw Error(ErrorCode(code), message, detail);
}

QStringList helperArgs(const QString& path, int index, const QString& byName) {
    QStringList args{path};
    // A null byName selects by index; an empty but non-null name still selects by name.
    if (!byName.isNull()) args << QStringLiteral("--name") << byName;
    else args << QStringLiteral("--index") << QString::number(index);
    return args;
}

} // namespace

QStringList xlsSheetNamesInProcess(const QString& path) { return FreeXl(path).names(); }

// The helper's body: a holds the arguments without the program name, so a[0] is the file. Every
// answer starts with the magic; any Error is turned into an error answer and exit code 1.
int runXlsHelper(const QStringList& a, QIODevice& device) {
    QDataStream s(&device);
    s.setVersion(QDataStream::Qt_6_0);
    s << kMagic;
    try {
        if (a.size() == 2 && a[1] == QStringLiteral("--names")) {
            const QStringList names = xlsSheetNamesInProcess(a[0]);
            s << qint32(0) << names;
            return 0;
        }
        SheetData sheet;
        if (a.size() == 3 && a[1] == QStringLiteral("--name")) sheet = readXlsSheetInProcess(a[0], 0, a[2]);
        else if (a.size() == 3 && a[1] == QStringLiteral("--index")) sheet = readXlsSheetInProcess(a[0], a[2].toInt(), QString());
        else throw Error(ErrorCode::BadInput, QStringLiteral("Использование: medorin-xlsread ФАЙЛ --index N | --name ИМЯ | --names"));
        // The count goes before the cells, so non-empty cells are counted in a first pass.
        qint32 count = 0;
        for (int r = 1; r <= sheet.rowCount(); ++r)
            for (const Cell& c : sheet.row(r)) count += c.isEmpty() ? 0 : 1;
        s << qint32(0) << sheet.name << count;
        for (int r = 1; r <= sheet.rowCount(); ++r) {
            const auto& row = sheet.row(r);
            for (int c = 1; c <= int(row.size()); ++c) {
                const Cell& cell = row[size_t(c - 1)];
                if (cell.isEmpty()) continue;
                // Every cell sends both its number and its text, whatever its type; the reader
                // picks one by the type byte.
                s << qint32(r) << qint32(c) << quint8(cell.type()) << cell.number() << cell.text();
            }
        }
        return 0;
    } catch (const Error& e) {
        writeError(s, e);
        return 1;
    }
}

// Rebuilds the sheet from the helper's answer; dates come back as serial numbers and booleans as a
// nonzero number.
SheetData readXlsSheetIsolated(const QString& path, int index, const QString& byName) {
    const QByteArray answer = runHelper(helperArgs(QFileInfo(path).absoluteFilePath(), index, byName), path);
    QDataStream s(answer);
    s.setVersion(QDataStream::Qt_6_0);
    readStatus(s, path);
    SheetData sheet;
    qint32 count = 0;
    s >> sheet.name >> count;
    for (qint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        qint32 r = 0, c = 0;
        quint8 type = 0;
        double number = 0;
        QString text;
        s >> r >> c >> type >> number >> text;
        // A cell address beyond the legacy format's 65536 rows or 256 columns stops reading; any
        // entries left unread make the check below throw.
        if (r < 1 || r > 65536 || c < 1 || c > 256) break;
        switch (CellType(type)) {
        case CellType::Text: sheet.set(r, c, Cell::text(text)); break;
        case CellType::Number: sheet.set(r, c, Cell::number(number)); break;
        case CellType::Date: sheet.set(r, c, Cell::serialDate(number)); break;
        case CellType::Boolean: sheet.set(r, c, Cell::boolean(number != 0)); break;
        case CellType::Empty: break;
        }
    }
    // A short or over-long answer is refused as a whole rather than returning a partial sheet.
    if (s.status() != QDataStream::Ok || !s.atEnd())
        throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), path + QStringLiteral(": неполный ответ программы чтения"));
    sheet.trim();
    return sheet;
}

// Same exchange as readXlsSheetIsolated with --names, whose answer after the status is only the
// list of names.
QStringList xlsSheetNamesIsolated(const QString& path) {
    const QByteArray answer = runHelper({QFileInfo(path).absoluteFilePath(), QStringLiteral("--names")}, path);
    QDataStream s(answer);
    s.setVersion(QDataStream::Qt_6_0);
    readStatus(s, path);
    QStringList names;
    s >> names;
    if (s.status() != QDataStream::Ok)
        throw Error(ErrorCode::FileFormat, msg(kDamagedWorkbook), path + QStringLiteral(": неполный ответ программы чтения"));
    return names;
}

} // namespace medorin::office
