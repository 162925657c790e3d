#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A private user environment for the real program: its own HOME, XDG folders and runtime
// folder, so each test starts as a fresh user.
class IsolatedUser {
public:
    IsolatedUser();
    QProcessEnvironment environment() const;
    QString home() const { return m_dir.path(); }
    QString runtimeFolder() const;
    QString appSupportFolder() const;
    void setDisplay(const QString& display) { m_display = display; }
    void setVariable(const QString& name, const QString& value) { m_extra.insert(name, value); }

private:
    QTemporaryDir m_dir;
    QString m_display;
    QProcessEnvironment m_extra;
};

// Starts the staged `orvane` for that user.
std::unique_ptr<QProcess> startProgram(const IsolatedUser& user, const QStringList& arguments = {});

// An X server of our own for tests that need a real window; empty when Xvfb is missing.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    bool isRunning() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};
