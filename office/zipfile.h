#pragma once
// The zip container of .xlsx and .docx files, over libzip. Reading checks sizes and CRCs, so a
// damaged member is an error rather than a short read; writing goes to a temporary file that
// replaces the target only when the archive is complete.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

struct zip;

namespace medorin::office {

// A member compressed while it is produced (raw deflate at a fast level), so that a large part
// is never held whole in memory uncompressed. ZipWriter::add stores it as it stands.
class DeflatedMember {
public:
    explicit DeflatedMember(int level = 1);
    ~DeflatedMember();
    DeflatedMember(DeflatedMember&&) noexcept;
    DeflatedMember& operator=(DeflatedMember&&) noexcept;

    void write(const char* data, size_t size);
    void finish();

    const QByteArray& compressed() const { return m_out; }
    quint32 crc() const { return m_crc; }
    quint64 size() const { return m_size; }

private:
    void drain(int flush);
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    QByteArray m_out;
    quint32 m_crc = 0;
    quint64 m_size = 0;
};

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
    // The size the member unpacks to, as the archive states it (and read() enforces); -1 when missing.
    qint64 unpackedSize(const QString& name) const;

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
    void add(const QString& name, DeflatedMember member);
    // Writes the archive and puts it in place; throws Error(Io).
    void close();

    struct Raw; // a deflated member as libzip reads it

private:
    QString m_path;
    QString m_tempPath;
    zip* m_zip = nullptr;
    std::deque<QByteArray> m_buffers; // libzip reads them at close
    std::deque<std::unique_ptr<Raw>> m_raw;
};

} // namespace medorin::office
