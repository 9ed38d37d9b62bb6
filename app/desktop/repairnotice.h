#pragma once
// While the database opens, a damaged table can take seconds to repair (a million consumption
// lines: about nine), before any window exists. This small window names the table being
// repaired, so the start does not look hung; it goes when the object goes.
#include <QString>
#include <memory>

class QLabel;

namespace medorin {

class RepairNoticeWindow {
public:
    RepairNoticeWindow();
    ~RepairNoticeWindow();
    // Shows (or updates) the notice for this table and paints it at once.
    void show(const QString& table);
    QLabel* label() const { return m_label.get(); }

    static QString text(const QString& table);

private:
    std::unique_ptr<QLabel> m_label;
};

} // namespace medorin
