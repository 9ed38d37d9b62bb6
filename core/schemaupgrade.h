#pragma once
// The schema upgrade run at every start: a fixed list of checks on columns, keys and tables
// that later versions need, each adding what is missing. A current database gets no statement.
#include <QStringList>

namespace medorin {

class Db;

// Runs the eight checks in order; returns the statements it ran (empty when current).
// A failing statement throws; the checks after it run at the next start.
QStringList upgradeSchema(Db& db);

} // namespace medorin
