#include "HistoryChart.h"

#include "ui/PageParts.h"
#include "ui/Theme.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {

const QColor crystalColor{0xD8, 0x1B, 0x60};
const QColor planetColor{0xB3, 0x9D, 0xDB};

// At most two decimals, none that are zero.
QString amountText(double value)
{
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString signedText(double value)
{
    const QString text = amountText(value);
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char('+') + text;
}

} // namespace

HistoryPlot::HistoryPlot(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void HistoryPlot::setDays(const QList<CounterDay>& days)
{
    m_days = days;
    update();
}

void HistoryPlot::paintEvent(QPaintEvent*)
{
    if (m_days.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    double top = 0;
    double bottom = 0;
    double planetsTop = 1;
    for (const CounterDay& day : m_days) {
        top = std::max(top, day.crystalsGained);
        bottom = std::min(bottom, day.crystalsGained);
        if (day.planetsOnline)
            planetsTop = std::max(planetsTop, *day.planetsOnline);
    }
    if (top == bottom)
        top = 1;
    const QString topText = amountText(top);
    const QString planetsText = amountText(planetsTop);
    const int leftAxis = std::max(metrics.horizontalAdvance(topText), metrics.horizontalAdvance(amountText(bottom))) + 8;
    const int rightAxis = metrics.horizontalAdvance(planetsText) + 8;
    const QRectF plot(leftAxis, metrics.height() / 2.0, width() - leftAxis - rightAxis,
                      height() - metrics.height() * 1.5 - 6);
    auto yOf = [&](double value) { return plot.bottom() - (value - bottom) / (top - bottom) * plot.height(); };
    auto planetsY = [&](double value) { return plot.bottom() - value / planetsTop * plot.height(); };
    const double slot = plot.width() / m_days.size();

    // Axes and their labels: crystals on the left, planets on the right.
    painter.setPen(QPen(Theme::secondaryText, 1));
    painter.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
    painter.drawText(QRectF(0, yOf(top) - metrics.height() / 2.0, leftAxis - 6, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, topText);
    painter.drawText(QRectF(0, yOf(0) - metrics.height() / 2.0, leftAxis - 6, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    if (bottom < 0)
        painter.drawText(QRectF(0, yOf(bottom) - metrics.height() / 2.0, leftAxis - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, amountText(bottom));
    painter.setPen(planetColor);
    painter.drawText(QRectF(plot.right() + 6, planetsY(planetsTop) - metrics.height() / 2.0, rightAxis, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, planetsText);

    // Dates under the bars: every day of a week, every fifth of a month, and the last.
    painter.setPen(Theme::secondaryText);
    const int every = m_days.size() <= 7 ? 1 : 5;
    for (int i = 0; i < m_days.size(); ++i) {
        if ((m_days.size() - 1 - i) % every != 0)
            continue;
        const QString label = QLocale().toString(m_days[i].day, QStringLiteral("d MMM"));
        painter.drawText(QRectF(plot.left() + slot * i - slot * 2, plot.bottom() + 4, slot * 5, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }

    // The bars of crystals gained.
    painter.setPen(Qt::NoPen);
    painter.setBrush(crystalColor);
    const double barWidth = std::max(2.0, slot * 0.6);
    for (int i = 0; i < m_days.size(); ++i) {
        const double gained = m_days[i].crystalsGained;
        if (gained == 0)
            continue;
        const double x = plot.left() + slot * i + (slot - barWidth) / 2;
        painter.drawRect(QRectF(QPointF(x, yOf(std::max(gained, 0.0))), QPointF(x + barWidth, yOf(std::min(gained, 0.0)))));
    }

    // The line of online planets, through the days it is known.
    QPolygonF line;
    for (int i = 0; i < m_days.size(); ++i)
        if (m_days[i].planetsOnline)
            line.append(QPointF(plot.left() + slot * (i + 0.5), planetsY(*m_days[i].planetsOnline)));
    painter.setPen(QPen(planetColor, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
    painter.setBrush(planetColor);
    for (const QPointF& point : line)
        painter.drawEllipse(point, 2.5, 2.5);
}

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent), m_zone(QTimeZone::systemTimeZone())
{
    setObjectName(QStringLiteral("historyChart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    // The title and "Export…" above, the choice of days under them: narrow windows have room.
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QLatin1String(heading), this);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    head->addWidget(title, 1);
    QPushButton* exportButton = PageParts::button(QStringLiteral("Export…"), "exportHistoryButton", this);
    connect(exportButton, &QPushButton::clicked, this, &HistoryChart::exportClicked);
    head->addWidget(exportButton);
    layout->addLayout(head);
    auto* choice = new QHBoxLayout;
    m_week = PageParts::button(QStringLiteral("7 days"), "historyWeek", this, "flat");
    m_month = PageParts::button(QStringLiteral("30 days"), "historyMonth", this, "flat");
    auto* group = new QButtonGroup(this);
    for (QPushButton* button : {m_week, m_month}) {
        button->setCheckable(true);
        group->addButton(button);
        choice->addWidget(button);
    }
    m_week->setChecked(true);
    connect(m_week, &QPushButton::clicked, this, [this] { setSpan(7); });
    connect(m_month, &QPushButton::clicked, this, [this] { setSpan(30); });
    choice->addStretch(1);
    layout->addLayout(choice);
    m_plot = new HistoryPlot(this);
    m_plot->setObjectName(QStringLiteral("historyPlot"));
    layout->addWidget(m_plot);
    auto* legend = new QLabel(QStringLiteral("<span style='color:%1'>■</span> crystals gained per day "
                                             "&nbsp;<span style='color:%2'>●</span> planets online")
                                  .arg(crystalColor.name(), planetColor.name()),
                              this);
    legend->setObjectName(QStringLiteral("historyLegend"));
    legend->setProperty("role", QStringLiteral("caption"));
    legend->setWordWrap(true);
    layout->addWidget(legend);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_summary->setObjectName(QStringLiteral("historySummary"));
    m_summary->setProperty("role", QStringLiteral("caption"));
    layout->addWidget(m_summary);
    m_today = QDate::currentDate();
    redraw();
}

void HistoryChart::setRows(const QList<CounterRow>& rows, QDate today, const QTimeZone& zone)
{
    m_rows = rows;
    m_today = today;
    m_zone = zone;
    redraw();
}

void HistoryChart::setSpan(int days)
{
    m_span = days;
    (days == 7 ? m_week : m_month)->setChecked(true);
    redraw();
}

QString HistoryChart::summary() const
{
    return m_summary->text();
}

QString HistoryChart::summaryText(const QList<CounterDay>& days)
{
    double gained = 0;
    for (const CounterDay& day : days)
        gained += day.crystalsGained;
    QString text = QStringLiteral("Crystals: %1 over %2 days").arg(signedText(gained)).arg(days.size());
    if (!days.isEmpty() && days.last().planetsOnline)
        text += QStringLiteral("; planets online: %1").arg(amountText(*days.last().planetsOnline));
    return text;
}

void HistoryChart::redraw()
{
    m_days = counterDays(m_rows, m_today, m_span, m_zone);
    m_plot->setDays(m_days);
    const QString text = summaryText(m_days);
    m_summary->setText(text);
    m_plot->setAccessibleName(QLatin1String(heading));
    m_plot->setAccessibleDescription(text);
}

void HistoryChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::panel);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}
