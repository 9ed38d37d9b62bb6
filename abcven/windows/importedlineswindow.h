#pragma once
// ImportedLinesWindow "Просмотр введенных данных": the lines of a batch just imported from another
// program; the user keeps them ("Сохранить импорт") or removes the whole batch ("Удалить импорт").
#include <QDialog>

class QTableWidget;

namespace medorin {
class Session;
}

namespace medorin::abcven {

class ImportedLinesWindow : public QDialog {
    Q_OBJECT
public:
    ImportedLinesWindow(Session& session, const QString& batchGuid, QWidget* parent = nullptr);
    void removeBatch(); // "Удалить импорт"

private:
    Session& m_session;
    QString m_batch;
    QTableWidget* m_grid = nullptr;
};

} // namespace medorin::abcven
