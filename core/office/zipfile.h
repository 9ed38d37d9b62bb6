#pragma once
// The zip container of .xlsx and .docx files, over libzip. Reading checks sizes and CRCs, so a
// damaged member is an error rather than a short read; writing goes to a temporary file that
// replaces the target only when the archive is complete.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>

struct zip;

namespace medorin::office {

class ZipReader {
public:
    // notArchive: the Russian message when the file is not a zip archive ("Файл не является
    // книгой Excel" …); damaged: when it starts as one but cannot be read whole.
    // A missing file is Error(NotFound).
    ZipReader(const QString& path, const QString& notArchive, const QString& damaged);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool contains(const QString& name) const;
    QStringList names() const;
    // A member's bytes; throws Error(FileFormat) when it is missing, damaged or larger than limit.
    QByteArray read(const QString& name, qint64 limit = qint64(1) << 30) const;

private:
    zip* m_zip = nullptr;
    QString m_path;
    QString m_damaged;
};

class ZipWriter {
public:
    explicit ZipWriter(const QString& path);
    ~ZipWriter(); // an archive not closed is discarded
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void add(const QString& name, QByteArray data);
    // Writes the archive and puts it in place; throws Error(Io).
    void close();

private:
    QString m_path;
    QString m_tempPath;
    zip* m_zip = nullptr;
    std::deque<QByteArray> m_buffers; // libzip reads them at close
};

} // namespace medorin::office
