/*
 * Speaks the X11 protocol byte by byte over the display's local socket, so that tests can close
 * and click windows. The constructor shakes hands, finds the first screen's root window and asks
 * for the XTEST opcode; both are kept for the later calls. Each later message is built in a byte
 * array and goes through request(), which waits for an answer only when told that one is due.
 * Messages without an answer are followed by sync(), so that the server has dealt with them before
 * the caller goes on. Apart from this, windowsIn() turns a text listing of windows into structs.
 */
#include "XClient.h"

#include <QRegularExpression>
#include <QtEndian>

namespace {

constexpr int timeoutMs = 10'000;

// Rounds up to a multiple of 4, the unit in which the protocol counts lengths: 5 gives 8, and 8
// stays 8.
int padded(int n)
{
    return (n + 3) & ~3;
}

// Little-endian whatever the host's own order is, to match the 'l' that the constructor sends as
// the first byte of the setup.
void put16(QByteArray& bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

void put32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

quint16 get16(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 get32(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

std::optional<QByteArray> readExactly(QLocalSocket& socket, qint64 size)
{
    QByteArray bytes;
    // Asks for no more than is missing, so the bytes of a following message stay in the socket. A
    // size of 0 returns at once with an empty array.
    while (bytes.size() < size) {
        // Looks at the buffer first: waitForReadyRead() waits for new data even when unread bytes
        // are already there. The time limit is for each wait, not for the whole read.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
        bytes += socket.read(size - bytes.size());
    }
    return bytes;
}

// A request of the core protocol with a name in it (InternAtom, QueryExtension).
QByteArray namedRequest(quint8 opcode, quint8 data, const QByteArray& name)
{
    QByteArray bytes;
    bytes.append(char(opcode));
    bytes.append(char(data));
    // The length counts 4-byte units with the 8-byte header included. "XTEST" has 5 bytes, padded
    // to 8, so the length is 2 + 8 / 4 = 4 units, or 16 bytes.
    put16(bytes, quint16(2 + padded(int(name.size())) / 4));
    put16(bytes, quint16(name.size()));
    put16(bytes, 0);
    bytes += name;
    bytes.append(QByteArray(padded(int(name.size())) - name.size(), '\0'));
    return bytes;
}

} // namespace

XClient::XClient(const QString& display)
{
    m_socket.connectToServer(QStringLiteral("/tmp/.X11-unix/X") + display.mid(1));
    if (!m_socket.waitForConnected(timeoutMs))
        return;
    // Little-endian, protocol 11.0, no authorisation.
    const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    m_socket.write(setup, sizeof setup);
    const std::optional<QByteArray> head = readExactly(m_socket, 8);
    if (!head || head->at(0) != 1)
        return;
    // The 8-byte head gives the size of what follows in 4-byte units.
    const std::optional<QByteArray> rest = readExactly(m_socket, 4 * qint64(get16(*head, 6)));
    if (!rest)
        return;
    const QByteArray reply = *head + *rest;
    // The first screen follows the vendor text and the pixmap formats (8 bytes each).
    const int screen = 40 + padded(get16(reply, 24)) + 8 * quint8(reply.at(29));
    if (reply.size() < screen + 4)
        return;
    // The root window's id is the first field of the screen. It goes into m_root only at the very
    // end, so isOpen() stays false if any step fails, a server without XTEST included.
    const quint32 root = get32(reply, screen);
    const std::optional<QByteArray> xtest = request(namedRequest(98, 0, "XTEST"), true); // QueryExtension
    if (!xtest || xtest->at(8) == 0)
        return;
    m_xtestOpcode = quint8(xtest->at(9));
    m_root = root;
}

// Replies are not matched to requests by sequence number, so only one request with a reply may be
// under way. An error caused by an earlier request without a reply turns up here too, and makes
// this call return nullopt.
std::optional<QByteArray> XClient::request(const QByteArray& bytes, bool hasReply)
{
    m_socket.write(bytes);
    // waitForBytesWritten() also returns false when nothing was left to write, so this counts as a
    // failure only if bytes are still pending.
    if (!m_socket.waitForBytesWritten(timeoutMs) && m_socket.bytesToWrite() > 0)
        return std::nullopt;
    if (!hasReply)
        return QByteArray();
    for (;;) {
        const std::optional<QByteArray> head = readExactly(m_socket, 32);
        if (!head || head->at(0) == 0) // no answer, or an error
            return std::nullopt;
        if (head->at(0) != 1)
            continue; // an event: none is selected, but the server may send some
        const std::optional<QByteArray> rest = readExactly(m_socket, 4 * qint64(get32(*head, 4)));
        if (!rest)
            return std::nullopt;
        return *head + *rest;
    }
}

std::optional<quint32> XClient::internAtom(const QByteArray& name)
{
    // The 0 means "not only if it exists": the server makes the atom when the name is new.
    const std::optional<QByteArray> reply = request(namedRequest(16, 0, name), true);
    if (!reply)
        return std::nullopt;
    return get32(*reply, 8);
}

std::optional<quint32> XClient::selectionOwner(const QByteArray& selection)
{
    const std::optional<quint32> atom = internAtom(selection);
    if (!isOpen() || !atom)
        return std::nullopt;
    QByteArray getSelectionOwner;
    getSelectionOwner.append(char(23));
    getSelectionOwner.append('\0');
    put16(getSelectionOwner, 2);
    put32(getSelectionOwner, *atom);
    const std::optional<QByteArray> reply = request(getSelectionOwner, true);
    if (!reply)
        return std::nullopt;
    return get32(*reply, 8);
}

// GetInputFocus changes nothing and has a reply. The server handles one client's requests in
// order, so this reply shows that the earlier ones are done.
bool XClient::sync()
{
    QByteArray getInputFocus;
    getInputFocus.append(char(43));
    getInputFocus.append('\0');
    put16(getInputFocus, 1);
    return request(getInputFocus, true).has_value();
}

// True means that the server took the event, not that the window has closed; its client decides
// that.
bool XClient::requestClose(quint32 window)
{
    const std::optional<quint32> protocols = internAtom("WM_PROTOCOLS");
    const std::optional<quint32> deleteWindow = internAtom("WM_DELETE_WINDOW");
    if (!isOpen() || !protocols || !deleteWindow)
        return false;
    QByteArray event;
    event.append(char(33)); // ClientMessage
    event.append(char(32)); // format: 32-bit items
    put16(event, 0);
    put32(event, window);
    put32(event, *protocols);
    put32(event, *deleteWindow);
    put32(event, 0); // CurrentTime
    // Fills the event up to the fixed 32 bytes: 20 are written above. With the 12 bytes before it,
    // SendEvent has 44 bytes, the 11 units given as its length.
    event.append(QByteArray(12, '\0'));
    QByteArray sendEvent;
    sendEvent.append(char(25)); // SendEvent
    sendEvent.append('\0');     // no propagation
    put16(sendEvent, 11);
    put32(sendEvent, window);
    put32(sendEvent, 0); // no mask: to the window's own client
    sendEvent += event;
    return request(sendEvent, false) && sync();
}

bool XClient::fakeInput(quint8 type, quint8 detail, QPoint at)
{
    QByteArray bytes;
    bytes.append(char(m_xtestOpcode));
    bytes.append(char(2)); // FakeInput
    put16(bytes, 9);
    bytes.append(char(type));
    bytes.append(char(detail));
    put16(bytes, 0);
    put32(bytes, 0); // at once
    put32(bytes, m_root);
    put32(bytes, 0);
    put32(bytes, 0);
    put16(bytes, quint16(qint16(at.x())));
    put16(bytes, quint16(qint16(at.y())));
    put32(bytes, 0);
    put16(bytes, 0);
    bytes.append('\0');
    bytes.append('\0'); // the core pointer
    return request(bytes, false).has_value();
}

// The pointer moves first, because the button events go to where it is; their own position is left
// at the default. The sync() after each step keeps the next from being sent before the server has
// handled it.
bool XClient::click(QPoint at, int button)
{
    constexpr quint8 buttonPress = 4, buttonRelease = 5, motion = 6;
    return isOpen() && fakeInput(motion, 0, at) && sync() && fakeInput(buttonPress, quint8(button)) && sync() &&
           fakeInput(buttonRelease, quint8(button)) && sync();
}

QList<XWindowInfo> windowsIn(const QString& tree)
{
    // 0x400005 "Orvane": ("orvane" "orvane")  1024x720+288+140  +288+140
    static const QRegularExpression line(
        QStringLiteral(R"(^\s*(0x[0-9a-fA-F]+) (.*?): \((.*?)\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))"),
        QRegularExpression::MultilineOption);
    QList<XWindowInfo> windows;
    // Lines of another form, such as headings, are skipped. The sample line above gives id
    // 0x400005 and the rectangle (288, 140, 1024, 720): the last pair of numbers is the absolute
    // position, while the pair joined to the size is matched but not captured.
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        XWindowInfo info;
        info.id = m.captured(1).toUInt(nullptr, 16);
        info.name = m.captured(2);
        info.classes = m.captured(3);
        info.absolute = QRect(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
        windows.append(info);
    }
    return windows;
}
