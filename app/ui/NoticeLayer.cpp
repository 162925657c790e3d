/*
 * Stacks notice cards as direct children of a host widget and places them by hand, without a
 * layout. The order of the list decides the place: the first card rests at the bottom and later
 * ones go above it. Closing a card and resizing the host both run the same relayout over the whole
 * list. The entries are guarded pointers, so a card destroyed elsewhere turns null and is skipped
 * or dropped.
 */
#include "NoticeLayer.h"

#include "Icons.h"
#include "Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace {
constexpr int margin = 16;
constexpr int gap = 8;
// The upper limit for a card; in a narrow host it shrinks to leave a margin on both sides.
constexpr int noticeWidth = 440;
} // namespace

NoticeLayer::NoticeLayer(QWidget* host) : QObject(host), m_host(host)
{
    host->installEventFilter(this);
}

QWidget* NoticeLayer::showSuccess(const QString& title, const QString& action,
                                  std::function<void()> onAction)
{
    auto* card = new QWidget(m_host);
    card->setObjectName(QStringLiteral("newsNotice"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral(
        "#newsNotice { background: #FFFFFF; border-radius: 8px; border-left: 5px solid #4CAF50; }"
        "#noticeTitle { color: #000000; }"
        "#noticeAction { color: #2196F3; font-weight: 700; background: transparent; border: none;"
        " padding: 0; text-align: left; }"
        "#noticeAction:hover { text-decoration: underline; }"
        "#noticeClose { background: transparent; border: none; }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setPixmap(Icons::pixmap(QStringLiteral("check-circle"), Theme::success, 28,
                                  m_host->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("noticeTitle"));
    titleLabel->setTextFormat(Qt::PlainText); // the service's text, never markup
    titleLabel->setWordWrap(true);
    text->addWidget(titleLabel);
    // A button reads "&" as a shortcut mark; doubled, it is shown as written.
    auto* actionButton = new QPushButton(QString(action).replace(u'&', QStringLiteral("&&")), card);
    actionButton->setObjectName(QStringLiteral("noticeAction"));
    actionButton->setCursor(Qt::PointingHandCursor);
    actionButton->setFlat(true);
    text->addWidget(actionButton, 0, Qt::AlignLeft);
    row->addLayout(text, 1);
    auto* closeButton = new QToolButton(card);
    closeButton->setObjectName(QStringLiteral("noticeClose"));
    closeButton->setIcon(Icons::icon(QStringLiteral("close"), QColor(0, 0, 0, 0x8A)));
    closeButton->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(closeButton, 0, Qt::AlignTop);

    // The handlers hold the card weakly, so close receives null instead of a dangling pointer once
    // the card is gone.
    QPointer<QWidget> guard(card);
    connect(closeButton, &QToolButton::clicked, this, [this, guard] { close(guard); });
    connect(actionButton, &QPushButton::clicked, this, [this, guard, onAction = std::move(onAction)] {
        // The card leaves the stack before the action runs. Its deletion is only deferred, so the
        // button and this handler, which holds the callback, still exist during the call. An empty
        // callback just closes the card.
        close(guard);
        if (onAction)
            onAction();
    });

    // The width comes before adjustSize, because the wrapped title's height depends on it. A host
    // 400 pixels wide gives min(440, 400 - 32) = 368.
    card->setFixedWidth(qMin(noticeWidth, m_host->width() - 2 * margin));
    card->adjustSize();
    m_notices.append(card);
    // The card is already in the list, so its index is the last one and the cards before it are
    // those it rests on.
    const QPoint target = restingPlace(int(m_notices.size()) - 1, card);
    // Starts just beyond the host's right edge at its final height, so the slide is purely
    // horizontal.
    card->move(m_host->width(), target.y());
    card->show();
    card->raise();
    // Owned by the card, so closing the card during the slide also ends the animation; otherwise
    // it deletes itself when it finishes.
    auto* slide = new QPropertyAnimation(card, "pos", card);
    slide->setDuration(slideInMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(card->pos());
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    return card;
}

void NoticeLayer::close(QWidget* notice)
{
    if (!notice)
        return;
    m_notices.removeAll(notice);
    notice->hide();
    // Deferred because close is called from the click of a button inside this card, which must
    // outlive its own signal. Hiding it first makes it vanish at once.
    notice->deleteLater();
    relayout();
}

QList<QWidget*> NoticeLayer::notices() const
{
    QList<QWidget*> live;
    for (const auto& notice : m_notices)
        if (notice)
            live.append(notice);
    return live;
}

// Bottom centre; later notices stack above earlier ones.
QPoint NoticeLayer::restingPlace(int index, QWidget* notice) const
{
    // Works upward from the host's lower edge. With a host 600 high and one card of 80 below, the
    // new card's lower edge is 600 - 16 - (80 + 8) = 496.
    int bottom = m_host->height() - margin;
    for (int i = 0; i < index; ++i)
        if (m_notices[i])
            bottom -= m_notices[i]->height() + gap;
    return {(m_host->width() - notice->width()) / 2, bottom - notice->height()};
}

void NoticeLayer::relayout()
{
    // Dead entries go first, so the loop below can use each pointer unchecked and the indexes
    // match the visible stack.
    m_notices.removeAll(nullptr);
    for (int i = 0; i < m_notices.size(); ++i) {
        QWidget* notice = m_notices[i];
        notice->setFixedWidth(qMin(noticeWidth, m_host->width() - 2 * margin));
        notice->move(restingPlace(i, notice));
        notice->raise();
    }
}

bool NoticeLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        relayout();
    return QObject::eventFilter(watched, event);
}
