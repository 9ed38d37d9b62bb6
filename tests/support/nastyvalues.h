#pragma once
// Texts a user may type that break statements built by substitution or escaping slips: every
// write and search path that takes user text must store and find each of them exactly.
#include <QString>
#include <QStringList>

namespace medorin::test {

inline QStringList nastyValues() {
    return {QStringLiteral("%1"),
            QStringLiteral("%10"),
            QStringLiteral("р-р 0,9%10 мл"),
            QStringLiteral("Мазь 1%2"),
            QStringLiteral("\""),
            QStringLiteral("'"),
            QStringLiteral("\\"),
            QStringLiteral("конец\\"),
            QStringLiteral("\\\" или \\'"),
            QStringLiteral(";"),
            QStringLiteral("--"),
            QStringLiteral("x\"); DROP TABLE abc_ven; -- "),
            QStringLiteral("`x`"),
            QStringLiteral("? и ?"),
            QStringLiteral("50% _всех_"),
            QString(QChar(0)) + QStringLiteral("после нуля"),
            QStringLiteral("Ёжик ёлочный"),
            QStringLiteral("Нурофен®")};
}

} // namespace medorin::test
