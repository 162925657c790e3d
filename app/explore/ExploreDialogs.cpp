/*
 * Lays a question over a page as a child widget of that page, not as a window of its own. The
 * constructor builds the card and starts watching the page for resizes; open then fits the widget
 * to the page, raises it and focuses OK. Mouse and key events end in this widget, and the answer
 * leaves as okClicked or as a close.
 */
#include "ExploreDialogs.h"

#include "ui/PageParts.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

QuestionDialog::QuestionDialog(const QString& title, const QString& text, QWidget* page) : QWidget(page)
{
    setObjectName(QStringLiteral("questionDialog"));
    // Closing also deletes the object, so a pointer to it must not be used after Cancel, Escape or
    // a click on the mask.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("questionCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(
        QStringLiteral("#questionCard { background: #2A2D3E; border: 1px solid #3A3D50; border-radius: 10px; }"));
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    layout->addLayout(PageParts::dialogTitle(QStringLiteral("check-circle"), Theme::success, title, m_card));
    auto* body = new QLabel(text, m_card);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    layout->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_card);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setProperty("role", QStringLiteral("flat"));
    m_ok = new QPushButton(QStringLiteral("OK"), m_card);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    m_card->setMinimumWidth(440); // the title on one line
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    // OK just emits the signal and does not close the question; the receiver has to do that.
    connect(m_ok, &QPushButton::clicked, this, &QuestionDialog::okClicked);
    page->installEventFilter(this);
}

void QuestionDialog::open()
{
    // A child's geometry is measured in its parent's coordinates, so the page's own rect covers it
    // exactly, wherever the page lies in the window.
    setGeometry(parentWidget()->rect());
    show();
    raise();
    m_ok->setFocus();
}

bool QuestionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed here: the base class returns false, so the page still handles
    // it.
    return QWidget::eventFilter(watched, event);
}

void QuestionDialog::mousePressEvent(QMouseEvent* event)
{
    // The mask is everything but the card: a click there closes the question, and no click
    // reaches the page under it.
    if (!m_card->geometry().contains(event->position().toPoint()))
        close();
    event->accept();
}

void QuestionDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter follows the focus: it cancels when Cancel has it and otherwise means OK.
        if (m_cancel->hasFocus())
            m_cancel->click();
        else
            m_ok->click();
    }
    // Every other key stops here, so none reaches the page under the question.
    event->accept();
}

void QuestionDialog::paintEvent(QPaintEvent*)
{
    // Alpha 90 of 255 darkens the page by about 35 percent.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 90));
}

bool QuestionDialog::focusNextPrevChild(bool)
{
    // Tab moves between the question's two buttons only, never to the page under it.
    (m_ok->hasFocus() ? m_cancel : m_ok)->setFocus(Qt::TabFocusReason);
    // True tells Qt that the focus has been moved. The direction can be ignored, since with two
    // buttons next and previous are the same one.
    return true;
}
