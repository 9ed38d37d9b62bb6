#include "exchange/signature.h"
#include "error.h"

#include <openssl/evp.h>
#include <memory>

namespace medorin {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

QByteArray decode64(const QByteArray& text) {
    auto r = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return r ? *r : QByteArray();
}

Key privateKey(const QByteArray& seedBase64) {
    const QByteArray seed = decode64(seedBase64);
    if (seed.size() != 32) throw Error(ErrorCode::BadInput, QStringLiteral("Неверный ключ подписи"));
    Key k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                       reinterpret_cast<const unsigned char*>(seed.constData()), 32),
          &EVP_PKEY_free);
    if (!k) throw Error(ErrorCode::BadInput, QStringLiteral("Неверный ключ подписи"));
    return k;
}

QByteArray rawPublic(EVP_PKEY* k) {
    QByteArray pub(32, '\0');
    size_t len = 32;
    if (EVP_PKEY_get_raw_public_key(k, reinterpret_cast<unsigned char*>(pub.data()), &len) != 1 || len != 32)
        throw Error(ErrorCode::Internal, QStringLiteral("Не удалось получить открытый ключ"));
    return pub.toBase64();
}

} // namespace

SigningKeyPair generateSigningKey() {
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                   &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        throw Error(ErrorCode::Internal, QStringLiteral("Не удалось создать ключ подписи"));
    Key k(raw, &EVP_PKEY_free);
    QByteArray seed(32, '\0');
    size_t len = 32;
    if (EVP_PKEY_get_raw_private_key(k.get(), reinterpret_cast<unsigned char*>(seed.data()), &len) != 1)
        throw Error(ErrorCode::Internal, QStringLiteral("Не удалось создать ключ подписи"));
    return {seed.toBase64(), rawPublic(k.get())};
}

QByteArray publicKeyOf(const QByteArray& privateSeedBase64) { return rawPublic(privateKey(privateSeedBase64).get()); }

QByteArray signedMessage(const QString& fileName, const QByteArray& content) {
    return fileName.toUtf8() + '\n' + content;
}

QByteArray signArchive(const QByteArray& privateSeedBase64, const QString& fileName, const QByteArray& content) {
    Key k = privateKey(privateSeedBase64);
    MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const QByteArray msg = signedMessage(fileName, content);
    QByteArray sig(64, '\0');
    size_t len = 64;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(msg.constData()), size_t(msg.size())) != 1)
        throw Error(ErrorCode::Internal, QStringLiteral("Не удалось подписать файл"), fileName);
    return sig.toBase64();
}

bool verifyArchive(const QByteArray& publicKeyBase64, const QString& fileName, const QByteArray& content,
                   const QByteArray& signatureBase64) {
    const QByteArray pub = decode64(publicKeyBase64);
    const QByteArray sig = decode64(signatureBase64);
    if (pub.size() != 32 || sig.size() != 64) return false;
    Key k(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                      reinterpret_cast<const unsigned char*>(pub.constData()), 32),
          &EVP_PKEY_free);
    MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!k || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1) return false;
    const QByteArray msg = signedMessage(fileName, content);
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()), 64,
                            reinterpret_cast<const unsigned char*>(msg.constData()), size_t(msg.size())) == 1;
}

} // namespace medorin
