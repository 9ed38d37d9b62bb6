#include "adverse/notificationcard.h"

#include "adverse/notificationtext.h"
#include "adverse/sqlrecord.h"
#include "db/db.h"
#include "error.h"
#include "home.h"
#include "office/excel.h"
#include "office/workbook.h"
#include "session.h"
#include "textformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace medorin::adverse {
namespace {

using office::Cell;
using office::FontChange;

const QString Mark = QStringLiteral(".V");
const QString SheetName = QStringLiteral("карта-извещение");

// A stored date column in the short date format ("" for NULL or the zero date).
QString dateText(const QVariant& value) {
    const QDate d = QDate::fromString(value.toString(), Qt::ISODate);
    return d.isValid() ? formatShortDate(d) : QString();
}

// Goes to named cells, writes values and applies the marking styles.
class CardFiller {
public:
    CardFiller(office::Workbook& book, office::Worksheet& sheet) : m_book(book), m_sheet(sheet) {}

    void value(const char* name, const QString& v) {
        const office::NamedCell c = at(name);
        m_sheet.setCell(c.row, c.column, Cell::text(v));
    }
    void rightOf(const char* name, const QString& v) {
        const office::NamedCell c = at(name);
        m_sheet.setCell(c.row, c.column + 1, Cell::text(v));
    }
    enum class Style { A, APrime, B, C, D, E };
    void mark(const char* name, Style style) {
        const office::NamedCell c = at(name);
        const FontChange boldUnderlined{.bold = true, .underline = true};
        switch (style) {
        case Style::A:
        case Style::APrime:
            m_sheet.setCell(c.row, c.column, Cell::text(Mark));
            if (style == Style::A) m_sheet.setFont(c.row, c.column, {.size = 10.0, .bold = true});
            else m_sheet.setFont(c.row, c.column, {.bold = true});
            m_sheet.setFont(c.row, c.column + 1, boldUnderlined);
            break;
        case Style::B:
            m_sheet.setCell(c.row, c.column, Cell::text(Mark));
            m_sheet.setFont(c.row, c.column + 1, {.size = 10.0, .bold = true});
            break;
        case Style::C:
            m_sheet.setCell(c.row, c.column, Cell::text(Mark));
            m_sheet.setFont(c.row, c.column + 1, boldUnderlined);
            break;
        case Style::D:
            m_sheet.setFont(c.row, c.column, {.size = 10.0});
            m_sheet.setFont(c.row, c.column + 1, boldUnderlined);
            break;
        case Style::E:
            m_sheet.setFont(c.row, c.column, boldUnderlined);
            m_sheet.setCell(c.row, c.column + 1, Cell::text(Mark));
            break;
        }
    }
    // One of several cells by the stored code: style on the cell whose code matches.
    void choice(const QString& code, std::initializer_list<std::pair<const char*, const char*>> cells, Style style) {
        for (const auto& [value, name] : cells)
            if (code == QLatin1String(value)) mark(name, style);
    }

private:
    office::NamedCell at(const char* name) { return m_book.requireNamed(QLatin1String(name)); }
    office::Workbook& m_book;
    office::Worksheet& m_sheet;
};

using Style = CardFiller::Style;

void fill(CardFiller& f, const Record& r, const QList<Record>& concomitant, const CardReporter& rep,
          const QString& signGuid, const QDate& today) {
    f.value("adduch", QStringLiteral("Адрес учреждения: ") + rep.region + QStringLiteral(", ") + rep.town +
                          QStringLiteral(", ") + rep.address);
    f.value("dolj", QStringLiteral("Должность и место работы: ") + rep.position + QStringLiteral(", ") + rep.workPlace);
    f.value("date_soob", formatShortDate(today));
    f.value("fiovrach", rep.surname + u' ' + rep.name + u' ' + rep.patronymic);
    f.value("phone", rep.phone);
    f.value("sign", signGuid);
    f.value("ONPR", QStringLiteral("Описание НПР: ") + withoutLineBreaks(columnText(r, "Opisanie_NPR")));
    const QString outcome = columnText(r, "Ishod_NPR");
    static const char* const outcomes[] = {"ISSHODa", "ISSHODb", "ISSHODc", "ISSHODd",
                                           "ISSHODe", "ISSHODf", "ISSHODg", "ISSHODh"};
    for (int i = 0; i < 8; ++i)
        if (outcome == QString::number(i + 1)) f.mark(outcomes[i], Style::A);
    if (outcome == QLatin1String("9")) {
        f.rightOf("ISSHODh0", columnText(r, "dr_ischod"));
        f.mark("ISSHODh0_", Style::APrime);
    }
    f.value("MNN", withoutLineBreaks(untaggedName(columnText(r, "mnn"))));
    f.value("TORG", withoutLineBreaks(untaggedName(columnText(r, "Torg_name"))));
    f.value("Ser_number", withoutLineBreaks(columnText(r, "Ser_number")));
    f.value("put_vvedenija_", withoutLineBreaks(columnText(r, "put_vvedenija")));
    f.value("Pokazania_", withoutLineBreaks(columnText(r, "Pokazania")));
    f.choice(columnText(r, "otmena_ischeznovenie"), {{"1", "yes11"}, {"0", "no11"}, {"?", "unk11"}}, Style::B);
    f.choice(columnText(r, "povtor"), {{"1", "yes12"}, {"0", "no12"}, {"?", "unk12"}}, Style::B);
    f.choice(columnText(r, "Gde"), {{"amb", "amb"}, {"stac", "stac"}, {"samo", "samo"}}, Style::A);
    const QString kind = columnText(r, "firstsecond");
    if (kind == QLatin1String("1")) f.mark("first", Style::C);
    if (kind == QLatin1String("2")) {
        f.mark("second", Style::C);
        f.value("second2", dateText(r.value(QStringLiteral("date_first"))));
    }
    f.value("fio", columnText(r, "fio"));
    f.value("nAmb", columnText(r, "numb_histori"));
    f.value("vozr", columnText(r, "age"));
    f.value("ves", columnText(r, "weight"));
    f.value("rost", columnText(r, "growth"));
    f.choice(columnText(r, "sex"), {{"m", "sex"}, {"g", "sex2"}}, Style::D);
    f.value("vendor", withoutLineBreaks(untaggedName(columnText(r, "Firm_proizv"))));
    f.value("day_dose", columnText(r, "Dose_razovaja") + QStringLiteral(" * ") + columnText(r, "Chastota_primenenia"));
    f.value("Date_nazn", dateText(r.value(QStringLiteral("Date_nazn"))));
    static const char* const rows[5][6] = {
        {"other", "other2", "other3", "other4", "other5_1", "other6_1"},
        {"other21", "other22", "other23", "other24", "other25_", "other26_"},
        {"other31", "other32", "other33", "other34", "other35_", "other36_"},
        {"other41", "other42", "other43", "other44", "other45_", "other46_"},
        {"other51", "other52", "other53", "other54", "other55_", "other56_"},
    };
    for (int i = 0; i < 5 && i < concomitant.size(); ++i) {
        const Record& c = concomitant[i];
        f.value(rows[i][0], columnText(c, "mnn"));
        f.value(rows[i][1], columnText(c, "torg"));
        f.value(rows[i][2], columnText(c, "put_vved"));
        f.value(rows[i][3], dateText(c.value(QStringLiteral("date_in"))));
        f.value(rows[i][4], columnText(c, "date_out_NV") == QLatin1String("1") ? QStringLiteral("продолжает")
                                                                          : dateText(c.value(QStringLiteral("date_out"))));
        f.value(rows[i][5], withoutLineBreaks(columnText(c, "pokaz")));
    }
    f.choice(columnText(r, "Meri_korrekcii"),
             {{"1", "mer1"}, {"2", "mer2"}, {"3", "mer3"}, {"4", "mer14"}, {"5", "mer5"}, {"6", "mer6"}}, Style::A);
    f.rightOf("mer7", columnText(r, "dr_meri_korrekcii"));
    if (columnText(r, "Meri_korrekcii") == QLatin1String("7")) f.mark("mer8", Style::A);
    f.value("date_obn", columnText(r, "date_obn"));
    f.value("date_nach", QStringLiteral("Дата начала НПР:") + columnText(r, "date_nach"));
    f.value("date_razr", QStringLiteral("Дата разрешения:") + columnText(r, "date_razr"));
    f.value("dop_lt_", withSemicolons(columnText(r, "Kakie_dla_korrekcii")));
    if (columnText(r, "beremennost") == QLatin1String("1")) f.mark("berem", Style::E);
    f.choice(columnText(r, "Gepatit"), {{"1", "liver0"}, {"0", "liver2"}, {"?", "liver3"}}, Style::B);
    f.choice(columnText(r, "pochka"), {{"1", "pochka0"}, {"0", "pochka2"}, {"?", "pochka3"}}, Style::B);
    if (columnText(r, "allergia") == QLatin1String("1"))
        f.value("allergia",
                QStringLiteral("Аллергия (указать на что): ") + withoutLineBreaks(columnText(r, "dop_anamnes")));
}

bool markWhere(Db& db, const QVariant& id) {
    if (!id.isValid() || id.isNull() || id.toString().isEmpty()) return false;
    db.exec(QStringLiteral("UPDATE inf_adverse SET excel_print=?"), {QStringLiteral("0")});
    db.exec(QStringLiteral("UPDATE inf_adverse SET excel_print=? WHERE id=?"), {QStringLiteral("1"), id.toLongLong()});
    return true;
}

QString replaceBreaks(const QString& text, const QString& with) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), with);
    // a lone LF or CR (text typed on this system) is a line break as well
    t.replace(u'\n', with);
    t.replace(u'\r', with);
    return t;
}

} // namespace

