#pragma once
// Where the parts of an .xlsx package are: the workbook, its sheets in order, shared strings
// and styles, found through the package relationships rather than assumed names.
#include "office/zipfile.h"

#include <QString>
#include <vector>

namespace medorin::office {

struct XlsxSheetPart {
    QString name;
    QString path; // inside the zip
};

struct XlsxPackage {
    QString workbookPath;
    QString workbookRelsPath;
    std::vector<XlsxSheetPart> sheets;
    QString sharedStringsPath; // "" when the workbook has none
    QString stylesPath;
    bool date1904 = false;

    static XlsxPackage locate(const ZipReader& zip);
};

// "worksheets/sheet1.xml" relative to "xl/workbook.xml" -> "xl/worksheets/sheet1.xml".
QString resolvePartPath(const QString& sourcePart, const QString& target);
// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
QString relsPathOf(const QString& part);
// Whether a number format (built-in id or format code) shows a date or time.
bool isDateFormat(int numFmtId, const QString& code);

} // namespace medorin::office
