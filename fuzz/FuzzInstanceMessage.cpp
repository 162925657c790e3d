// Any message on the single-instance socket: a JSON array of strings or nothing.
#include "platform/SingleInstance.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QStringList> arguments = SingleInstance::parseMessage(bytes);
    if (arguments && size > size_t(SingleInstance::maxMessageBytes))
        std::abort();
    return 0;
}
