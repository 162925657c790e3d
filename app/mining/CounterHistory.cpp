#include "CounterHistory.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {

constexpr int columns = 5;

QByteArray csvField(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // A line end inside a value would split its row; the service's counters have none.
    bytes.replace('\r', ' ').replace('\n', ' ');
    if (!bytes.contains(',') && !bytes.contains('"'))
        return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

// The fields of one line; none when a quoted field does not end.
std::optional<QStringList> csvFields(const QByteArray& line)
{
    QStringList fields;
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                field += line[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.append(QString::fromUtf8(field));
            field.clear();
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    fields.append(QString::fromUtf8(field));
    return fields;
}

QByteArray rowLine(const CounterRow& row)
{
    QByteArray line = row.time.toUTC().toString(Qt::ISODate).toLatin1();
    for (const QString& value : row.values)
        line += ',' + csvField(value);
    return line + '\n';
}

std::optional<double> numberIn(const CounterRow& row, int column)
{
    bool ok = false;
    const double value = row.values.value(column).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

CounterHistory::CounterHistory(QString folder, Clock clock) : m_folder(std::move(folder)), m_clock(std::move(clock)) {}

QString CounterHistory::filePath() const
{
    return QDir(m_folder).filePath(QLatin1String(fileName));
}

QList<CounterRow> CounterHistory::parse(const QByteArray& bytes)
{
    QList<CounterRow> rows;
    const QList<QByteArray> lines = bytes.split('\n');
    // The piece after the last line end is a line a crash cut off (or nothing).
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const std::optional<QStringList> fields = csvFields(line);
        if (!fields || fields->size() != columns)
            continue;
        const QDateTime time = QDateTime::fromString(fields->first(), Qt::ISODate);
        if (!time.isValid())
            continue; // the header, or a damaged line
        rows.append({time.toUTC(), fields->mid(1)});
    }
    return rows;
}

QByteArray CounterHistory::format(const QList<CounterRow>& rows)
{
    QByteArray bytes = QByteArray(header) + '\n';
    for (const CounterRow& row : rows)
        bytes += rowLine(row);
    return bytes;
}

QList<CounterRow> CounterHistory::kept(QList<CounterRow> rows, const QDateTime& now)
{
    // Beyond the full days, the last row of each day (the day's closing counters) stays.
    const QDateTime fullFrom = now.addDays(-fullDays);
    QList<CounterRow> thinned;
    thinned.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const CounterRow& row = rows[i];
        const bool old = row.time < fullFrom;
        if (old && i + 1 < rows.size() && rows[i + 1].time < fullFrom &&
            rows[i + 1].time.toUTC().date() == row.time.toUTC().date())
            continue;
        thinned.append(row);
    }
    // Under the size limit: the oldest rows go.
    qint64 size = QByteArray(header).size() + 1;
    for (const CounterRow& row : thinned)
        size += rowLine(row).size();
    qsizetype drop = 0;
    while (size >= maxBytes && drop < thinned.size())
        size -= rowLine(thinned[drop++]).size();
    thinned.remove(0, drop);
    return thinned;
}

QList<CounterRow> CounterHistory::rows() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file grown past any size this class writes is read no further than the limit.
    return parse(file.read(maxBytes * 2));
}

bool CounterHistory::record(const QStringList& values)
{
    if (!m_enabled)
        return false;
    QList<CounterRow> rows = this->rows();
    if (!rows.isEmpty() && rows.last().values == values)
        return false;
    const QDateTime now = m_clock().toUTC();
    rows.append({now, values});
    if (!makePrivateFolder(m_folder))
        return false;
    return writeFileAtomically(filePath(), format(kept(std::move(rows), now)));
}

bool CounterHistory::clear()
{
    QFile file(filePath());
    return !file.exists() || file.remove();
}

QList<CounterDay> counterDays(const QList<CounterRow>& rows, QDate lastDay, int days, const QTimeZone& zone)
{
    QList<CounterDay> result;
    for (int back = days - 1; back >= 0; --back) {
        const QDate day = lastDay.addDays(-back);
        const QDateTime start(day, QTime(0, 0), zone);
        const QDateTime end(day.addDays(1), QTime(0, 0), zone);
        std::optional<double> before; // crystals at the last row before the day
        std::optional<double> first;  // ... and at the day's first and last rows
        std::optional<double> last;
        CounterDay summary{day, 0, std::nullopt};
        for (const CounterRow& row : rows) {
            if (row.time >= end)
                continue;
            if (const std::optional<double> planets = numberIn(row, CounterHistory::planetsColumn))
                summary.planetsOnline = planets;
            const std::optional<double> crystals = numberIn(row, CounterHistory::crystalsColumn);
            if (!crystals)
                continue;
            if (row.time < start) {
                before = crystals;
            } else {
                if (!first)
                    first = crystals;
                last = crystals;
            }
        }
        // The day the history starts counts from its own first row.
        if (last)
            summary.crystalsGained = *last - (before ? *before : *first);
        result.append(summary);
    }
    return result;
}
