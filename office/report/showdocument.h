#pragma once
// The window side of the office documents: showing a written file with the desktop's viewer,
// and the Excel start that tells the user when workbooks cannot be produced.
#include <QString>

class QWidget;

namespace medorin::report {

// Message when the desktop has no viewer for the file's type.
inline constexpr const char16_t* kNoViewer = u"Не найдена программа для просмотра файла. Файл сохранен: ";

// Opens the file with the desktop's handler (ui::prompts().openWithDesktop); when none could be
// started the user is told where the file was saved. False in that case.
bool showDocument(const QString& path, QWidget* parent = nullptr);

// office::excel_start; when it fails, the box "Приложение MS Excel не установлено на этом
// компьютере" (title "Ошибка", error icon).
bool excelStart(QWidget* parent, bool events, bool visible);

} // namespace medorin::report
