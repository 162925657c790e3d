// Any "config.yaml": read without crashing; and any list the reader accepts is written and read
// back unchanged.
#include "explore/DirectoryConfig.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QStringList> list = DirectoryConfig::parse(bytes);
    if (!list)
        return 0;
    const std::optional<QStringList> again = DirectoryConfig::parse(DirectoryConfig::format(*list));
    if (!again || *again != *list)
        std::abort();
    return 0;
}
