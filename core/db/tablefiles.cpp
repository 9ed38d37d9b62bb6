/*
 * Builds, checks and installs a folder of prebuilt table files described by a MANIFEST file. write
 * copies a database folder's files and records the scripts digest, the server version and each
 * copied file's digest; usable reads that manifest back through readManifest and recomputes every
 * digest; copyInto copies the listed files into a database folder through copyFile's
 * stage-and-rename. All digests come from the Digest class, so the hex text written and the hex
 * text compared have the same form.
 */
#include "db/tablefiles.h"
#include "crashpoint.h"
#include "error.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <sodium.h>

namespace medorin::tablefiles {

namespace {

const QString kManifest = QStringLiteral("MANIFEST");

// BLAKE2b-256 (libsodium): several times faster than SHA-256 here, and the check runs at a start.
class Digest {
public:
    // When sodium_init fails, m_ok turns false and hex() later gives an empty value; an empty
    // value never equals a 64-character manifest digest, so usable() then refuses the files.
    Digest() {
        if (sodium_init() < 0) m_ok = false;
        crypto_generichash_init(&m_state, nullptr, 0, kBytes);
    }
    void add(const QByteArray& bytes) {
        crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
    }
    // Finalizing ends the state, so one Digest yields one value: 32 bytes become 64 lowercase hex
    // characters, the length readManifest demands of a file digest.
    QByteArray hex() {
        unsigned char out[kBytes];
        crypto_generichash_final(&m_state, out, kBytes);
        return m_ok ? QByteArray(reinterpret_cast<const char*>(out), kBytes).toHex() : QByteArray();
    }

private:
    static constexpr size_t kBytes = 32;
    crypto_generichash_state m_state;
    bool m_ok = true;
};

// Reads in 1 MiB pieces; a file that will not open, or a read that returns nothing before the end,
// gives an empty digest, which matches no manifest entry.
QByteArray fileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    Digest d;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty()) return {};
        d.add(chunk);
    }
    return d.hex();
}

// "scripts <digest>", "server <version>", then "<digest> <file name>" per file.
struct Manifest {
    QString scripts, server;
    QList<std::pair<QByteArray, QString>> files;
};

// Any line it does not recognise makes it answer false, so an unexpected manifest makes the whole
// folder unusable rather than partly read.
bool readManifest(const QString& dir, Manifest& m) {
    QFile f(dir + u'/' + kManifest);
    if (!f.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) continue;
        const qsizetype space = line.indexOf(u' ');
        // A line with no space between key and value is rejected.
        if (space <= 0) return false;
        const QString key = line.left(space), value = line.mid(space + 1);
        // Any other key must be a 64-character digest and its value a bare file name, with no '/'
        // and no leading '.', so usable and copyInto reach only files directly inside the folder.
        if (key == QLatin1String("scripts")) m.scripts = value;
        else if (key == QLatin1String("server")) m.server = value;
        else if (key.size() == 64 && !value.contains(u'/') && !value.startsWith(u'.')) m.files.append({key.toLatin1(), value});
        else return false;
    }
    // A manifest counts only with both header lines and at least one file line.
    return !m.scripts.isEmpty() && !m.server.isEmpty() && !m.files.isEmpty();
}

// A plain copy: QFile::copy syncs every file to the disk, which a first start, redone whole when
// cut off, does not need. Written beside and renamed into place, so a file in `to` is always whole.
bool copyFile(const QString& from, const QString& to, const QString& staging) {
    // The staging file is made owner-only before any bytes go in; the whole source is then read
    // into memory and written in one call.
    QFile in(from), out(staging);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // the server's own files are read and written by its owner alone
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = in.readAll();
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.close();
        QFile::remove(staging);
        return false;
    }
    out.close();
    // A rename within one folder replaces any existing `to` in one step; if it fails, the staging
    // file is removed and false is returned.
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(to).constData()) == 0) return true;
    QFile::remove(staging);
    return false;
}

} // namespace

