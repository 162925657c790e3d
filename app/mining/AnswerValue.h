#pragma once

#include "shell/TextLimits.h"

#include <QString>
#include <nlohmann/json.hpp>

// How a value of a service answer becomes text: a string unchanged, an integer in decimal, a
// real number in its shortest round-trip form with ".0" when integral, "true"/"false", "null"
// for null, and the fixed texts "[...]" and "{...}" for an array and an object.
QString textForm(const nlohmann::json& value);
// The text form of an object's member, cut to `maxChars`; a missing member gives "null", a
// non-object throws.
QString memberText(const nlohmann::json& object, const char* member, int maxChars = shortTextChars);
// A number taken as a double; anything else throws.
double memberDouble(const nlohmann::json& object, const char* member);
