#pragma once
// The home folder: everything the program writes (database files, downloads, backups,
// templates, received scripts, medorin.conf). The install folder holds what it only reads.
#include <QSettings>
#include <QString>
#include <memory>


namespace medorin {

// medorin.conf: settings and the values that used to be fixed inside the program.
// Keys are named here once; each default is the value the program has always used.
namespace conf {
inline constexpr const char* DataKey1 = "keys/data1";        // ENCODE/DECODE key of personal data, tcfs, rznls, vzaumod2, p450_1
inline constexpr const char* DataKey2 = "keys/data2";        // ENCODE/DECODE key of main_s and atx_c7_2
inline constexpr const char* DbMode = "database/mode";       // "embedded" or "server"
inline constexpr const char* DbHost = "database/host";
inline constexpr const char* DbPort = "database/port";
inline constexpr const char* DbSocket = "database/socket";
inline constexpr const char* DbUser = "database/user";
inline constexpr const char* DbPassword = "database/password";
inline constexpr const char* DbName = "database/name";
inline constexpr const char* WebHost1 = "server/web1";
inline constexpr const char* WebHost2 = "server/web2";
inline constexpr const char* WebPage = "server/page";
inline constexpr const char* MakerGuid = "maker/guid";       // the maker's own account
inline constexpr const char* AtcIndexHost = "links/atcIndex";  // WHO ATC/DDD index (drug reference links)
inline constexpr const char* DrugBankHost = "links/drugBank";  // DrugBank drug cards (drug reference links)
inline constexpr const char* AdminCode = "admin/accessCode";  // unlocks the administrator panel
// The maker's own database server (the administrator panel's personal messages).
inline constexpr const char* RemoteHost = "remote/host";
inline constexpr const char* RemotePort = "remote/port";
inline constexpr const char* RemoteSocket = "remote/socket";
inline constexpr const char* RemoteUser = "remote/user";
inline constexpr const char* RemotePassword = "remote/password";
inline constexpr const char* RemoteDatabase = "remote/database";
} // namespace conf

class Home {
public:
    // --home DIR, else $MEDORIN_HOME, else ~/.local/share/medorin
    static QString resolve(const QString& fromArguments = {});

    explicit Home(const QString& dir); // creates the folder when missing
    ~Home();

    // With a trailing "/", as the program folder always was taken.
    QString path() const { return m_path; }
    QString file(const QString& relative) const { return m_path + relative; }
    QString dataDir() const { return m_path + QStringLiteral("data"); }

    // Settings: value of a key of conf::, or its default.
    QString setting(const char* key) const;
    // For keys a subsystem declares itself: the default travels with the call.
    QString setting(const QString& key, const QString& defaultValue) const;
    void setSetting(const char* key, const QString& value);
    void setSetting(const QString& key, const QString& value);
    static QString defaultSetting(const char* key);

    // Refuses a second program on the same home: two embedded servers on one data folder
    // would corrupt the table files. Throws Error(Busy) with the Russian text.
    void lockExclusive();
    bool isLocked() const { return m_lock != nullptr; }

    // Folder of the delivered database scripts (schema/, data/, routines/): beside the
    // binaries' folder (build/db or <prefix>/share/medorin/db).
    static QString deliveredDbDir();
    // Folder of the installed document templates (build/template or <prefix>/share/medorin/template).
    static QString deliveredTemplateDir();
    // Folder of the running binaries (where "run" and "medorin" stand).
    static QString binDir();

private:
    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    // The open lock file, held under flock(): the kernel lets go when the process ends, however
    // it ends, and taking it writes and syncs nothing.
    struct Lock;
    std::unique_ptr<Lock> m_lock;
};

} // namespace medorin
