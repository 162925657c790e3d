#pragma once

#include <QPixmap>
#include <QTimer>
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
    QPixmap coverFromFile(const QSize& device, qreal ratio) const;

    QString m_backgroundFile;
    bool m_heldBack = false;
    QString m_logoFile;
    QPixmap m_logo; // at the size it is drawn, for the screen it was drawn on
    QPixmap m_scaled; // the background cut to the panel, read at the first paint, let go when hidden
    QTimer m_refine;  // reads the file again once a resize has settled
};