CardReporter activeReporter(const ActiveUser& a) {
    return {a.obl_fed, a.town, a.adress_uchr, a.dolgnos, a.work_place, a.fio_f, a.fio_i, a.fio_o, a.phone_work};
}

CardReporter storedReporter(Db& db, const QString& dataKey1, const QString& guidVrach, const QString& activeRegion) {
    const ActiveUser p = readUserProfile(db, dataKey1, guidVrach);
    CardReporter r = activeReporter(p);
    r.region = activeRegion;
    return r;
}

bool markForPrint(Db& db, const QString& guid) {
    return markWhere(db, db.scalar(QStringLiteral("SELECT id FROM inf_adverse WHERE guid=?"), {guid}));
}

bool markNewestForPrint(Db& db) { return markWhere(db, db.scalar(QStringLiteral("SELECT MAX(id) FROM inf_adverse"))); }

QString cardTemplatePath(const Home& home) {
    const QString target = home.file(QStringLiteral("template/") + QLatin1String(CardTemplateName));
    if (QFileInfo::exists(target)) return target;
    const QString delivered = Home::deliveredTemplateDir() + u'/' + QLatin1String(CardTemplateName);
    if (!QFileInfo::exists(delivered))
        throw Error(ErrorCode::NotFound, QStringLiteral("Нет шаблона карты-извещения"), delivered);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(delivered, target))
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось скопировать шаблон карты-извещения"), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

