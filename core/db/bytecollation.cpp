#include "db/bytecollation.h"

#include "db/db.h"
#include "db/sqltext.h"

#include <algorithm>

#include <QRegularExpression>

namespace medorin {

std::optional<ByteCollation> ByteCollation::ofColumn(Db& db, const char* table, const char* column) {
    const QString name = db.scalar(QStringLiteral("SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE "
                                                  "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND COLUMN_NAME = ?"),
                                   {QString::fromLatin1(table), QString::fromLatin1(column)});
    if (name.isEmpty()) return std::nullopt;
    return named(db, name);
}

std::optional<ByteCollation> ByteCollation::named(Db& db, const QString& collation) {
    // The name goes into the statement as such: only a plain cp1251 collation name is taken, and
    // one that pads with blanks, as compare() does.
    if (!collation.isEmpty() && (!QRegularExpression(QStringLiteral("^cp1251_[a-z0-9_]+$")).match(collation).hasMatch() ||
                                 collation.contains(QStringLiteral("nopad"))))
        return std::nullopt;
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b) all[b] = char(b);
    const QString text = QStringLiteral("_cp1251 0x") + QLatin1String(all.toHex()) +
                         (collation.isEmpty() ? QString() : QStringLiteral(" COLLATE ") + collation);
    const ResultSet rs = db.query(QStringLiteral("SELECT WEIGHT_STRING(") + text + u')');
    if (rs.isEmpty()) return std::nullopt;
    const QByteArray weights = rs[0].bytes(0);
    if (weights.size() != 256) return std::nullopt;
    ByteCollation c;
    for (int b = 0; b < 256; ++b) c.m_weight[size_t(b)] = static_cast<unsigned char>(weights[b]);
    return c;
}

QByteArray ByteCollation::mapped(QByteArrayView text) const {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) out[i] = char(weight(text[i]));
    return out;
}

int ByteCollation::compare(QByteArrayView a, QByteArrayView b) const {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const unsigned char wa = weight(a[i]), wb = weight(b[i]);
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    // The longer text against blanks.
    const unsigned char blank = weight(' ');
    const QByteArrayView longer = a.size() > b.size() ? a : b;
    for (qsizetype i = common; i < longer.size(); ++i) {
        const unsigned char w = weight(longer[i]);
        if (w != blank) return (w < blank) == (a.size() > b.size()) ? -1 : 1;
    }
    return 0;
}

} // namespace medorin
