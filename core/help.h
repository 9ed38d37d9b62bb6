#pragma once
// Help topics (`readme`) and the version history (`info`).
#include <QList>
#include <QString>

namespace medorin {
class Db;

struct HelpTopic {
    QString html;
    int width = 0;  // `wigth`
    int height = 0;
};
// A topic without a row reads as empty text and size 0 × 0.
HelpTopic readHelpTopic(Db& db, int topic);

struct VersionNote {
    QString date; // short date format
    QString ver;
    QString text;
};
// Every `info` row, newest (highest id) first.
QList<VersionNote> versionHistory(Db& db);

} // namespace medorin
