/*
 * Shows the logo above a column of checkable buttons, one for each entry of a fixed table. A
 * button's index in that table is its id in the group, its place in m_items and the page number
 * that pageChosen() carries, so no other mapping is needed. The checked button is the only record
 * of the current page. The constructor ends with setCompact(), which sets the width, the button
 * style and the logo.
 */
#include "SideMenu.h"

#include "ui/Icons.h"
#include "ui/ImageFile.h"

#include <QButtonGroup>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
struct MenuEntry {
    const char* text;
    const char* icon;
};
constexpr MenuEntry entries[] = {{"Dashboard", "dashboard"}, {"Explore", "explore"}, {"Settings", "settings"}};
} // namespace

SideMenu::SideMenu(const QString& logoPath, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sideMenu"));
    // A QWidget subclass does not paint a style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 16, 6, 16);
    layout->setSpacing(4);
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("menuLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    m_logoPath = logoPath;
    layout->addWidget(m_logo);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("divider"));
    layout->addSpacing(8);
    layout->addWidget(divider);
    layout->addSpacing(8);

    auto* group = new QButtonGroup(this);
    // Checking one button unchecks the others, so setCurrent() has nothing to clear.
    group->setExclusive(true);
    for (int i = 0; i < int(std::size(entries)); ++i) {
        auto* item = new QToolButton(this);
        item->setObjectName(QStringLiteral("menuItem"));
        item->setText(QLatin1String(entries[i].text));
        item->setAccessibleName(QLatin1String(entries[i].text));
        item->setToolTip(QLatin1String(entries[i].text));
        item->setIcon(Icons::icon(QLatin1String(entries[i].icon)));
        item->setIconSize(QSize(22, 22));
        item->setCheckable(true);
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        item->setCursor(Qt::PointingHandCursor);
        group->addButton(item, i);
        layout->addWidget(item);
        m_items.append(item);
    }
    layout->addStretch(1);
    // idClicked follows clicks and not setChecked(), so setCurrent() emits no pageChosen(). A
    // click on the entry already checked does emit it.
    connect(group, &QButtonGroup::idClicked, this, &SideMenu::pageChosen);
    setCurrent(0);
    // m_compact is already false, but m_logoRatio is still 0, which no screen has, so this first
    // call does not return early.
    setCompact(false);
}

void SideMenu::setCurrent(int page)
{
    // value() gives null for an index out of range, so an unknown page leaves the selection as it
    // was.
    if (QToolButton* item = m_items.value(page))
        item->setChecked(true);
}

int SideMenu::current() const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->isChecked())
            return i;
    return -1;
}

void SideMenu::setCompact(bool compact)
{
    // Called on every resize of the window: redo the logo only when its size changes.
    const qreal ratio = devicePixelRatioF();
    if (compact == m_compact && ratio == m_logoRatio && !m_logo->pixmap().isNull())
        return;
    m_compact = compact;
    m_logoRatio = ratio;
    setFixedWidth(compact ? compactWidth : fullWidth);
    for (QToolButton* item : m_items)
        item->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // On a 2x screen the compact logo is scaled to fit 72 pixels and shown at 36; the full one
    // takes 160 and shows at 80.
    const int logoSize = compact ? 36 : 80;
    if (const QImage source = readImageFile(m_logoPath); !source.isNull()) {
        // Scaled for the screen's pixels and told so, or a 2x screen would show it twice as large.
        QPixmap logo = QPixmap::fromImage(
            source.scaled(QSize(logoSize, logoSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        logo.setDevicePixelRatio(ratio);
        m_logo->setPixmap(logo);
    }
    // Set even when the image could not be read, so the entries below keep their place.
    m_logo->setFixedHeight(logoSize);
}
