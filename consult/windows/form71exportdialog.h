#pragma once
// Form71ExportDialog ("Печать/экспорт формы 71"): exports the loaded Form 71 result as a Word
// document, written into the given folder and opened with the desktop. Keeps its choices between
// openings. Named controls: Button_print71 (always disabled), GroupBox_export with
// ComboBox_container ("MS word"), Button_export, CheckBox_visual and ProgressBar_export; exitButton.
#include "consult/form71.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QProgressBar;

namespace medorin::consult {

class Form71ExportDialog : public QDialog {
    Q_OBJECT
public:
    Form71ExportDialog(QString outputDir, QWidget* parent = nullptr);
    void setRows(const QList<Form71Row>& rows) { m_rows = rows; }
    // The last document written ("" before the first export).
    QString lastFile() const { return m_lastFile; }

private:
    void exportDocument();

    QString m_outputDir;
    QList<Form71Row> m_rows;
    QComboBox* m_container;
    QCheckBox* m_visual;
    QProgressBar* m_progress;
    QString m_lastFile;
};

} // namespace medorin::consult
