#include "FileDigest.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace {
constexpr size_t chunkBytes = 1 << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::FILE* openForReading(const QString& path)
{
#ifdef Q_OS_WIN
    return _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"rb");
#else
    return std::fopen(QFile::encodeName(path).constData(), "rb");
#endif
}
} // namespace

std::optional<QString> sha1OfFile(const QString& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(openForReading(path));
    if (!file)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1)
        return std::nullopt;
    std::vector<unsigned char> chunk(chunkBytes);
    size_t read = 0;
    while ((read = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
        if (EVP_DigestUpdate(context.get(), chunk.data(), read) != 1)
            return std::nullopt;
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QCoro::Task<std::optional<QString>> sha1OfFileInBackground(const QString& path)
{
    const QString copy = path;
    QFuture<std::optional<QString>> digest = QtConcurrent::run([copy] { return sha1OfFile(copy); });
    const std::optional<QString> result = co_await digest;
    co_return result;
}
