#include "SettingsPage.h"

#include "mining/EventNotifier.h"
#include "shell/PreferenceStore.h"
#include "ui/PageParts.h"

#include "ui/ToggleSwitch.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace {
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    return line;
}

// A row of a text and its switch; the text is the switch's name and its buddy.
ToggleSwitch* switchRow(const QString& text, const char* name, QWidget* content, QVBoxLayout* rows)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(text, content);
    // Lets a long text break into lines, so the label does not force the row to its full width.
    label->setWordWrap(true);
    // Stretch 1 gives the text the spare width and keeps the switch at the right edge.
    row->addWidget(label, 1);
    auto* toggle = new ToggleSwitch(content);
    toggle->setObjectName(QLatin1String(name));
    toggle->setAccessibleName(text);
    label->setBuddy(toggle);
    row->addWidget(toggle);
    rows->addLayout(row);
    // The divider comes with the row, so the caller adds none of its own.
    rows->addWidget(divider(content));
    return toggle;
}
} // namespace

SettingsPage::SettingsPage(const QString& appVersion, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    outer->addWidget(PageParts::scrollingPage(QStringLiteral("Settings"), this, column));
    QWidget* content = column->parentWidget();
    QVBoxLayout* rows = nullptr;
    column->addWidget(PageParts::card(QString(), content, rows));

    auto* launch = new QHBoxLayout;
    auto* launchText = new QLabel(QStringLiteral("Launch at startup"), content);
    launch->addWidget(launchText, 1);
    m_switch = new ToggleSwitch(content);
    m_switch->setObjectName(QStringLiteral("launchAtStartup"));
    m_switch->setAccessibleName(QStringLiteral("Launch at startup"));
    launchText->setBuddy(m_switch);
    connect(m_switch, &ToggleSwitch::clicked, this, &SettingsPage::launchAtStartupToggled);
    launch->addWidget(m_switch);
    rows->addLayout(launch);
    rows->addWidget(divider(content));

    m_awakeWhileCreating = switchRow(QStringLiteral("Keep the computer awake while creating planets"),
                                     "keepAwakeWhileCreating", content, rows);
    connect(m_awakeWhileCreating, &ToggleSwitch::clicked, this, &SettingsPage::keepAwakeWhileCreatingToggled);
    m_awakeWhileMining = switchRow(QStringLiteral("Keep the computer awake while mining"), "keepAwakeWhileMining",
                                   content, rows);
    connect(m_awakeWhileMining, &ToggleSwitch::clicked, this, &SettingsPage::keepAwakeWhileMiningToggled);

    m_keepHistory = switchRow(QStringLiteral("Keep a history of my counters"), PrefKey::keepHistory, content, rows);
    connect(m_keepHistory, &ToggleSwitch::clicked, this, [this](bool on) { emit flagToggled(PrefKey::keepHistory, on); });
    auto* history = new QHBoxLayout;
    history->addWidget(new QLabel(QStringLiteral("The history stays on this computer."), content), 1);
    QPushButton* clear = PageParts::button(QStringLiteral("Clear history"), "clearHistoryButton", content);
    connect(clear, &QPushButton::clicked, this, &SettingsPage::clearHistoryClicked);
    history->addWidget(clear);
    rows->addLayout(history);
    rows->addWidget(divider(content));

    auto* version = new QHBoxLayout;
    auto* versionText = new QLabel(QStringLiteral("Version: ") + appVersion, content);
    versionText->setObjectName(QStringLiteral("versionText"));
    version->addWidget(versionText, 1);
    QPushButton* check = PageParts::button(QStringLiteral("Check Update"), "checkUpdateButton", content);
    connect(check, &QPushButton::clicked, this, &SettingsPage::checkUpdateClicked);
    version->addWidget(check);
    rows->addLayout(version);
    rows->addWidget(divider(content));

    auto* signOut = new QHBoxLayout;
    signOut->addStretch(1);
    QPushButton* button = PageParts::button(QStringLiteral("Sign Out"), "signOutButton", content, "danger");
    connect(button, &QPushButton::clicked, this, &SettingsPage::signOutClicked);
    signOut->addWidget(button);
    rows->addLayout(signOut);

    // What the tray tells while the window is out of sight.
    QVBoxLayout* notices = nullptr;
    column->addWidget(PageParts::card(QStringLiteral("Notifications"), content, notices));
    m_paused = switchRow(QStringLiteral("Pause all"), PrefKey::notificationsPaused, content, notices);
    connect(m_paused, &ToggleSwitch::clicked, this, [this](bool on) {
        emit flagToggled(PrefKey::notificationsPaused, on);
        for (ToggleSwitch* kind : std::as_const(m_kinds))
            kind->setEnabled(!on);
    });
    for (NoticeKind kind : EventNotifier::kinds) {
        const char* key = EventNotifier::switchKey(kind);
        ToggleSwitch* toggle = switchRow(EventNotifier::switchText(kind), key, content, notices);
        connect(toggle, &ToggleSwitch::clicked, this, [this, key](bool on) { emit flagToggled(key, on); });
        m_kinds.append(toggle);
    }
    // No line under the last switch.
    QLayoutItem* lastLine = notices->takeAt(notices->count() - 1);
    delete lastLine->widget();
    delete lastLine;
    column->addStretch(1);
}

void SettingsPage::setLaunchAtStartup(bool on)
{
    m_switch->setChecked(on);
}

bool SettingsPage::launchAtStartup() const
{
    return m_switch->isChecked();
}

// Sets both switches at once: to change one, pass the other's present value too.
void SettingsPage::setKeepAwake(bool whileCreating, bool whileMining)
{
    m_awakeWhileCreating->setChecked(whileCreating);
    m_awakeWhileMining->setChecked(whileMining);
}

QList<QPair<const char*, bool>> SettingsPage::storedFlags()
{
    QList<QPair<const char*, bool>> flags = {{PrefKey::keepHistory, true}, {PrefKey::notificationsPaused, false}};
    for (NoticeKind kind : EventNotifier::kinds)
        flags.append({EventNotifier::switchKey(kind), true});
    return flags;
}

void SettingsPage::setFlag(const char* key, bool on)
{
    auto* toggle = findChild<ToggleSwitch*>(QLatin1String(key));
    if (!toggle)
        return;
    toggle->setChecked(on);
    if (toggle == m_paused)
        for (ToggleSwitch* kind : std::as_const(m_kinds))
            kind->setEnabled(!on);
}
