/*
 * Lays out a message dialog from top to bottom: title, optional picture, paragraphs, button row. A
 * press only emits the button's position; the dialog neither closes nor deletes itself, so the
 * receiver of buttonClicked must do both.
 */
#include "TrayDialogs.h"

#include "ui/PageParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

MessageDialog::MessageDialog(const QString& icon, const QString& title, const QString& picturePath,
                             const QStringList& paragraphs, const QStringList& buttons, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("messageDialog"));
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    layout->addLayout(PageParts::dialogTitle(icon, Qt::white, title, this));
    if (!picturePath.isEmpty()) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("dialogPicture"));
        // At most 360 logical pixels wide, in the screen's own pixels.
        const qreal ratio = devicePixelRatioF();
        QPixmap image(picturePath);
        const int width = std::min(360, image.width());
        // An 800 pixel image on a screen of ratio 1.5 is scaled to 540 pixels and, once the ratio
        // is set, shows 360 wide; a 200 pixel image keeps its 200.
        image = image.scaledToWidth(int(width * ratio), Qt::SmoothTransformation);
        image.setDevicePixelRatio(ratio);
        picture->setPixmap(image);
        picture->setAlignment(Qt::AlignCenter);
        layout->addWidget(picture);
    }
    for (const QString& text : paragraphs) {
        auto* paragraph = new QLabel(text, this);
        paragraph->setObjectName(QStringLiteral("dialogText"));
        paragraph->setWordWrap(true);
        paragraph->setAlignment(picturePath.isEmpty() ? Qt::AlignLeft : Qt::AlignCenter);
        layout->addWidget(paragraph);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i], this);
        button->setObjectName(QStringLiteral("dialogButton%1").arg(i));
        // The last button in the list answers Return, so the order passed in also picks the
        // default.
        button->setDefault(i == buttons.size() - 1);
        // The index is captured by value because the loop variable is gone when the click comes.
        connect(button, &QPushButton::clicked, this, [this, i] { emit buttonClicked(i); });
        row->addWidget(button);
    }
    layout->addLayout(row);
    setMinimumWidth(420);
}
