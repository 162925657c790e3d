/*
 * Builds the card and the panel once and fills them through display(), which can be called again
 * at each redraw. ExtraCrystalsPanel::display hands every item to the ring chart but gives a row
 * only to those with an amount above zero. Its m_rows and m_rowItems run in parallel: entry r of
 * one is the widget, entry r of the other is that widget's position in the item list, so both must
 * change together. A tap passes that position to the callback.
 */
#include "DashboardPanels.h"

#include "AnswerValue.h"
#include "ui/Icons.h"
#include "ui/RingChart.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The top byte is alpha and is kept: 0x80FF0000 gives a half-transparent red, while 0x00FF0000
// would be invisible.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

QString secondaryStyle()
{
    return QStringLiteral("color: rgba(255,255,255,0.7);");
}

QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(Icons::pixmap(name, color, size, parent->devicePixelRatioF()));
    return label;
}

// Text form of an amount: it is a double, so 12 is shown as 12.0.
QString amountText(double amount)
{
    return textForm(nlohmann::json(amount));
}
} // namespace

CounterCardView::CounterCardView(QWidget* parent) : ClickableFrame(Look::Filled, 10, parent)
{
    setMinimumHeight(150);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);

    auto* top = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    top->addWidget(m_title, 1, Qt::AlignTop);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(50, 50);
    m_icon->setAlignment(Qt::AlignCenter);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addLayout(top);
    layout->addStretch(1);

    m_value = new ElidedLabel(2, this);
    m_value->setObjectName(QStringLiteral("cardValue"));
    QFont large = m_value->font();
    // Relative to the inherited font, so 10 pt becomes 17 pt. This needs a font sized in points:
    // pointSizeF() is -1 for one sized in pixels.
    large.setPointSizeF(large.pointSizeF() * 1.7);
    large.setWeight(QFont::DemiBold);
    m_value->setFont(large);
    layout->addWidget(m_value);
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    bottom->addStretch(1);
    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("cardLink"));
    m_link->setStyleSheet(secondaryStyle());
    bottom->addWidget(m_link);
    m_linkIcon = iconLabel(QStringLiteral("arrow-right"), QColor(255, 255, 255, 0x8A), 16, this);
    bottom->addWidget(m_linkIcon);
    layout->addLayout(bottom);
}

void CounterCardView::display(const CounterCard& card)
{
    m_title->setText(card.title);
    const QColor accent = argb(card.accentColor);
    QColor tint = accent;
    tint.setAlphaF(0.1);
    // HexArgb is needed because plain name() drops the alpha: an accent of #336699 at 0.1 becomes
    // #19336699. The padding of 8 on each side leaves 34 of the label's 50 pixels, enough for the
    // 32 pixel icon.
    m_icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; padding: 8px;").arg(tint.name(QColor::HexArgb)));
    m_icon->setPixmap(Icons::pixmap(card.icon, accent, 32, devicePixelRatioF()));
    m_value->setText(card.valueText);
    m_link->setText(card.linkText);
    setAccessibleName(card.title + QLatin1String(": ") + card.valueText);
}

ExtraCrystalRow::ExtraCrystalRow(const ExtraCrystalItem& item, QWidget* parent) : ClickableFrame(Look::Outlined, 16, parent)
{
    setObjectName(QStringLiteral("extraCrystalRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(iconLabel(item.icon, argb(item.accentColor), 20, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_caption = new ElidedLabel(2, this);
    m_caption->setObjectName(QStringLiteral("caption"));
    texts->addWidget(m_caption);
    m_note = new QLabel(this);
    m_note->setStyleSheet(secondaryStyle());
    texts->addWidget(m_note);
    layout->addLayout(texts, 1);
    m_amount = new QLabel(this);
    m_amount->setObjectName(QStringLiteral("amount"));
    layout->addWidget(m_amount);
    display(item);
}

// The icon and its colour are set in the constructor and stay as they are here, so a row must go
// on showing the same way of earning.
void ExtraCrystalRow::display(const ExtraCrystalItem& item)
{
    setAccessibleName(item.caption);
    m_caption->setText(item.caption);
    m_note->setText(item.payoutNote);
    m_amount->setText(amountText(item.amount));
}

ExtraCrystalsPanel::ExtraCrystalsPanel(std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("extraCrystalsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    auto* title = new QLabel(QLatin1String(heading), this);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    layout->addWidget(title);
    layout->addSpacing(16);
    m_chart = new RingChart(this);
    m_chart->setObjectName(QStringLiteral("extraCrystalsChart"));
    layout->addWidget(m_chart);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(16);
    m_rowsLayout->setContentsMargins(0, 16, 0, 0);
    layout->addLayout(m_rowsLayout);
    layout->addStretch(1);
}

double ExtraCrystalsPanel::total(const QList<ExtraCrystalItem>& items)
{
    double sum = 0;
    for (const ExtraCrystalItem& item : items)
        sum += item.amount;
    return sum;
}

void ExtraCrystalsPanel::display(const QList<ExtraCrystalItem>& items)
{
    QList<double> values;
    QList<QColor> colors;
    for (const ExtraCrystalItem& item : items) {
        values.append(item.amount);
        colors.append(argb(item.accentColor));
    }
    m_chart->setData(values, colors, amountText(total(items)));
    // Positions in `items`, not row numbers: amounts 0, 5, 0, 2 give {1, 3}. With nothing above
    // zero the list is empty, which also equals the initial m_rowItems.
    QList<int> shown;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].amount > 0)
            shown.append(i);
    // Redraws come as often as every frame while a run is under way: rows are updated in place,
    // so a click or the keyboard focus on a row survives them. Only a change of which ways are
    // in use builds the rows again.
    if (shown == m_rowItems) {
        // Equal lists mean there is one row for each entry of m_rowItems, and that each position
        // was just found in `items`, so both lookups stay in range.
        for (int r = 0; r < m_rows.size(); ++r)
            m_rows[r]->display(items[m_rowItems[r]]);
        return;
    }
    // Deleting a widget also takes it out of its layout and parent. It happens at once, so
    // pointers obtained earlier from rows() are dangling afterwards.
    qDeleteAll(m_rows);
    m_rows.clear();
    m_rowItems = shown;
    for (const int i : shown) {
        auto* row = new ExtraCrystalRow(items[i], this);
        // `i` is captured by value: with rows {1, 3}, a tap on the second one reports 3.
        connect(row, &ExtraCrystalRow::clicked, this, [this, i] { m_onTap(i); });
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

// Fills only the background; the child widgets are painted on top of it afterwards.
void ExtraCrystalsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::panel);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}
