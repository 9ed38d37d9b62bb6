#include "db/cp1251.h"
#include "error.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace medorin::cp1251 {
namespace {

struct Tables {
    std::array<char16_t, 256> toUnicode{};
    // The byte of each character (0: none; every mapped character above ASCII has a byte of 0x80
    // or more). A direct table: whole statements pass through here.
    std::array<unsigned char, 0x10000> fromUnicode{};

    Tables() {
        QStringDecoder decoder("windows-1251");
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QString s = decoder.decode(QByteArrayView(&c, 1));
            char16_t u = s.isEmpty() ? char16_t(0xFFFD) : s.at(0).unicode();
            // 0x98 has no character in cp1251; keep the byte round-trippable.
            if (u == 0xFFFD) u = char16_t(b);
            toUnicode[b] = u;
            if (b >= 0x80) fromUnicode[u] = static_cast<unsigned char>(b);
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

} // namespace

bool canEncode(QChar ch) {
    const char16_t u = ch.unicode();
    return u < 0x80 || tables().fromUnicode[u] != 0;
}

bool canEncode(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return canEncode(ch); });
}

QString replaceUnencodable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) out += canEncode(ch) ? ch : QChar(u'?');
    return out;
}

QByteArray encode(QStringView text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    const auto& t = tables();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            dst[i] = char(u);
            continue;
        }
        const unsigned char byte = t.fromUnicode[u];
        if (byte == 0) {
            QString shown = text[i].isSurrogate() && i + 1 < text.size()
                                ? text.mid(i, 2).toString()
                                : QString(text[i]);
            throw Error(ErrorCode::Encoding,
                        QStringLiteral("Символ «%1» (U+%2) нельзя сохранить в базе данных: "
                                       "кодировка cp1251 его не содержит")
                            .arg(shown)
                            .arg(QString::number(u, 16).toUpper().rightJustified(4, u'0')),
                        QStringLiteral("позиция %1").arg(i + 1));
        }
        dst[i] = char(byte);
    }
    return out;
}

QString decode(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    const auto& t = tables();
    for (qsizetype i = 0; i < size; ++i) dst[i] = QChar(t.toUnicode[static_cast<unsigned char>(data[i])]);
    return out;
}

QString foldToCp1251(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (canEncode(ch)) {
            out += ch;
            continue;
        }
        // Decompose (ö → o + ¨) and keep the base letter if cp1251 has it.
        const QString d = QString(ch).normalized(QString::NormalizationForm_KD);
        if (!d.isEmpty() && canEncode(d.at(0)) && d.at(0) != ch)
            out += d.at(0);
        else
            out += ch;
    }
    return out;
}

} // namespace medorin::cp1251
