#include "AnswerValue.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

// A real number in its shortest form that reads back to the same number: plain decimals from
// 1e-6 up to below 1e21, so counters read as numbers do, and exponent form outside that range.
QString realText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("null"); // as the serialiser writes it; no JSON text carries one
    // The shortest digits that read back, in exponent form as printf writes it (1e+21, 1e-07).
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const QString scientific = QString::fromLatin1(buffer, end - buffer);
    const double magnitude = std::fabs(value);
    if (value != 0 && (magnitude < 1e-6 || magnitude >= 1e21))
        return scientific;
    // Plain decimals from 1e-6 up to below 1e21: the same digits, placed by the exponent.
    const qsizetype e = scientific.indexOf(u'e');
    const bool negative = scientific.startsWith(u'-');
    QString digits = scientific.mid(negative ? 1 : 0, e - (negative ? 1 : 0)).remove(u'.');
    const int exponent = scientific.mid(e + 1).toInt();
    QString whole;
    QString fraction;
    if (exponent >= 0) {
        if (digits.size() <= exponent + 1)
            digits += QString(exponent + 1 - digits.size(), u'0');
        whole = digits.left(exponent + 1);
        fraction = digits.mid(exponent + 1);
    } else {
        whole = QStringLiteral("0");
        fraction = QString(-exponent - 1, u'0') + digits;
    }
    return (negative ? QStringLiteral("-") : QString()) + whole + u'.' +
           (fraction.isEmpty() ? QStringLiteral("0") : fraction); // integral: 5.0, never 5
}

} // namespace

QString textForm(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return QStringLiteral("null");
    case nlohmann::json::value_t::number_float:
        return realText(value.get<double>());
    // Not written out: the service sends neither where a text is read, and an answer's
    // contents are never echoed back in full.
    case nlohmann::json::value_t::array:
        return QStringLiteral("[...]");
    case nlohmann::json::value_t::object:
        return QStringLiteral("{...}");
    default:
        // The serialiser writes integers in decimal and reals in their shortest round-trip
        // form, keeping ".0" on integral ones (12.0 stays "12.0").
        return QString::fromStdString(value.dump());
    }
}

QString memberText(const nlohmann::json& object, const char* member, int maxChars)
{
    if (!object.is_object())
        throw std::invalid_argument(std::string("member of a non-object: ") + member);
    const auto it = object.find(member);
    return it == object.end() ? QStringLiteral("null") : capText(textForm(*it), maxChars);
}

double memberDouble(const nlohmann::json& object, const char* member)
{
    const nlohmann::json& value = object.at(member);
    if (!value.is_number())
        throw std::invalid_argument(std::string("not a number: ") + member);
    return value.get<double>();
}
