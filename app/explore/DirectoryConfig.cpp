/*
 * Turns a list of folder paths into a small YAML text and back. The text is built by hand, so its
 * exact bytes are decided here: save passes format's result to the atomic writer, and format
 * quotes paths through quotedScalar. Reading goes the other way through yaml-cpp: load gives the
 * file's bytes to parse, which answers with no list rather than a partial one when the input does
 * not fit.
 */
#include "DirectoryConfig.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QStringDecoder>
#include <yaml-cpp/yaml.h>

namespace {

bool hasControlCharacter(const QString& path)
{
    for (QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

QString doubleQuoted(const QString& path)
{
    QString quoted = QString::fromLatin1("\"");
    for (QChar c : path) {
        switch (c.unicode()) {
        case '\\': quoted += QLatin1String("\\\\"); break;
        case '"': quoted += QLatin1String("\\\""); break;
        // Only reachable for names with control characters (possible outside Windows), which a
        // quoted scalar would otherwise fold or reject.
        case '\n': quoted += QLatin1String("\\n"); break;
        case '\t': quoted += QLatin1String("\\t"); break;
        case '\r': quoted += QLatin1String("\\r"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                quoted += QString::asprintf("\\x%02x", c.unicode());
            else
                quoted += c;
        }
    }
    return quoted + QLatin1Char('"');
}

// Single quotes come first because YAML takes backslashes literally inside them: C:\plots becomes
// 'C:\plots'. An apostrophe or a control character needs the double-quoted form.
QString quotedScalar(const QString& path)
{
    if (!path.contains(QLatin1Char('\'')) && !hasControlCharacter(path))
        return QLatin1Char('\'') + path + QLatin1Char('\'');
    return doubleQuoted(path);
}

QString textForm(const YAML::Node& item)
{
    if (item.IsScalar())
        return QString::fromStdString(item.Scalar());
    if (item.IsNull())
        return QString::fromLatin1("null");
    YAML::Emitter out;
    out << YAML::Flow << item;
    return QString::fromStdString(out.c_str());
}

} // namespace

namespace DirectoryConfig {

QByteArray format(const QStringList& directories)
{
    // A bare key with nothing under it would read back as null, which parse refuses, so an empty
    // list is written as an explicit [].
    if (directories.isEmpty())
        return QByteArrayLiteral("directories: []\n");
    QString text = QString::fromLatin1("directories: \n");
    for (const QString& path : directories)
        text += QLatin1String("  - ") + quotedScalar(path) + QLatin1Char('\n');
    return text.toUtf8();
}

std::optional<QStringList> parse(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // The decoder replaces bad bytes and just records the error, so it can be asked only after
    // decoding.
    if (utf8.hasError())
        return std::nullopt;
    try {
        const YAML::Node root = YAML::Load(text.toStdString());
        if (!root.IsMap())
            return std::nullopt;
        const YAML::Node items = root["directories"];
        if (!items.IsDefined() || !items.IsSequence())
            return std::nullopt;
        QStringList directories;
        for (const YAML::Node& item : items)
            directories.append(textForm(item));
        return directories;
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

std::optional<QStringList> load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

bool save(const QString& path, const QStringList& directories)
{
    return writeFileAtomically(path, format(directories));
}

} // namespace DirectoryConfig
