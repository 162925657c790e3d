#pragma once

#include <QString>

// Bounds on the texts the service sends: ids, counters, versions and addresses are short; only
// the changelog is long. A longer text is cut when the answer is read, so no label measures
// megabytes at every paint and no preference file grows with them.
inline constexpr int shortTextChars = 256;
inline constexpr int longTextChars = 16384;
// `text` cut to at most `maxChars` UTF-16 units, never inside a surrogate pair.
QString capText(QString text, int maxChars = shortTextChars);
