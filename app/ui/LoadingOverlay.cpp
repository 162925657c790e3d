/*
 * Puts a child layer over a host widget: either a dimming mask that takes the input or a
 * click-through notice that a timer removes. Both ways of showing first clear what is up, then
 * build the layer, store it in a guarded pointer, fit it to the host, show it and raise it. An
 * event filter refits the layer when the host is resized. The guarded pointers turn null when a
 * layer is destroyed, and the busy state and notice text are read from them.
 */
#include "LoadingOverlay.h"

#include "Icons.h"
#include "Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A spinning arc; it animates only while it is on screen.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(36, 36);
        m_timer.setInterval(40);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // 18 degrees every 40 ms makes a full turn in 20 steps, or 0.8 seconds.
            m_angle = (m_angle + 18) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::primary, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt takes arc angles in sixteenths of a degree, counter-clockwise, so the negated angle
        // turns the arc clockwise. The inset keeps the 4-pixel pen inside the widget.
        p.drawArc(rect().adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// A transparent layer that swallows every click and key while it is up.
class InputMask : public QWidget {
public:
    explicit InputMask(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 60)); }
    // Keys stop here: none reaches a field or a button of the page under the mask.
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
    // Tab and Backtab keep the focus on the mask instead of moving it to the page.
    bool focusNextPrevChild(bool) override { return true; }
};

QWidget* makeCard(QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("overlayCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and rounding off the card's children.
    card->setStyleSheet(QStringLiteral("#overlayCard { background: rgba(20,21,30,0.92);"
                                       " border-radius: 10px; } QLabel { color: white; }"));
    return card;
}

} // namespace

LoadingOverlay::LoadingOverlay(QWidget* host) : QObject(host), m_host(host), m_noticeTimer(new QTimer(this))
{
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        // The notice may already be gone when the timer fires; the guarded pointer is then null.
        if (m_notice)
            m_notice->deleteLater();
    });
    host->installEventFilter(this);
}

// Deleting through a null pointer does nothing, and a deleted layer sets its guarded pointer to
// null, so this works with nothing up and needs no reset afterwards.
void LoadingOverlay::clear()
{
    m_noticeTimer->stop();
    delete m_busy;
    delete m_notice;
}

// Calls are not counted: a second call while busy rebuilds the mask, and a single hideBusy takes
// it down.
void LoadingOverlay::showBusy()
{
    clear();
    auto* mask = new InputMask(m_host);
    mask->setObjectName(QStringLiteral("busyOverlay"));
    auto* outer = new QVBoxLayout(mask);
    auto* card = makeCard(mask);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(28, 22, 28, 18);
    inner->setSpacing(12);
    inner->addWidget(new Spinner(card), 0, Qt::AlignHCenter);
    auto* label = new QLabel(QStringLiteral("Loading..."), card);
    inner->addWidget(label, 0, Qt::AlignHCenter);
    outer->addWidget(card, 0, Qt::AlignCenter);
    // Stored before fitToHost, which sizes only the layers held in the two members.
    m_busy = mask;
    fitToHost();
    mask->show();
    mask->raise();
    // Takes the keyboard focus away from the page, so that keys arrive at the mask and stop there.
    mask->setFocus();
    emit busyShown();
}

void LoadingOverlay::hideBusy()
{
    // A notice on screen is left alone.
    delete m_busy;
}

bool LoadingOverlay::isBusy() const
{
    return !m_busy.isNull();
}

QString LoadingOverlay::noticeText() const
{
    if (!m_notice)
        return {};
    // The label is found by the object name that showNotice gives it, so the two names must stay
    // the same.
    const auto* text = m_notice->findChild<QLabel*>(QStringLiteral("noticeText"));
    return text ? text->text() : QString();
}

void LoadingOverlay::showErrorNotice(const QString& text)
{
    showNotice(text, true);
}

void LoadingOverlay::showInfoNotice(const QString& text)
{
    showNotice(text, false);
}

// Unlike the busy mask, the layer takes no focus, so typing in the page goes on while the notice
// is up.
void LoadingOverlay::showNotice(const QString& text, bool error)
{
    clear();
    auto* layer = new QWidget(m_host);
    layer->setObjectName(QStringLiteral("noticeOverlay"));
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* outer = new QVBoxLayout(layer);
    auto* card = makeCard(layer);
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(28, 20, 28, 20);
    inner->setSpacing(10);
    if (error) {
        auto* icon = new QLabel(card);
        icon->setPixmap(Icons::pixmap(QStringLiteral("error"), Theme::danger, 40, card->devicePixelRatioF()));
        inner->addWidget(icon, 0, Qt::AlignHCenter);
    }
    auto* label = new QLabel(text, card);
    label->setObjectName(QStringLiteral("noticeText"));
    label->setAlignment(Qt::AlignCenter);
    inner->addWidget(label, 0, Qt::AlignHCenter);
    outer->addWidget(card, 0, Qt::AlignCenter);
    m_notice = layer;
    fitToHost();
    layer->show();
    layer->raise();
    // The timer is single-shot and starts once the layer is shown, so the notice gets its full
    // 2000 ms.
    m_noticeTimer->start(noticeMs);
    emit noticeShown(text);
}

// The layers are children of the host, so its rect, which starts at 0,0, is already in their
// coordinates.
void LoadingOverlay::fitToHost()
{
    for (QWidget* layer : {m_busy.data(), m_notice.data()})
        if (layer)
            layer->setGeometry(m_host->rect());
}

bool LoadingOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        fitToHost();
    // The resize is only observed, and the event still reaches the host.
    return QObject::eventFilter(watched, event);
}
