#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

// A minimal X client speaking the core protocol over the display's local socket, for what the X
// utilities cannot do without a window manager: ask a window to close as its close button would,
// and move, click and type through the XTEST extension as a user's pointer would.
class XClient {
public:
    // Connects to `display` (":N"); isOpen() tells whether the server accepted.
    explicit XClient(const QString& display);
    bool isOpen() const { return m_root != 0; }

    // The WM_DELETE_WINDOW request a window manager sends when the close button is used.
    bool requestClose(quint32 window);
    // A press and release of `button` (1 left, 3 right) at `at` in root coordinates.
    bool click(QPoint at, int button);
    // The window that owns `selection` (0: nobody), such as a tray's "_NET_SYSTEM_TRAY_S0".
    std::optional<quint32> selectionOwner(const QByteArray& selection);
    // Waits until the server has handled every request sent so far.
    bool sync();

private:
    std::optional<quint32> internAtom(const QByteArray& name);
    std::optional<QByteArray> request(const QByteArray& bytes, bool hasReply);
    bool fakeInput(quint8 type, quint8 detail, QPoint at = {});

    QLocalSocket m_socket;
    quint32 m_root = 0;
    int m_xtestOpcode = 0;
};

// One window as `xwininfo -root -tree` lists it.
struct XWindowInfo {
    quint32 id = 0;
    QString name;    // quoted in the listing; "(has no name)" when it has none
    QString classes; // the WM_CLASS pair as listed, e.g. "orvane" "orvane"
    QRect absolute;  // on the screen
};
QList<XWindowInfo> windowsIn(const QString& tree);
