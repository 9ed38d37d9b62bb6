/*
 * Finds and opens the program's home folder, keeps its settings file and can hold an exclusive
 * lock on it. resolve picks the folder path; the constructor creates the folder, makes it and
 * medorin.conf owner-only, and opens the settings through QSettings. setting falls back to
 * built-in values from defaultSetting, and setSetting writes each change at once. lockExclusive
 * takes a non-blocking flock on medorin.lock that lasts as long as the Home object, so a second
 * process using the same folder is refused.
 */
#include "home.h"
#include "error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace medorin {

// Order of precedence: an explicit argument, then MEDORIN_HOME, then ~/.local/share/medorin; an
// empty argument or variable counts as unset.
QString Home::resolve(const QString& fromArguments) {
    if (!fromArguments.isEmpty()) return fromArguments;
    const QString env = qEnvironmentVariable("MEDORIN_HOME");
    if (!env.isEmpty()) return env;
    return QDir::homePath() + QStringLiteral("/.local/share/medorin");
}

Home::Home(const QString& dir) {
    QDir d(dir);
    if (!d.exists() && !QDir().mkpath(d.absolutePath()))
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать папку программы"), dir);
    // The path is made absolute and canonical, with symlinks resolved, and ends in '/' so that
    // file names can be appended directly.
    m_path = QDir(d.absolutePath()).canonicalPath() + u'/';
    // Home holds the database files and medorin.conf (keys, passwords): its owner's alone, also
    // when the folder or the file was made by hand.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString conf = file(QStringLiteral("medorin.conf"));
    if (QFile::exists(conf)) QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_settings = std::make_unique<QSettings>(conf, QSettings::IniFormat);
}

// Owns the descriptor that carries the flock; closing it in the destructor releases the lock, so
// the lock lasts exactly as long as m_lock.
struct Home::Lock {
    int fd = -1;
    ~Lock() {
        if (fd >= 0) ::close(fd);
    }
};

Home::~Home() = default;

// Gives an empty string for any key without a built-in value.
QString Home::defaultSetting(const char* key) {
    const QByteArray k(key);
    if (k == conf::DataKey1) return QStringLiteral("qmtxewcobfzn");
    if (k == conf::DataKey2) return QStringLiteral("48kelqorw71");
    if (k == conf::DbMode) return QStringLiteral("embedded");
    if (k == conf::DbPort) return QStringLiteral("3306");
    if (k == conf::DbUser) return QStringLiteral("root");
    if (k == conf::DbName) return QStringLiteral("medor");
    if (k == conf::WebHost1) return QStringLiteral("medorin.ru");
    if (k == conf::WebHost2) return QStringLiteral("www.medorin.ru");
    if (k == conf::WebPage) return QStringLiteral("http://medorin.ru/");
    if (k == conf::AtcIndexHost) return QStringLiteral("https://www.whocc.no");
    if (k == conf::DrugBankHost) return QStringLiteral("https://www.drugbank.ca");
    if (k == conf::AdminCode) return QStringLiteral("7316");
    if (k == conf::RemoteHost) return QStringLiteral("medorin.ru");
    if (k == conf::RemotePort) return QStringLiteral("3306");
    if (k == conf::RemoteUser) return QStringLiteral("medorin");
    if (k == conf::RemoteDatabase) return QStringLiteral("medorin_exchange");
    if (k == conf::MakerGuid) return QStringLiteral("{3F9B2C71-E6A4-4D08-B5C3-9E17D2F40A6B}");
    return {};
}

// A value stored in medorin.conf wins over the built-in default.
QString Home::setting(const char* key) const {
    return m_settings->value(QLatin1String(key), defaultSetting(key)).toString();
}

// This overload has no built-in default, only the caller's.
QString Home::setting(const QString& key, const QString& defaultValue) const {
    return m_settings->value(key, defaultValue).toString();
}

void Home::setSetting(const char* key, const QString& value) { setSetting(QLatin1String(key), value); }

void Home::setSetting(const QString& key, const QString& value) {
    // Made owner-only before the first value is written into it, not afterwards.
    const QString conf = m_settings->fileName();
    // Creating the file empty and owner-only first means the first values never land in a file
    // that others could read.
    if (!QFile::exists(conf)) {
        QFile f(conf);
        if (f.open(QIODevice::WriteOnly)) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    m_settings->setValue(key, value);
    // Written to disk at once; the permissions are then set again on whatever file the write left.
    m_settings->sync();
    // The file holds keys and passwords: readable by its owner only.
    QFile::setPermissions(m_settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void Home::lockExclusive() {
    // A second call on an already locked Home does nothing.
    if (m_lock) return;
    auto lock = std::make_unique<Lock>();
    // O_CLOEXEC keeps programs this process starts from inheriting the descriptor and so holding
    // the lock.
    lock->fd = ::open(QFile::encodeName(file(QStringLiteral("medorin.lock"))).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock->fd < 0) throw Error(ErrorCode::Io, QStringLiteral("Не удалось занять папку программы"), m_path);
    // LOCK_NB makes a held lock fail at once instead of waiting: EWOULDBLOCK means another process
    // holds it (Busy), and any other failure is Io. On a throw, the local Lock closes the
    // descriptor.
    if (::flock(lock->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw Error(ErrorCode::Busy,
                        QStringLiteral("Программа уже запущена с этой папкой данных. "
                                       "Закройте её и повторите запуск."),
                        m_path);
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось занять папку программы"), m_path);
    }
    // Stored only after success, so a non-null m_lock always means the lock is held.
    m_lock = std::move(lock);
}

QString Home::binDir() {
    // /proc/self/exe is Linux's link to the running executable; the folder holding that executable
    // is returned.
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return exe.absolutePath();
}

QString Home::deliveredDbDir() {
    const QString env = qEnvironmentVariable("MEDORIN_DB_DIR");
    if (!env.isEmpty()) return env;
    const QString bin = binDir();
    // The first candidate with a schema subfolder wins, in canonical form; when neither has one,
    // ../db is returned as an absolute path even if it does not exist.
    for (const QString& candidate : {bin + QStringLiteral("/../db"), bin + QStringLiteral("/../share/medorin/db")})
        if (QFileInfo::exists(candidate + QStringLiteral("/schema"))) return QDir(candidate).canonicalPath();
    return QDir(bin + QStringLiteral("/../db")).absolutePath();
}

QString Home::deliveredTemplateDir() {
    const QString env = qEnvironmentVariable("MEDORIN_TEMPLATE_DIR");
    if (!env.isEmpty()) return env;
    const QString bin = binDir();
    // Unlike the database folder, a template candidate only has to exist.
    for (const QString& candidate : {bin + QStringLiteral("/../template"), bin + QStringLiteral("/../share/medorin/template")})
        if (QFileInfo::exists(candidate)) return QDir(candidate).canonicalPath();
    return QDir(bin + QStringLiteral("/../template")).absolutePath();
}

} // namespace medorin
