#pragma once
// Working tables hold one workstation's scratch rows (the interaction list, the ABC items and
// their ranking, ...). Embedded there is one workstation and the ordinary table serves. On a
// shared server each connection gets a TEMPORARY table of the same name: it hides the shared
// table from this connection's statements and from the routines it calls, so two workstations
// never see each other's rows. It lives as long as the connection.
#include <QString>

namespace medorin {

class Db;

// "CREATE [TEMPORARY] TABLE IF NOT EXISTS " + definition, where definition is the table's name,
// columns and options ("`vrem` (`id` int ...) ENGINE=MyISAM DEFAULT CHARSET=cp1251").
QString workingTableStatement(const Db& db, const QString& definition);

} // namespace medorin
