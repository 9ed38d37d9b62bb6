#pragma once
// The shared Excel routines the modules call by name. No office suite is driven: a "workbook"
// is an office::Workbook written as an .xlsx file, and "showing" it means saving it and handing
// the file to the desktop's viewer (report/showdocument.h on the window side). The routines keep
// their meaning for the callers: they answer whether we can produce and show a workbook.
#include "office/workbook.h"

#include <QString>
#include <memory>
#include <vector>

namespace medorin::office {

// The message box text (title "Ошибка") for a caller whose workbook cannot be produced.
inline constexpr const char16_t* kExcelMissing = u"Приложение MS Excel не установлено на этом компьютере";

// True when workbooks can be written here (checked once by writing a probe workbook).
bool excel_present();
// True when a shared instance exists or could be made (there is nothing else to attach to).
bool excel_attach();
// Makes a new shared instance; false (the caller shows kExcelMissing) when workbooks cannot be
// written. events and visible are kept for the callers' sake; a workbook is shown by show().
bool excel_start(bool events, bool visible);
// Adds a new empty workbook to the shared instance, which becomes the active one; without a
// shared instance one is started only when start is true.
bool excel_new_workbook(bool start);

// The program-wide instance that holds the workbooks a caller is working on.
class Excel {
public:
    // nullptr until excel_start / excel_attach / excel_new_workbook made one.
    static Excel* shared();
    static void quit(); // closes every workbook unsaved

    Workbook& addWorkbook();
    Workbook& addWorkbook(const QString& templatePath);
    bool hasActiveWorkbook() const { return !m_books.empty(); }
    // Error(NotFound) "Нет открытой книги Excel" when there is none.
    Workbook& activeWorkbook();
    void closeActiveWorkbook();

    // Saves the active workbook as folder/baseName.xlsx (baseName (2).xlsx … when the name is
    // taken, never overwriting) and returns the path, for the desktop to show.
    QString saveForViewing(const QString& folder, const QString& baseName);

private:
    std::vector<std::unique_ptr<Workbook>> m_books;
};

// A free name in folder: base + ext, else "base (2)" + ext, …
QString freeFileName(const QString& folder, const QString& base, const QString& ext);

} // namespace medorin::office
