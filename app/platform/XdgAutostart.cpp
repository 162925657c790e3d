#include "XdgAutostart.h"

#include <QDir>
#include <QFile>
#include "AtomicFile.h"
#include <QStandardPaths>

// Exec= quoting of the desktop entry format: the path in double quotes with ", `, $ and the
// backslash escaped, "%" doubled (it starts field codes), then the string level: every backslash
// doubled once more, and a line break or tab written as \n, \t, \r. Other control characters
// have no written form in the format: no entry can name such a path.
std::optional<QString> XdgAutostart::execValue(const QString& path)
{
    QString inner;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            inner += u'\\';
        else if (c == u'%')
            inner += u'%';
        inner += c;
    }
    QString value;
    for (QChar c : u'"' + inner + u'"') {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        else
            value += c;
    }
    return value;
}

XdgAutostart::XdgAutostart(QString autostartFolder) : m_folder(std::move(autostartFolder))
{
    if (m_folder.isEmpty())
        m_folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                       .filePath(QStringLiteral("autostart"));
}

void XdgAutostart::setup(const QString& appName, const QString& programPath)
{
    m_appName = appName;
    m_programPath = programPath;
}

QString XdgAutostart::entryPath() const
{
    return QDir(m_folder).filePath(m_appName + QStringLiteral(".desktop"));
}

bool XdgAutostart::enable()
{
    const std::optional<QString> exec = execValue(m_programPath);
    if (m_appName.isEmpty() || !exec || !QDir().mkpath(m_folder))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %3\n"
                                         "Icon=orvane\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
                              .arg(m_appName, *exec, QLatin1String(startArgument));
    // Each start with the switch on asks for the entry: an entry already as it should be is
    // left as it is.
    QFile present(entryPath());
    if (present.open(QIODevice::ReadOnly) && present.readAll() == entry.toUtf8())
        return true;
    return writeFileAtomically(entryPath(), entry.toUtf8());
}

bool XdgAutostart::disable()
{
    return !QFile::exists(entryPath()) || QFile::remove(entryPath());
}

bool XdgAutostart::isEnabled() const
{
    if (m_appName.isEmpty())
        return false;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The desktop's start-up settings turn an entry off in place: "Hidden" (the entry counts as
    // deleted) or GNOME's own key.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}
