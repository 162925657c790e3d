// Any answer body: parsed as the client parses it, every member turned into its text form and,
// where a number is wanted, into a double. Nothing may crash; a text form always reads back.
#include "mining/AnswerValue.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const nlohmann::json answer =
        nlohmann::json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (answer.is_discarded())
        return 0;
    (void)textForm(answer);
    if (!answer.is_object())
        return 0;
    for (const auto& [name, value] : answer.items()) {
        const QString text = memberText(answer, name.c_str());
        if (value.is_number_float()) {
            // The shortest form reads back to the same number.
            bool ok = false;
            const double back = text.toDouble(&ok);
            if (ok && std::isfinite(value.get<double>()) && back != value.get<double>())
                std::abort();
        }
        try {
            (void)memberDouble(answer, name.c_str());
        } catch (const std::exception&) {
        }
    }
    return 0;
}
