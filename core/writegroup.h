#pragma once
// A group of writes that must land whole or not at all. MyISAM has no transactions, so the
// caller orders its statements so that each failure point is recoverable and registers, after
// each write that succeeded, the statement that undoes it. Unless commit() was called, the
// destructor runs the undo statements newest first (their own failures are swallowed: the
// original error is what the user must see).
//
//   WriteGroup g(db);
//   db.exec(insertUser);  g.onUndo("DELETE FROM `user` WHERE id=" + id);
//   db.exec(insertReg);   g.onUndo("DELETE FROM reg WHERE id=" + id2);
//   g.commit();
#include <QString>
#include <QStringList>

namespace medorin {

class Db;

class WriteGroup {
public:
    explicit WriteGroup(Db& db) : m_db(db) {}
    ~WriteGroup();
    WriteGroup(const WriteGroup&) = delete;
    WriteGroup& operator=(const WriteGroup&) = delete;

    void onUndo(const QString& sql) { m_undo.append(sql); }
    void commit() { m_undo.clear(); }

private:
    Db& m_db;
    QStringList m_undo;
};

} // namespace medorin
