#pragma once
// Program identity as the server, the main window and messages report it.
#include <QString>

namespace medorin {

// The build's version, the system's name, the host name (<= 15 characters).
QString fileVersion();
QString operatingSystemName();
QString computerName();

} // namespace medorin
