#pragma once

#include "shell/AccountRecords.h"
#include "ui/ClickableFrame.h"

#include <QList>
#include <functional>

class QLabel;
class QVBoxLayout;
class RingChart;

// One account counter: title and icon, the value in at most two lines, the link line.
class CounterCardView : public ClickableFrame {
    Q_OBJECT
public:
    explicit CounterCardView(QWidget* parent = nullptr);
    void display(const CounterCard& card);
    ElidedLabel* valueLabel() const { return m_value; }

private:
    QLabel* m_title;
    QLabel* m_icon;
    ElidedLabel* m_value;
    QLabel* m_link;
    QLabel* m_linkIcon;
};

// One way of earning extra crystals, as a row of the panel.
class ExtraCrystalRow : public ClickableFrame {
    Q_OBJECT
public:
    ExtraCrystalRow(const ExtraCrystalItem& item, QWidget* parent = nullptr);
    // Shows the item's current texts and amount in this row.
    void display(const ExtraCrystalItem& item);

private:
    ElidedLabel* m_caption;
    QLabel* m_note;
    QLabel* m_amount;
};

// The ring chart of the four ways of earning extra crystals and a row for each one in use.
// `onTap` receives the position of the row tapped.
class ExtraCrystalsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr char heading[] = "Get Extra Crystals";

    explicit ExtraCrystalsPanel(std::function<void(int)> onTap, QWidget* parent = nullptr);
    void display(const QList<ExtraCrystalItem>& items);
    RingChart* chart() const { return m_chart; }
    QList<ExtraCrystalRow*> rows() const { return m_rows; }

    // The sum of the amounts, in list order.
    static double total(const QList<ExtraCrystalItem>& items);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(int)> m_onTap;
    RingChart* m_chart;
    QVBoxLayout* m_rowsLayout;
    QList<ExtraCrystalRow*> m_rows;
    QList<int> m_rowItems; // the item shown by each row
};
