/*
 * Builds the widgets that pages and dialogs are put together from, and marks them with object
 * names and a role property for the style sheet to select. The widgets are created with a parent
 * that owns them, while the dialog title row is a bare layout that the caller must add to its own.
 * Where a layout is passed by reference, the function returns the outer widget and hands back the
 * inner column to fill.
 */
#include "PageParts.h"

#include "Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace PageParts {

QScrollArea* scrollingPage(const QString& heading, QWidget* parent, QVBoxLayout*& column)
{
    auto* scroll = new QScrollArea(parent);
    // Lets the content take the viewport's width, which matters here because there is no
    // horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the controls; the page follows the focus by itself.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(scroll);
    column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    auto* title = new QLabel(heading, content);
    title->setObjectName(QStringLiteral("pageHeading"));
    QFont font = title->font();
    font.setPixelSize(24);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    // The heading is the first item, so whatever the caller adds to the column lands below it.
    column->addWidget(title);
    // Comes after the layout is set, as QScrollArea requires, and passes ownership of the content
    // to the scroll area.
    scroll->setWidget(content);
    return scroll;
}

QWidget* card(const QString& title, QWidget* parent, QVBoxLayout*& content)
{
    // A QFrame and not a plain QWidget, because the theme's rule for this panel selects
    // QFrame#card.
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("card"));
    content = new QVBoxLayout(frame);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(12);
    // Without a title no label is made, so the caller's content starts at the top without an empty
    // line.
    if (!title.isEmpty()) {
        auto* label = new QLabel(title, frame);
        label->setObjectName(QStringLiteral("cardHeading"));
        QFont font = label->font();
        font.setPixelSize(18);
        font.setWeight(QFont::Medium);
        label->setFont(font);
        content->addWidget(label);
    }
    return frame;
}

QLabel* wrappedText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Markup in the text is shown as written instead of being interpreted.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* errorText(const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setProperty("role", QStringLiteral("error"));
    label->setWordWrap(true);
    // Hidden explicitly, so showing the parent does not reveal it; the caller shows it when there
    // is a message.
    label->hide();
    return label;
}

QPushButton* button(const QString& text, const char* objectName, QWidget* parent, const char* role)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(QLatin1String(objectName));
    // A null role leaves the property unset and the button gets the theme's plain look. The role
    // is set before the button is first shown; changing it later does not restyle the button by
    // itself.
    if (role)
        result->setProperty("role", QLatin1String(role));
    return result;
}

QHBoxLayout* dialogTitle(const QString& icon, const QColor& iconColor, const QString& title, QWidget* dialog)
{
    auto* row = new QHBoxLayout;
    auto* iconLabel = new QLabel(dialog);
    iconLabel->setPixmap(Icons::pixmap(icon, iconColor, 24, dialog->devicePixelRatioF()));
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    row->addSpacing(10);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    // The stretch gives the title all the width left beside the icon, and it wraps within that.
    row->addWidget(heading, 1);
    return row;
}

QPushButton* iconButton(const QString& icon, const QString& accessibleName, const char* objectName, QWidget* parent)
{
    auto* result = new QPushButton(parent);
    result->setObjectName(QLatin1String(objectName));
    result->setProperty("role", QStringLiteral("icon"));
    result->setIcon(Icons::icon(icon));
    result->setIconSize(QSize(20, 20));
    // With the theme's 18-pixel radius for this role, a square of 36 appears as a circle.
    result->setFixedSize(36, 36);
    result->setToolTip(accessibleName);
    // The button has no text, so assistive tools depend on this name.
    result->setAccessibleName(accessibleName);
    return result;
}

} // namespace PageParts
