#include "AnswerValue.h"

#include <stdexcept>

QString textForm(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return QStringLiteral("null");
    default:
        // The serialiser writes integers in decimal and reals in their shortest round-trip
        // form, keeping ".0" on integral ones (12.0 stays "12.0").
        return QString::fromStdString(value.dump());
    }
}

QString memberText(const nlohmann::json& object, const char* member)
{
    if (!object.is_object())
        throw std::invalid_argument(std::string("member of a non-object: ") + member);
    const auto it = object.find(member);
    return it == object.end() ? QStringLiteral("null") : textForm(*it);
}

double memberDouble(const nlohmann::json& object, const char* member)
{
    const nlohmann::json& value = object.at(member);
    if (!value.is_number())
        throw std::invalid_argument(std::string("not a number: ") + member);
    return value.get<double>();
}
