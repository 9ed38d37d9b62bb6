/*
 * Wraps libzip for reading and writing archives and zlib for deflating a member in memory.
 * ZipReader opens an archive read-only and reads whole members under a size cap with a CRC check,
 * turning libzip failures into Error carrying the caller's messages. ZipWriter builds the archive
 * under path + ".part" and replaces the target only in close(). Members come either as byte
 * buffers that libzip compresses at close, or as DeflatedMember streams compressed as they are
 * written and handed over with their sizes and CRC, so that they are stored as they are.
 */
#include "office/zipfile.h"

#include "core/error.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>
#include <zlib.h>

#include <cstring>

namespace medorin::office {

// ---- DeflatedMember -------------------------------------------------------------------------

struct DeflatedMember::Stream {
    // Kept on the heap, so moving a DeflatedMember moves only the pointer and the z_stream keeps
    // one address while zlib holds state for it.
    z_stream z{};
};

// m_crc starts at crc32's seed, and both it and m_size then cover the uncompressed bytes, as a zip
// entry records them; if deflateInit2 rejects the parameters, for example an invalid level, the
// constructor throws.
DeflatedMember::DeflatedMember(int level) : m_stream(std::make_unique<Stream>()), m_crc(quint32(crc32(0, nullptr, 0))) {
    // Raw deflate (no zlib header), as zip members carry it.
    if (deflateInit2(&m_stream->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось сжать данные"));
}

DeflatedMember::~DeflatedMember() {
    if (m_stream) deflateEnd(&m_stream->z);
}

DeflatedMember::DeflatedMember(DeflatedMember&&) noexcept = default;
// The stream already held is ended before the other one is taken, so its zlib state is not leaked;
// the source is left with no stream.
DeflatedMember& DeflatedMember::operator=(DeflatedMember&& o) noexcept {
    if (this != &o) {
        if (m_stream) deflateEnd(&m_stream->z);
        m_stream = std::move(o.m_stream);
        m_out = std::move(o.m_out);
        m_crc = o.m_crc;
        m_size = o.m_size;
    }
    return *this;
}

// avail_in is a 32-bit uInt, so input goes in pieces of at most 1 GiB: 3 GiB is fed as three
// pieces.
void DeflatedMember::write(const char* data, size_t size) {
    while (size > 0) {
        const uInt piece = uInt(std::min<size_t>(size, 1u << 30));
        m_crc = quint32(crc32_z(m_crc, reinterpret_cast<const Bytef*>(data), piece));
        m_size += piece;
        m_stream->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream->z.avail_in = piece;
        drain(Z_NO_FLUSH);
        data += piece;
        size -= piece;
    }
}

void DeflatedMember::finish() { drain(Z_FINISH); }

// When less than 64 KiB is spare, capacity grows to the larger of twice itself and used + 256 KiB,
// so the first call on an empty buffer reserves 256 KiB. m_out is then resized to its capacity so
// that deflate writes straight into it, and is cut back to what was produced.
void DeflatedMember::drain(int flush) {
    z_stream& z = m_stream->z;
    for (;;) {
        qsizetype used = m_out.size();
        if (m_out.capacity() - used < (64 << 10)) m_out.reserve(std::max<qsizetype>(m_out.capacity() * 2, used + (256 << 10)));
        const qsizetype room = m_out.capacity() - used;
        m_out.resize(m_out.capacity());
        z.next_out = reinterpret_cast<Bytef*>(m_out.data() + used);
        z.avail_out = uInt(room);
        const int rc = deflate(&z, flush);
        m_out.resize(used + (room - qsizetype(z.avail_out)));
        // Z_STREAM_END comes only with Z_FINISH; Z_BUF_ERROR just means no progress was possible
        // this round.
        if (rc == Z_STREAM_END) return;
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw Error(ErrorCode::Io, QStringLiteral("Не удалось сжать данные"));
        // With Z_NO_FLUSH, all input consumed while output room is left means deflate has nothing
        // more to emit yet; with Z_FINISH the loop runs until the stream ends.
        if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out > 0) return;
    }
}

// An already deflated member: libzip copies it as it stands when told its method, sizes and CRC.
struct ZipWriter::Raw {
    DeflatedMember member;
    qsizetype pos = 0;
    zip_error_t error{};
};

// ---- ZipReader / ZipWriter ------------------------------------------------------------------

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
        // Open or read failures are I/O errors; any other libzip code means the content is not a
        // usable archive.
        if (err == ZIP_ER_OPEN || err == ZIP_ER_READ)
            throw Error(ErrorCode::Io, QStringLiteral("Не удалось прочитать файл"), detail);
        QFile f(path);
        // Peeks at the first four bytes. A zip local-header signature makes this a damaged
        // archive, while anything else, an empty file included, is not an archive.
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

qint64 ZipReader::unpackedSize(const QString& name) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_zip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return -1;
    return qint64(st.size);
}

QByteArray ZipReader::read(const QString& name, qint64 limit) const {
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_zip, utf8.constData(), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw Error(ErrorCode::FileFormat, m_damaged, m_path + QStringLiteral(": нет части ") + name);
    // The stated size is compared with the limit before anything is allocated, so a member
    // claiming 100 MiB against a 64 MiB cap fails without being read.
    if (qint64(st.size) > limit)
        throw Error(ErrorCode::FileFormat, m_damaged, m_path + QStringLiteral(": слишком большая часть ") + name);
    zip_file_t* f = zip_fopen(m_zip, utf8.constData(), ZIP_FL_ENC_GUESS);
    if (!f) throw Error(ErrorCode::FileFormat, m_damaged, m_path + QStringLiteral(": не открывается ") + name);
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    zip_int64_t total = 0;
    bool ok = true;
    // zip_fread may return fewer bytes than asked, hence the loop; a return of 0 or -1 before the
    // stated size is reached marks the member as damaged.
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
    // Any result other than 0, whether a surplus byte or an error, marks the member as damaged.
    if (ok && zip_fread(f, &extra, 1) != 0) ok = false;
    // The text is taken before zip_fclose, which frees the file and its error.
    const QString why = QString::fromUtf8(zip_error_strerror(zip_file_get_error(f)));
    zip_fclose(f);
    if (!ok)
        throw Error(ErrorCode::FileFormat, m_damaged, m_path + QStringLiteral(": повреждена часть ") + name + QStringLiteral(" (") + why + u')');
    return data;
}

// ZIP_TRUNCATE replaces any stale .part file. The target stays untouched unless close() gets past
// zip_close.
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

// libzip reads the buffer only during zip_close and, with freep 0, does not own it, so the data is
// kept in m_buffers until then. ZIP_FL_OVERWRITE replaces an entry of the same name, and the
// member is deflated at level 6.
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

namespace {

// libzip drives this callback. OPEN rewinds, so the bytes can be read more than once; READ copies
// at most len bytes from the current offset and returns 0 at the end. STAT reports both sizes, the
// CRC and the deflate method, so the bytes are taken as already compressed.
zip_int64_t rawSource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* raw = static_cast<ZipWriter::Raw*>(userdata);
    const QByteArray& bytes = raw->member.compressed();
    switch (cmd) {
    case ZIP_SOURCE_OPEN: raw->pos = 0; return 0;
    case ZIP_SOURCE_READ: {
        const qsizetype n = std::min<qsizetype>(qsizetype(len), bytes.size() - raw->pos);
        std::memcpy(data, bytes.constData() + raw->pos, size_t(n));
        raw->pos += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = raw->member.size();
        st->comp_size = zip_uint64_t(bytes.size());
        st->crc = raw->member.crc();
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&raw->error, data, len);
    case ZIP_SOURCE_FREE: return 0; // owned by the writer
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&raw->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

} // namespace

// finish() runs first, so compressed(), size() and crc() are final before libzip stats the source.
// Each Raw has its own heap block, so the pointer given to libzip stays valid as m_raw grows.
void ZipWriter::add(const QString& name, DeflatedMember member) {
    member.finish();
    m_raw.push_back(std::make_unique<Raw>(Raw{std::move(member)}));
    Raw* raw = m_raw.back().get();
    zip_error_init(&raw->error);
    zip_source_t* src = zip_source_function(m_zip, rawSource, raw);
    if (!src) throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), m_path);
    if (zip_file_add(m_zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(src);
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), m_path + QStringLiteral(": ") + name);
    }
}

// If zip_close fails, its error text is read before zip_discard frees the handle. m_zip is then
// nulled, so the destructor does nothing more.
void ZipWriter::close() {
    const QString detail = m_path;
    if (zip_close(m_zip) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(m_zip));
        zip_discard(m_zip);
        m_zip = nullptr;
        QFile::remove(m_tempPath);
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), detail + QStringLiteral(": ") + why);
    }
    // zip_close has freed the handle, and the buffers and deflated members it read can now go.
    m_zip = nullptr;
    m_buffers.clear();
    m_raw.clear();
    // QFile::rename does not overwrite an existing file, so the old target is removed first; if
    // the rename still fails, the temporary file is removed too.
    QFile::remove(m_path);
    if (!QFile::rename(m_tempPath, m_path)) {
        QFile::remove(m_tempPath);
        throw Error(ErrorCode::Io, QStringLiteral("Не удалось записать файл"), detail);
    }
}

} // namespace medorin::office
