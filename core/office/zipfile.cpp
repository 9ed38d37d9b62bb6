#include "office/zipfile.h"

#include "error.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace medorin::office {

ZipReader::ZipReader(const QString& path, const QString& notArchive, const QString& damaged)
    : m_path(path), m_damaged(damaged) {
    if (!QFileInfo(path).isFile())
        throw Error(ErrorCode::NotFound, QStringLiteral("Файл не найден"), path);
    int err = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!m_zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const QString detail = path + QStringLiteral(": ") + QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        if (err == ZIP_ER_OPEN || err == ZIP_ER_READ)
            throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл"), detail);
        QFile f(path);
        const bool looksZip = f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("PK\x03\x04");
        throw Error(ErrorCode::FileFormat, looksZip ? damaged : notArchive, detail);
    }
}

ZipReader::~ZipReader() {
    if (m_zip) zip_discard(m_zip);
}

bool ZipReader::contains(const QString& name) const {
    return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS) >= 0;
}

QStringList ZipReader::names() const {
    QStringList out;
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS)) out << QString::fromUtf8(name);
    return out;
}

QByteArray ZipReader::read(const QString& name, qint64 limit) const {
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_zip, utf8.constData(), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw Error(ErrorCode::FileFormat, m_damaged, m_path + QStringLiteral(": нет части ") + name);
    if (qint64(st.size) > limit)
        throw Error(ErrorCode::FileFormat, m_damaged, m_path + QStringLiteral(": слишком большая часть ") + name);
    zip_file_t* f = zip_fopen(m_zip, utf8.constData(), ZIP_FL_ENC_GUESS);
    if (!f) throw Error(ErrorCode::FileFormat, m_damaged, m_path + QStringLiteral(": не открывается ") + name);
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    zip_int64_t total = 0;
    bool ok = true;
    while (total < zip_int64_t(st.size)) {
        const zip_int64_t got = zip_fread(f, data.data() + total, st.size - zip_uint64_t(total));
        if (got <= 0) {
            ok = false;
            break;
        }
        total += got;
    }
    // Reading one byte past the end makes libzip check the CRC of the whole member.
    char extra;
    if (ok && zip_fread(f, &extra, 1) != 0) ok = false;
    const QString why = QString::fromUtf8(zip_error_strerror(zip_file_get_error(f)));
    zip_fclose(f);
    if (!ok)
        throw Error(ErrorCode::FileFormat, m_damaged, m_path + QStringLiteral(": повреждена часть ") + name + QStringLiteral(" (") + why + u')');
    return data;
}

ZipWriter::ZipWriter(const QString& path) : m_path(path), m_tempPath(path + QStringLiteral(".part")) {
    int err = 0;
    m_zip = zip_open(QFile::encodeName(m_tempPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!m_zip) throw Error(ErrorCode::Io, QStringLiteral("Не удалось создать файл"), path);
}

ZipWriter::~ZipWriter() {
    if (m_zip) {
        zip_discard(m_zip);
        QFile::remove(m_tempPath);
    }
}

void ZipWriter::add(const QString& name, QByteArray data) {
    m_buffers.push_back(std::move(data));
    const QByteArray& buf = m_buffers.back();
    zip_source_t* src = zip_source_buffer(m_zip, buf.constData(), zip_uint64_t(buf.size()), 0);
    if (!src) throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), m_path);
    const zip_int64_t index = zip_file_add(m_zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(src);
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), m_path + QStringLiteral(": ") + name);
    }
    zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
}

void ZipWriter::close() {
    const QString detail = m_path;
    if (zip_close(m_zip) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(m_zip));
        zip_discard(m_zip);
        m_zip = nullptr;
        QFile::remove(m_tempPath);
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), detail + QStringLiteral(": ") + why);
    }
    m_zip = nullptr;
    m_buffers.clear();
    QFile::remove(m_path);
    if (!QFile::rename(m_tempPath, m_path)) {
        QFile::remove(m_tempPath);
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), detail);
    }
}

} // namespace medorin::office
