#pragma once
// .xls (BIFF) reading through FreeXL. FreeXL is C code that reads memory out of bounds on some
// malformed files (found by fuzzing), so the program never runs it in its own process: the
// helper medorin-xlsread (beside the program) reads the file and sends the cells back, and a
// crash, hang or garbage there is a damaged workbook here.
#include "office/sheetreader.h"

#include <QIODevice>

namespace medorin::office {

// In the calling process; only the helper calls these.
SheetData readXlsSheetInProcess(const QString& path, int index, const QString& byName);
QStringList xlsSheetNamesInProcess(const QString& path);

// Through the helper.
SheetData readXlsSheetIsolated(const QString& path, int index, const QString& byName);
QStringList xlsSheetNamesIsolated(const QString& path);

// The helper's side: reads as its arguments say (FILE [--index N | --name NAME | --names]) and
// writes the answer to out; returns the exit code.
int runXlsHelper(const QStringList& arguments, QIODevice& out);

} // namespace medorin::office
