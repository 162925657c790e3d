/*
 * Cuts long strings; a pair straddling the limit of 256 goes whole, leaving 255.
 */
#include "TextLimits.h"

QString capText(QString text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    qsizetype cut = maxChars;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    return text;
}
