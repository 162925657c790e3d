#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class CounterCardView;
class ExtraCrystalsPanel;
class QBoxLayout;
struct AccountRecords;

// The Dashboard page: the four counter cards and, while there is anything to earn, the
// extra-crystals panel beside them on a wide window or under them on a narrow one.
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
    bool isWide() const { return m_wide; }
    QList<CounterCardView*> cards() const { return m_cards; }
    ExtraCrystalsPanel* panel() const { return m_panel; }

private:
    const AccountRecords& m_records;
    QList<CounterCardView*> m_cards;
    ExtraCrystalsPanel* m_panel;
    QBoxLayout* m_body;
    class QLabel* m_miningStatus;
    bool m_wide = true;
};
