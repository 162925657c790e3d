#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

// The overlay layer over every page: a busy indicator that blocks input, and short notices
// that do not. One overlay at a time: each call replaces what is up.
class LoadingOverlay : public QObject {
    Q_OBJECT
public:
    static constexpr int noticeMs = 2000;

    // Covers `host` and follows its size.
    explicit LoadingOverlay(QWidget* host);

    void showBusy();
    void hideBusy();
    void showErrorNotice(const QString& text);
    void showInfoNotice(const QString& text);

    bool isBusy() const;
    // The text of the notice on screen, or empty.
    QString noticeText() const;

signals:
    void noticeShown(const QString& text);
    void busyShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNotice(const QString& text, bool error);
    void clear();
    void fitToHost();

    QWidget* m_host;
    QPointer<QWidget> m_busy;
    QPointer<QWidget> m_notice;
    QTimer* m_noticeTimer;
};
