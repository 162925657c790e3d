#include "SystemTray.h"

#ifndef Q_OS_WIN
#include "DesktopNotifications.h"
#endif

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

SystemTray::SystemTray(int iconSide) : m_iconSide(iconSide), m_icon(std::make_unique<QSystemTrayIcon>()), m_menu(std::make_unique<QMenu>())
{
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The right button's menu is the icon's context menu; it opens by itself.
        if (reason == QSystemTrayIcon::Trigger)
            emit leftButtonPressed();
    });
    connect(m_icon.get(), &QSystemTrayIcon::messageClicked, this, &Tray::messageClicked);
    // Nothing tells us when a tray program starts: look now and then while there is none.
    m_watch = new QTimer(this);
    m_watch->setInterval(2000);
    connect(m_watch, &QTimer::timeout, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        m_watch->stop();
        emit becameAvailable();
    });
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        m_watch->start();
}

// Defined here, where the icon and menu types are complete, because the header only declares them
// and unique_ptr needs the full type to delete.
SystemTray::~SystemTray() = default;

namespace {
// The small images of an icon file as they are, or, for a file of large images only, the
// smallest of them.
QList<QImage> smallImagesOf(const QString& path)
{
    // Not QIcon(path): that asks every image plug-in about the file (loading them all, with their
    // libraries) and keeps every image of it, the 256-pixel one of an .ico too, a quarter of a
    // megabyte for the life of the process. A tray draws its icons at 16 to 48 pixels. A large
    // image is not even decoded: in an .ico it is a PNG, which the reader hands to every plug-in.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    const auto small = [](const QSize& size) {
        return size.width() <= SystemTray::largestIconSide && size.height() <= SystemTray::largestIconSide;
    };
    QList<QImage> images;
    int smallestLarge = -1;
    QSize smallestLargeSize;
    // read() stays on the image it read: the next one is a jump away, and the last has none.
    for (int index = 0;; ++index) {
        const QSize size = reader.size();
        if (size.isValid() && !small(size)) {
            if (smallestLarge < 0 || size.width() < smallestLargeSize.width()) {
                smallestLarge = index;
                smallestLargeSize = size;
            }
        } else {
            const QImage image = reader.read();
            if (image.isNull())
                break;
            if (small(image.size()))
                images.append(image);
        }
        if (!reader.jumpToNextImage())
            break;
    }
    if (images.isEmpty() && smallestLarge >= 0) {
        QImageReader large(path, format);
        large.setAutoDetectImageFormat(false);
        if (smallestLarge > 0)
            large.jumpToImage(smallestLarge);
        const QImage image = large.read();
        if (!image.isNull())
            images.append(image);
    }
    return images;
}

// The image drawn for `side` pixels: the one made for that size, else the smallest larger one
// (shrinking keeps lines sharper than growing), else the largest.
QImage imageForSide(const QList<QImage>& images, int side)
{
    const QImage* larger = nullptr;
    const QImage* smaller = nullptr;
    for (const QImage& image : images) {
        if (image.width() == side)
            return image;
        if (image.width() > side && (!larger || image.width() < larger->width()))
            larger = &image;
        if (image.width() < side && (!smaller || image.width() > smaller->width()))
            smaller = &image;
    }
    const QImage* best = larger ? larger : smaller;
    if (!best)
        return {};
    return best->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

QIcon SystemTray::iconFromFile(const QString& path, int side)
{
    const QList<QImage> images = smallImagesOf(path);
    QIcon icon;
    if (side > 0) {
        const QImage image = imageForSide(images, side);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
        return icon;
    }
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

void SystemTray::setIcon(const QString& path)
{
    m_iconPath = path;
    m_icon->setIcon(iconFromFile(path, m_iconSide));
}

void SystemTray::setMenu(const QList<MenuEntry>& entries)
{
    // Clearing deletes the old actions and with them their connections, so a key from an earlier
    // menu can no longer be reported.
    m_menu->clear();
    for (const MenuEntry& entry : entries) {
        if (entry.key.isEmpty()) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(entry.label);
        const QString key = entry.key;
        connect(action, &QAction::triggered, this, [this, key] { emit menuItemClicked(key); });
    }
}

void SystemTray::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
}

void SystemTray::show()
{
    m_icon->show();
}

void SystemTray::remove()
{
    m_icon->hide();
}

bool SystemTray::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTray::showMessage(const QString& title, const QString& text)
{
#ifdef Q_OS_WIN
    m_icon->showMessage(title, text, QSystemTrayIcon::Information, 10'000);
#else
    // Qt's tray uses the notification service only where the tray itself speaks D-Bus
    // (StatusNotifier); beside an XEmbed tray it would draw a balloon of its own even where the
    // desktop has the service.
    if (!m_notifications) {
        m_notifications = new DesktopNotifications(this);
        connect(m_notifications, &DesktopNotifications::clicked, this, &Tray::messageClicked);
    }
    m_notifications->show(title, text, m_iconPath, [this, title, text] {
        m_icon->showMessage(title, text, QSystemTrayIcon::Information, 10'000);
    });
#endif
}
