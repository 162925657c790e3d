#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// A private user environment for the real program: its own HOME, XDG folders and runtime
// folder, so each test starts as a fresh user.
class IsolatedUser {
public:
    // `parent`: the folder that holds the home folder (by default the system's temporary one).
    explicit IsolatedUser(const QString& parent = {});
    QProcessEnvironment environment() const;
    QString home() const { return m_dir.path(); }
    QString runtimeFolder() const;
    QString appSupportFolder() const;
    void setDisplay(const QString& display) { m_display = display; }
    // A Wayland compositor's socket (absolute path): the client runs on Qt's Wayland platform.
    void setWaylandSocket(const QString& socket) { m_wayland = socket; }
    void setVariable(const QString& name, const QString& value) { m_extra.insert(name, value); }
    // What programs of this user are started through (such as setpriv to another account).
    void setLauncher(const QStringList& launcher) { m_launcher = launcher; }
    // Starts `program` for this user, through the launcher if any; not waited for.
    void start(QProcess& process, const QString& program, const QStringList& arguments) const;

private:
    QTemporaryDir m_dir;
    QString m_display;
    QString m_wayland;
    QProcessEnvironment m_extra;
    QStringList m_launcher;
};

// Starts the staged `orvane` for that user.
std::unique_ptr<QProcess> startProgram(const IsolatedUser& user, const QStringList& arguments = {});

// Weston with its headless back end on a private socket; not running when weston is missing or
// could not start (`log()` says why).
class HeadlessCompositor {
public:
    HeadlessCompositor();
    ~HeadlessCompositor();
    bool isRunning() const { return !m_socket.isEmpty(); }
    QString socketPath() const { return m_socket; }
    QString log() const;
    // Weston's view of what it shows (its debug scope "scene-graph").
    QString sceneGraph() const;

private:
    QTemporaryDir m_runtime;
    mutable QProcess m_server; // its output is read on demand
    QString m_socket;
};

// An X server of our own for tests that need a real window; empty when Xvfb is missing.
class VirtualDisplay {
public:
    explicit VirtualDisplay(QSize screen = QSize(1600, 1000));
    ~VirtualDisplay();
    bool isRunning() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};
