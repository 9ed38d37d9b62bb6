#include "programinfo.h"

#include <QSysInfo>

namespace medorin {

QString fileVersion() { return QStringLiteral(MEDORIN_VERSION); }

QString operatingSystemName() {
    const QString name = QSysInfo::prettyProductName();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

QString computerName() { return QSysInfo::machineHostName().left(15); }

} // namespace medorin