QString cardFileBase(const QString& fio, const QDate& today) {
    // a file name holds 255 bytes: a long name (150 Cyrillic letters are 300) is shortened
    QString patient = fio;
    while (patient.toUtf8().size() > 200) patient.chop(1);
    QString name = patient + u' ' + formatShortDate(today);
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'_';
    qsizetype start = 0;
    while (start < name.size() && (name[start] == u'.' || name[start].isSpace())) ++start;
    name = name.mid(start);
    return name.isEmpty() ? QStringLiteral("извещение") : name;
}

QString withoutLineBreaks(const QString& text) { return replaceBreaks(text, QStringLiteral(" ")); }
QString withSemicolons(const QString& text) { return replaceBreaks(text, QStringLiteral("; ")); }

CardResult printCard(Db& db, const Home& home, const CardReporter& reporter, const QString& signGuid, const QDate& today,
                     const QString& outPath) {
    const QString folder = home.file(QStringLiteral("Side effect"));
    if (!QDir().mkpath(folder))
        throw Error(ErrorCode::Io, QStringLiteral("Не создана директория ") + home.path() + QStringLiteral("Side effect") +
                                       QStringLiteral("Создайте ее вручную."));
    const QList<Record> marked =
        readRecords(db, QStringLiteral("SELECT * FROM inf_adverse WHERE excel_print=?"), {QStringLiteral("1")});
    if (marked.size() != 1) return {};
    const Record& r = marked.first();
    const QList<Record> concomitant = readRecords(
        db,
        QStringLiteral("SELECT `mnn` , `torg` , `doza` , `put_vved` , `date_in` , `date_out` , `pokaz`, `date_out_NV` "
                       "FROM inf_adverse_add WHERE guid_main=?"),
        {columnText(r, "guid")});

    const QString password = home.setting(QLatin1String(CardPasswordKey), QLatin1String(CardPasswordDefault));
    const QString path = outPath.isEmpty()
                             ? office::freeFileName(folder, cardFileBase(columnText(r, "fio"), today), QStringLiteral(".xlsx"))
                             : outPath;
    return writeCard(cardTemplatePath(home), password, r, concomitant, reporter, signGuid, today, path);
}

CardResult writeCard(const QString& templatePath, const QString& password, const Record& notification,
                     const QList<Record>& concomitant, const CardReporter& reporter, const QString& signGuid,
                     const QDate& today, const QString& path) {
    office::Workbook book = office::Workbook::fromTemplate(templatePath);
    office::Worksheet& sheet = book.sheet(SheetName);
    sheet.unprotect(password);
    CardResult result;
    CardFiller filler(book, sheet);
    try {
        fill(filler, notification, concomitant, reporter, signGuid, today);
    } catch (const Error& e) {
        // the cells filled so far are kept; the caller says the card is incomplete
        result.fillError = e.fullText();
    }
    sheet.protect(password);
    book.saveAs(path);
    result.path = path;
    return result;
}

} // namespace medorin::adverse
