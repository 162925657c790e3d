#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class PreferenceLoader;
class Tray;

// What the tray tells while the window is out of sight, each kind with its own switch.
enum class NoticeKind { Crystals, PlanetsDown, CriticalEvents, Mining, Exploring, Update, Service };

struct Notice {
    NoticeKind kind;
    QString title;
    QString text;

    bool operator==(const Notice&) const = default;
};

// The notices a change of the four counters (online planets, critical events, crystals,
// invitees, as the service sent them) brings: crystals up, online planets down, critical events
// up. A counter that is not a number on either side (such as the "..." before the first
// answer) brings none.
QList<Notice> counterNotices(const QStringList& before, const QStringList& after);

// Shows notices through the tray while the window is hidden or not active: only kinds whose
// switch is on and while "Pause all" is off, never more than one a minute of one kind. A notice
// that comes within that minute waits for its end and replaces any of its kind already waiting;
// it is dropped when the window comes into sight before. Remembers the kind last shown, whose
// place a click on the message opens.
class EventNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 perKindMs = 60'000;
    static constexpr int unansweredPolls = 3;
    static const QList<NoticeKind> kinds;

    struct Context {
        Tray* tray; // none: nothing is shown
        PreferenceLoader& preferences;
        // Whether the user sees the window now (shown, not minimized and active).
        std::function<bool()> windowInSight;
        // Milliseconds of a steady clock; tests set their own.
        std::function<qint64()> nowMs = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    };

    EventNotifier(Context context, QObject* parent = nullptr);

    // The preference key of a kind's switch (absent: on), and its text on the Settings page.
    static const char* switchKey(NoticeKind kind);
    static QString switchText(NoticeKind kind);
    bool isOn(NoticeKind kind) const;
    bool isPaused() const;

    void notify(const Notice& notice);
    void countersChanged(const QStringList& before, const QStringList& after);
    // Three polls in a row without an answer, and the first answer after them.
    void serviceAnswered(bool answered);
    // The mining daemon: running, or ended by itself (`statusText` names the end and the next
    // try); a stop of the client's own is neither.
    void miningChanged(bool running, bool endedByItself, const QString& statusText);

    // Shows what waited for its minute and is due now.
    void showDue();
    // The window came into sight: what waits is told by the window itself.
    void dropWaiting() { m_waiting.clear(); }
    std::optional<NoticeKind> lastShown() const { return m_lastShown; }
    void setClock(std::function<qint64()> nowMs) { m_context.nowMs = std::move(nowMs); }

private:
    void show(const Notice& notice);
    void scheduleDue();

    Context m_context;
    QHash<int, qint64> m_shownAt;  // by kind
    QHash<int, Notice> m_waiting; // by kind
    std::optional<NoticeKind> m_lastShown;
    QTimer m_due;
    int m_unanswered = 0;
    enum class Mining { Unknown, Running, Ended } m_mining = Mining::Unknown;
};
