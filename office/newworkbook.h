#pragma once
// New workbooks written as SpreadsheetML parts of our own. A large export is almost all cell XML,
// so each sheet is streamed row by row into a fast deflate instead of being built, written to a
// scratch file and compressed again: text as inline strings (no shared-string table to build),
// dates as serial numbers with a date format. A text that needs an "_xHHHH_" escape goes to a
// shared-string table instead, since some readers (openpyxl) decode escapes only there. Also the
// OOXML text encoding shared with template filling.
#include "office/cell.h"

#include <QString>

#include <string>
#include <vector>

namespace medorin::office {

class Worksheet;

// The number format a cell's value asks for.
enum class NumberKind { General, Money, Date, DateTime };
NumberKind kindOf(const Cell& c);

// Appends text as UTF-8 the way OOXML stores it: characters XML 1.0 cannot carry and a literal
// "_xHHHH_" as "_xHHHH_" escapes, a lone surrogate as U+FFFD. Xml::Content/Attribute also escape
// what markup would take (for XML written directly); Xml::None leaves that to an XML library.
// True when an "_xHHHH_" escape was written.
enum class Xml { None, Content, Attribute };
bool appendOoxmlText(std::string& out, const QString& text, Xml escaping);

struct NewSheet {
    const Worksheet* sheet;
    bool withPassword; // protected with a non-empty password
};
struct NewName {
    QString name;
    QString target; // "'Лист1'!$B$3"
};
// Writes the workbook (through a temporary file put in place when complete); throws Error(Io).
void writeNewWorkbook(const QString& path, const std::vector<NewSheet>& sheets, const std::vector<NewName>& names);

} // namespace medorin::office
