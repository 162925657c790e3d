#pragma once

#include "CounterHistory.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

// The bars of crystals gained per day and the line of online planets over the same days.
class HistoryPlot : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPlot(QWidget* parent = nullptr);
    void setDays(const QList<CounterDay>& days);
    QSize sizeHint() const override { return {480, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<CounterDay> m_days;
};

// The Dashboard's history: a choice of the last 7 or 30 days, the plot, a summary line (also the
// plot's text for screen readers) and "Export…".
class HistoryChart : public QWidget {
    Q_OBJECT
public:
    static constexpr char heading[] = "Crystals per day";

    explicit HistoryChart(QWidget* parent = nullptr);
    // The rows to show, the days ending with `today` in the user's time zone.
    void setRows(const QList<CounterRow>& rows, QDate today, const QTimeZone& zone);
    void setSpan(int days);
    int span() const { return m_span; }
    const QList<CounterDay>& days() const { return m_days; }
    QString summary() const;

    // "Crystals: +12.5 over 7 days", and the online planets of the last day where known.
    static QString summaryText(const QList<CounterDay>& days);

signals:
    void exportClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();

    QList<CounterRow> m_rows;
    QDate m_today;
    QTimeZone m_zone;
    int m_span = 7;
    QList<CounterDay> m_days;
    QPushButton* m_week;
    QPushButton* m_month;
    HistoryPlot* m_plot;
    QLabel* m_summary;
};
