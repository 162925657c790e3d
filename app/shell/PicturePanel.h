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

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_backgroundFile;
    QPixmap m_background; // read at the first paint, let go while the panel is out of sight
    QPixmap m_logo;
    QPixmap m_scaled; // the background at the panel's current size
};
