/*
 * Finds where an .xlsx package keeps its parts, and offers path helpers and a date-format test for
 * cells. locate reads three small XML parts in turn. The package relationships name the workbook
 * part. The workbook's relationships map ids to part paths and pick out shared strings and styles
 * by type suffix. The workbook part gives the sheets in order and the 1904 flag. Names are
 * compared by local name, so any namespace prefix is accepted.
 */
#include "office/xlsxpackage.h"
#include "office/sheetreader.h"

#include "core/error.h"

#include <QDir>
#include <pugixml.hpp>

namespace medorin::office {
namespace {

// The whole part is held in memory and capped at 64 MiB; XML that does not parse becomes a
// damaged-workbook error naming the part.
pugi::xml_document parse(const ZipReader& zip, const QString& part) {
    const QByteArray data = zip.read(part, 64 << 20);
    pugi::xml_document doc;
    if (!doc.load_buffer(data.constData(), size_t(data.size())))
        throw Error(ErrorCode::FileFormat, QString::fromUtf16(kDamagedWorkbook), part);
    return doc;
}

const char* localName(const pugi::xml_node& n) {
    const char* name = n.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// A missing element gives an empty pugixml node, which has no children, so lookups chained through
// it simply find nothing.
pugi::xml_node child(const pugi::xml_node& parent, const char* local) {
    for (pugi::xml_node n : parent.children())
        if (std::strcmp(localName(n), local) == 0) return n;
    return {};
}

// Returns "" rather than null for an absent attribute, so results can go straight into strcmp or
// endsWith.
const char* attr(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_attribute a : n.attributes()) {
        const char* name = a.name();
        const char* colon = std::strchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0) return a.value();
    }
    return "";
}

bool endsWith(const char* s, const char* tail) {
    const size_t a = std::strlen(s), b = std::strlen(tail);
    return a >= b && std::strcmp(s + a - b, tail) == 0;
}

} // namespace

// With no slash, lastIndexOf gives -1 and the rels land at the root: "workbook.xml" ->
// "_rels/workbook.xml.rels".
QString relsPathOf(const QString& part) {
    const int slash = int(part.lastIndexOf(u'/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// cleanPath folds "..": "xl/workbook.xml" with "../customXml/item1.xml" gives
// "customXml/item1.xml".
QString resolvePartPath(const QString& sourcePart, const QString& target) {
    if (target.startsWith(u'/')) return QDir::cleanPath(target.mid(1));
    const int slash = int(sourcePart.lastIndexOf(u'/'));
    return QDir::cleanPath(sourcePart.left(slash + 1) + target);
}

XlsxPackage XlsxPackage::locate(const ZipReader& zip) {
    XlsxPackage p;
    p.workbookPath = QStringLiteral("xl/workbook.xml");
    // Without package relationships the conventional path stays; if there are several
    // officeDocument relationships, the last one wins.
    if (zip.contains(QStringLiteral("_rels/.rels"))) {
        const auto rels = parse(zip, QStringLiteral("_rels/.rels"));
        for (pugi::xml_node r : child(rels, "Relationships").children())
            if (endsWith(attr(r, "Type"), "/officeDocument"))
                p.workbookPath = resolvePartPath(QString(), QString::fromUtf8(attr(r, "Target")));
    }
    if (!zip.contains(p.workbookPath))
        throw Error(ErrorCode::FileFormat, QString::fromUtf16(kNotWorkbook), QStringLiteral("нет части книги"));
    p.workbookRelsPath = relsPathOf(p.workbookPath);

    std::vector<std::pair<QString, QString>> targets; // id -> part
    if (zip.contains(p.workbookRelsPath)) {
        const auto rels = parse(zip, p.workbookRelsPath);
        for (pugi::xml_node r : child(rels, "Relationships").children()) {
            // External targets point outside the package and are skipped.
            if (std::strcmp(attr(r, "TargetMode"), "External") == 0) continue;
            const QString target = resolvePartPath(p.workbookPath, QString::fromUtf8(attr(r, "Target")));
            const char* type = attr(r, "Type");
            if (endsWith(type, "/sharedStrings")) p.sharedStringsPath = target;
            else if (endsWith(type, "/styles")) p.stylesPath = target;
            targets.emplace_back(QString::fromUtf8(attr(r, "Id")), target);
        }
    }
    const auto wb = parse(zip, p.workbookPath);
    const pugi::xml_node workbook = child(wb, "workbook");
    const pugi::xml_node pr = child(workbook, "workbookPr");
    const QByteArray d1904 = attr(pr, "date1904");
    p.date1904 = d1904 == "1" || d1904 == "true";
    for (pugi::xml_node s : child(workbook, "sheets").children()) {
        // The sheet's r:id matches here by its local name "id"; a sheet with no matching
        // relationship is dropped.
        const QString id = QString::fromUtf8(attr(s, "id"));
        for (const auto& [rid, target] : targets)
            if (rid == id) p.sheets.push_back({QString::fromUtf8(attr(s, "name")), target});
    }
    if (p.sheets.empty())
        throw Error(ErrorCode::FileFormat, QString::fromUtf16(kDamagedWorkbook), QStringLiteral("в книге нет листов"));
    return p;
}

// Built-in ids in the listed ranges are dates whatever the code, other ids below 164 never are,
// and from 164 up the code is scanned: "yyyy-mm-dd" hits 'y', "[h]:mm" skips [h] then hits 'm',
// and "0.00;[Red]-0.00" reaches ';' first and is not a date.
bool isDateFormat(int id, const QString& code) {
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    if (id < 164 || code.isEmpty()) return false;
    // Only the first section (positive numbers) decides; quoted text, escapes and bracketed
    // parts ([Red], [$-419], elapsed [h]) are not date letters.
    bool inQuote = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (inQuote) {
            if (c == u'"') inQuote = false;
            continue;
        }
        // A backslash, underscore or asterisk takes the next character with it, so an escaped "\d"
        // is not counted as a date letter.
        if (c == u'"') inQuote = true;
        else if (c == u'\\' || c == u'_' || c == u'*') ++i;
        else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i);
            if (close < 0) return false;
            i = close;
        } else if (c == u';') return false;
        else {
            const QChar l = c.toLower();
            if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's') return true;
        }
    }
    return false;
}

} // namespace medorin::office
