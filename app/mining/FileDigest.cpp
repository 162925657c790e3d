#include "FileDigest.h"

#include "platform/BackgroundThread.h"

#include <QCoroFuture>
#include <array>
#include <QFile>
#include <cstdio>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include "platform/win/Sha1.h"
#else
#include <openssl/evp.h>
#endif

namespace {
constexpr size_t chunkBytes = 1 << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

#ifdef Q_OS_WIN
using Sha1Digest = win::Sha1;
#else
// SHA-1 over OpenSSL's EVP interface, shaped like the Windows one.
class Sha1Digest {
public:
    Sha1Digest() : m_context(EVP_MD_CTX_new())
    {
        m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha1(), nullptr) == 1;
    }
    bool update(const void* data, size_t size)
    {
        // A failure sticks: later updates skip OpenSSL and finish() returns nothing, so no digest
        // can leave out a chunk.
        m_ok = m_ok && EVP_DigestUpdate(m_context.get(), data, size) == 1;
        return m_ok;
    }
    std::optional<std::array<unsigned char, 20>> finish()
    {
        std::array<unsigned char, 20> digest{};
        unsigned int length = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_context.get(), digest.data(), &length) != 1 || length != digest.size())
            return std::nullopt;
        return digest;
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_context;
    bool m_ok = false;
};
#endif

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
    Sha1Digest sha1;
    std::vector<unsigned char> chunk(chunkBytes);
    size_t read = 0;
    while ((read = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
        if (!sha1.update(chunk.data(), read))
            return std::nullopt;
    }
    // fread returns 0 both at the end and on an error; without this check, a file read halfway
    // would yield a digest. An empty file passes and is hashed as zero bytes.
    if (std::ferror(file.get()))
        return std::nullopt;
    const auto digest = sha1.finish();
    if (!digest)
        return std::nullopt;
    // 20 bytes become 40 lowercase digits; InstallerDownload::fetch compares them exactly, so the
    // case matters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest->data()), int(digest->size())).toHex());
}

QCoro::Task<std::optional<QString>> sha1OfFileInBackground(const QString& path)
{
    const QString copy = path;
    QFuture<std::optional<QString>> digest = BackgroundThread::run([copy] { return sha1OfFile(copy); });
    const std::optional<QString> result = co_await digest;
    co_return result;
}
