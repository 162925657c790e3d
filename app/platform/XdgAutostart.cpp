#include "XdgAutostart.h"

#include <QDir>
#include <QFile>
#include "AtomicFile.h"
#include <QStandardPaths>

namespace {

// Exec= quoting of the desktop entry format: the path in double quotes with ", `, $ and the
// backslash escaped, then every backslash doubled once more for the string level.
QString quotedExec(const QString& path)
{
    QString inner;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            inner += u'\\';
        inner += c;
    }
    inner.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + inner + u'"';
}

} // namespace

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
    if (m_appName.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                         "Icon=orvane\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
                              .arg(m_appName, quotedExec(m_programPath));
    return writeFileAtomically(entryPath(), entry.toUtf8());
}

bool XdgAutostart::disable()
{
    return !QFile::exists(entryPath()) || QFile::remove(entryPath());
}

bool XdgAutostart::isEnabled() const
{
    return !m_appName.isEmpty() && QFile::exists(entryPath());
}
