#include "DashboardPage.h"

#include "shell/AccountRecords.h"
#include "mining/DashboardPanels.h"
#include "mining/HistoryChart.h"
#include "ui/PageParts.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>

DashboardPage::DashboardPage(const AccountRecords& records, std::function<void(int)> onCardTap,
                             std::function<void(int)> onExtraTap, QWidget* parent)
    : QWidget(parent), m_records(records)
{
    setObjectName(QStringLiteral("dashboardPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    outer->addWidget(PageParts::scrollingPage(QStringLiteral("Dashboard"), this, column));
    QWidget* content = column->parentWidget();

    m_miningStatus = new QLabel(content);
    m_miningStatus->setObjectName(QStringLiteral("miningStatus"));
    m_miningStatus->setProperty("role", QStringLiteral("caption"));
    column->addWidget(m_miningStatus);
    m_body = new QBoxLayout(QBoxLayout::LeftToRight);
    m_body->setSpacing(16);
    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    for (int i = 0; i < records.accountCounters.size(); ++i) {
        auto* card = new CounterCardView(content);
        card->setObjectName(QStringLiteral("counterCard%1").arg(i));
        connect(card, &CounterCardView::clicked, this, [onCardTap, i] { onCardTap(i); });
        grid->addWidget(card, i / 2, i % 2);
        m_cards.append(card);
    }
    // The history of the counters under their cards.
    auto* counters = new QVBoxLayout;
    counters->setSpacing(16);
    counters->addLayout(grid);
    m_history = new HistoryChart(content);
    counters->addWidget(m_history);
    m_body->addLayout(counters, 5);
    m_panel = new ExtraCrystalsPanel(std::move(onExtraTap), content);
    m_body->addWidget(m_panel, 3, Qt::AlignTop);
    column->addLayout(m_body);
    column->addStretch(1);
    refresh();
}

void DashboardPage::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    m_body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Index 0 is the grid and 1 the panel, in the order the constructor added them. Side by side
    // they share the width 5 to 3; stacked, the factors go back to 0.
    m_body->setStretch(0, wide ? 5 : 0);
    m_body->setStretch(1, wide ? 3 : 0);
}

void DashboardPage::setMiningStatus(const QString& text)
{
    m_miningStatus->setText(text);
}

void DashboardPage::refresh()
{
    // Cards are made only in the constructor, so the counter list must keep at least that many
    // entries.
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->display(m_records.accountCounters[i]);
    const bool anything = ExtraCrystalsPanel::total(m_records.extraCrystalItems) > 0;
    if (anything)
        m_panel->display(m_records.extraCrystalItems);
    m_panel->setVisible(anything);
}

void DashboardPage::showHistory(const QList<CounterRow>& rows)
{
    m_history->setRows(rows, QDate::currentDate(), QTimeZone::systemTimeZone());
}
