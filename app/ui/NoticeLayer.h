#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Notices over the window's pages, not part of the page stack: cards at the bottom of the
// window that slide in from the right and stay until their close control is used.
class NoticeLayer : public QObject {
    Q_OBJECT
public:
    static constexpr int slideInMs = 1500;

    explicit NoticeLayer(QWidget* host);

    // A success notice with a title and an action link; `onAction` runs when the link is used.
    QWidget* showSuccess(const QString& title, const QString& action, std::function<void()> onAction);
    void close(QWidget* notice);
    QList<QWidget*> notices() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint restingPlace(int index, QWidget* notice) const;
    void relayout();

    QWidget* m_host;
    QList<QPointer<QWidget>> m_notices;
};
