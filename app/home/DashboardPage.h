#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class CounterCardView;
class ExtraCrystalsPanel;
class HistoryChart;
class QBoxLayout;
struct AccountRecords;
struct CounterRow;

// The Dashboard page: the four counter cards with the chart of their history under them and,
// while there is anything to earn, the extra-crystals panel beside them on a wide window or under
// them on a narrow one.
class DashboardPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideFrom = 850;

    // `onCardTap` and `onExtraTap` receive the position of the card or row tapped.
    DashboardPage(const AccountRecords& records, std::function<void(int)> onCardTap,
                  std::function<void(int)> onExtraTap, QWidget* parent = nullptr);
    void refresh();
    void setWide(bool wide);
    void setMiningStatus(const QString& text);
    // The history of the counters, drawn as the chart under the cards.
    void showHistory(const QList<CounterRow>& rows);
    HistoryChart* history() const { return m_history; }
    bool isWide() const { return m_wide; }
    QList<CounterCardView*> cards() const { return m_cards; }
    ExtraCrystalsPanel* panel() const { return m_panel; }

private:
    const AccountRecords& m_records;
    QList<CounterCardView*> m_cards;
    ExtraCrystalsPanel* m_panel;
    HistoryChart* m_history;
    QBoxLayout* m_body;
    class QLabel* m_miningStatus;
    bool m_wide = true;
};
