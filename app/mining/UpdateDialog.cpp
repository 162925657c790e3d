#include "UpdateDialog.h"

#include "ui/PageParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Plain text matters because the version and changelog come from the announcement: Qt would
// otherwise detect markup in them and render it.
QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* button(const char* text, const char* name, QWidget* parent)
{
    auto* result = new QPushButton(QString::fromLatin1(text), parent);
    result->setObjectName(QString::fromLatin1(name));
    // QDialog makes its buttons auto-default, so Enter would press whichever has focus. With this
    // off, Enter goes to the one marked default, if there is one.
    result->setAutoDefault(false);
    return result;
}
} // namespace

UpdateDialog::UpdateDialog(const UpdateAnnouncement& announcement, bool canInstall, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      m_mayWait(!announcement.force || !canInstall)
{
    setObjectName(QString::fromLatin1("updateDialog"));
    setWindowTitle(QString::fromLatin1(title));
    setModal(true);
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);

    layout->addLayout(PageParts::dialogTitle(QStringLiteral("update"), Qt::white, QLatin1String(title), this));

    // Long changelogs scroll instead of pushing the buttons off the screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QString::fromLatin1("updateContent"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Top only: a left-aligned wrapping label keeps its preferred width and wraps short lines.
    column->setAlignment(Qt::AlignTop);
    column->addWidget(wrappedLabel(QString::fromLatin1("A new version of this app is available."), content));
    auto* version = wrappedLabel(QString::fromLatin1("New Version: ") + announcement.version, content);
    version->setObjectName(QString::fromLatin1("newVersion"));
    column->addWidget(version);
    if (!canInstall)
        column->addWidget(wrappedLabel(QString::fromLatin1(installElsewhere), content));
    if (!announcement.changelog.isEmpty()) {
        auto* heading2 = wrappedLabel(QString::fromLatin1("Changelog:"), content);
        QFont bold = heading2->font();
        bold.setWeight(QFont::Bold);
        heading2->setFont(bold);
        column->addWidget(heading2);
        auto* changelog = wrappedLabel(announcement.changelog, content);
        changelog->setObjectName(QString::fromLatin1("changelog"));
        changelog->setContentsMargins(8, 2, 0, 0);
        column->addWidget(changelog);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    m_refusal = wrappedLabel(QString(), this);
    m_refusal->setObjectName(QString::fromLatin1("installerRefusal"));
    m_refusal->setStyleSheet(QStringLiteral("color: #FF6B6B;"));
    m_refusal->hide();
    layout->addWidget(m_refusal);

    auto* buttons = new QHBoxLayout;
    m_buttons = buttons;
    buttons->addStretch(1);
    if (!announcement.force) {
        QPushButton* skip = button("Skip", "skipButton", this);
        QPushButton* later = button("Later", "laterButton", this);
        connect(skip, &QPushButton::clicked, this, &UpdateDialog::skipClicked);
        connect(later, &QPushButton::clicked, this, &UpdateDialog::laterClicked);
        buttons->addWidget(skip);
        buttons->addWidget(later);
    }
    if (canInstall) {
        QPushButton* updateNow = button("Update Now", "updateNowButton", this);
        updateNow->setDefault(true);
        connect(updateNow, &QPushButton::clicked, this, &UpdateDialog::updateNowClicked);
        buttons->addWidget(updateNow);
    } else if (announcement.force) {
        // Nothing here can install it, so there is nothing to insist on: the notice closes.
        QPushButton* ok = button("OK", "okButton", this);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &UpdateDialog::laterClicked);
        buttons->addWidget(ok);
    }
    layout->addLayout(buttons);
}

// QDialog::reject() is not called, so the dialog stays visible, and Qt then ignores a close event
// that led here.
void UpdateDialog::reject()
{
    // Escape or the window's own close: "Later" when the offer may wait, nothing when it may not.
    if (m_mayWait)
        emit laterClicked();
}

void UpdateDialog::showRefusal(const QString& reason)
{
    m_refusal->setText(QString::fromLatin1(installerRefused) +
                       (reason.isEmpty() ? QStringLiteral("the system gave no reason.") : reason));
    m_refusal->show();
    if (m_mayWait)
        return; // Later is there already
    m_mayWait = true;
    QPushButton* close = button("Close", "closeButton", this);
    connect(close, &QPushButton::clicked, this, &UpdateDialog::laterClicked);
    m_buttons->insertWidget(1, close);
}