// For example "/opt/m/db" gives "/opt/m/db_tables", since absolutePath resolves the "..".
QString installedDir(const QString& deliveredDbDir) { return QDir(deliveredDbDir + QStringLiteral("/../db_tables")).absolutePath(); }

QString scriptsDigest(const QString& deliveredDbDir) {
    Digest d;
    for (const char* sub : {"schema", "data", "routines"}) {
        const QDir dir(deliveredDbDir + u'/' + QLatin1String(sub));
        for (const QString& name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
            d.add(QByteArray(sub) + '/' + name.toUtf8() + '\n' + fileDigest(dir.filePath(name)) + '\n');
    }
    return QString::fromLatin1(d.hex());
}

void write(const QString& databaseDir, const QString& to, const QString& deliveredDbDir, const QString& serverVersion) {
    // An existing `to` is emptied first, so the folder holds no files beyond those the new
    // manifest lists.
    QDir out(to);
    if (out.exists() && !out.removeRecursively())
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось очистить папку"), to);
    if (!QDir().mkpath(to)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку"), to);
    // The header lines come first; each file line below records the digest of the copy in `to`,
    // not of the source.
    QByteArray manifest = "scripts " + scriptsDigest(deliveredDbDir).toLatin1() + "\nserver " + serverVersion.toUtf8() + '\n';
    const QDir from(databaseDir);
    for (const QString& name : from.entryList(QDir::Files, QDir::Name)) {
        // db.opt is neither copied nor listed.
        if (name == QLatin1String("db.opt")) continue;
        if (!QFile::copy(from.filePath(name), out.filePath(name)))
            throw Error(ErrorCode::Io, QStringLiteral("Не удалось скопировать файл"), from.filePath(name));
        manifest += fileDigest(out.filePath(name)) + ' ' + name.toUtf8() + '\n';
    }
    QFile m(out.filePath(kManifest));
    if (!m.open(QIODevice::WriteOnly) || m.write(manifest) != manifest.size())
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), m.fileName());
}

bool usable(const QString& dir, const QString& deliveredDbDir, const QString& serverVersion) {
    Manifest m;
    // Version and scripts are compared before any file is hashed; after that, each listed file
    // must match its digest, and a missing file gives an empty digest that fails the match.
    if (!readManifest(dir, m) || m.server != serverVersion || m.scripts != scriptsDigest(deliveredDbDir)) return false;
    for (const auto& [digest, name] : m.files)
        if (fileDigest(dir + u'/' + name) != digest) return false;
    return true;
}

// Digests are not rechecked here; a manifest that cannot be read throws before anything is copied.
void copyInto(const QString& dir, const QString& databaseDir) {
    Manifest m;
    if (!readManifest(dir, m)) throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл"), dir + u'/' + kManifest);
    for (const auto& file : m.files) {
        const QString target = databaseDir + u'/' + file.second;
        // staged beside its place, under a name no table has (removeTablelessFiles clears one
        // left by a cut-off copy): a folder shared by other processes would mix their copies
        if (!copyFile(dir + u'/' + file.second, target, target + QStringLiteral(".medorin-copy")))
            throw Error(ErrorCode::Io, QStringLiteral("Не удалось скопировать файл"), target);
        crashPoint("table-file-copied");
    }
}

} // namespace medorin::tablefiles

namespace medorin::tablefiles {

// Keeps every .frm and db.opt; any other file whose complete base name has no .frm beside it is
// removed. For example "t.MYD.medorin-copy" has base "t.MYD" and, with no "t.MYD.frm", is removed,
// while "t.MYD" stays when "t.frm" exists.
void removeTablelessFiles(const QString& databaseDir) {
    for (const QFileInfo& f : QDir(databaseDir).entryInfoList(QDir::Files)) {
        if (f.suffix() == QLatin1String("frm") || f.fileName() == QLatin1String("db.opt")) continue;
        if (!QFileInfo::exists(databaseDir + u'/' + f.completeBaseName() + QStringLiteral(".frm"))) QFile::remove(f.filePath());
    }
}

} // namespace medorin::tablefiles
