#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <optional>

// One row of the history: when, and the four counters as the service sent them (online planets,
// critical events, crystals, invitees).
struct CounterRow {
    QDateTime time; // UTC
    QStringList values;

    bool operator==(const CounterRow&) const = default;
};

// One day of the Dashboard's chart: the crystals gained that day (the change of the counter
// from the last value before the day to the last value of the day) and the online planets at
// the day's last value (none before the history starts).
struct CounterDay {
    QDate day;
    double crystalsGained = 0;
    std::optional<double> planetsOnline;
};

// The user's history of the account counters, "history.csv" beside the preference store: a row
// for each accepted status answer whose counters differ from the last row. Rows older than
// `fullDays` are thinned to the last one of each day, and the file stays under `maxBytes`
// (the oldest rows go first). Every change rewrites the file atomically.
class CounterHistory {
public:
    static constexpr char fileName[] = "history.csv";
    static constexpr char header[] = "time,planets,critical_events,crystals,invitees";
    static constexpr int fullDays = 30;
    static constexpr qint64 maxBytes = 1 << 20;
    static constexpr int crystalsColumn = 2;
    static constexpr int planetsColumn = 0;

    using Clock = std::function<QDateTime()>;

    explicit CounterHistory(QString folder, Clock clock = &QDateTime::currentDateTimeUtc);

    // The "Keep a history of my counters" switch: while off nothing is written.
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }

    // Adds a row of the four values when they differ from the last row; true when a row was
    // written.
    bool record(const QStringList& values);
    // The rows of the file, oldest first; a line cut off by a crash (no line end) or one that
    // cannot be read is left out. None when there is no file.
    QList<CounterRow> rows() const;
    // Removes the file; true when none is left.
    bool clear();
    QString filePath() const;

    static QList<CounterRow> parse(const QByteArray& bytes);
    static QByteArray format(const QList<CounterRow>& rows);
    // The rows as they are kept at `now`: thinned beyond `fullDays`, then cut to the size limit.
    static QList<CounterRow> kept(QList<CounterRow> rows, const QDateTime& now);

private:
    QString m_folder;
    Clock m_clock;
    bool m_enabled = true;
};

// The `days` days that end with `lastDay` (in `zone`), oldest first.
QList<CounterDay> counterDays(const QList<CounterRow>& rows, QDate lastDay, int days, const QTimeZone& zone);
