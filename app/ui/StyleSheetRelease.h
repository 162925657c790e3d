#pragma once

#include <QObject>
#include <QString>

// Lets go of the application's style sheet while no window of the client is shown. Qt keeps, for
// every widget the sheet styles, the rules it matched and what it computed from them, over a
// megabyte for the client's pages; with the sheet gone that is freed, and the widgets fall back
// to the plain style, which nobody sees while they are hidden. The sheet comes back before the
// next window shows (the main window, a dialog, the tray's menu), and every widget is polished
// with it again, so each shows exactly as before.
class StyleSheetRelease : public QObject {
    Q_OBJECT
public:
    explicit StyleSheetRelease(QObject* parent = nullptr);
    ~StyleSheetRelease() override;

    // Only while no top-level window is shown, and only where the application has a sheet.
    void release();
    void restore();
    bool isReleased() const { return !m_sheet.isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_sheet; // while released
};
