#pragma once

#include <QPixmap>
#include <QWidget>

// The sign-in page's picture: the background scaled to cover the panel, the slogan, and the
// logo with the product name.
class PicturePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr char slogan[] = "The more planets,\nThe more crystals.";

    PicturePanel(const QString& backgroundFile, const QString& logoFile, QWidget* parent = nullptr);
    // While an automatic sign-in is likely to move on to the home screen within a moment, the
    // picture is not decoded: several megabytes for a glimpse. The panel's colour stands in.
    void setPictureHeldBack(bool heldBack);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_backgroundFile;
    bool m_heldBack = false;
    QPixmap m_background; // read at the first paint, let go while the panel is out of sight
    QString m_logoFile;
    QPixmap m_logo; // at the size it is drawn, for the screen it was drawn on
    QPixmap m_scaled; // the background at the panel's current size
};
