#pragma once

#include <QWidget>

class QPushButton;

// A small question inside the client's window, over the page it is opened on: an icon and a
// title, one sentence, Cancel and OK on a card, and a dimmed mask over the rest of the page that
// takes the page's clicks and keys. A click on the mask closes it, as Cancel and Escape do.
// It lives in the window, so with the window hidden in the tray it waits there; it grabs
// nothing outside the window.
class QuestionDialog : public QWidget {
    Q_OBJECT
public:
    QuestionDialog(const QString& title, const QString& text, QWidget* page);

    // Shows it over its page with OK focused.
    void open();

signals:
    void okClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* m_card;
    QPushButton* m_cancel;
    QPushButton* m_ok;
};

namespace ExploreDialogs {
inline constexpr char startTitle[] = "Start to Explore New Planets?";
inline constexpr char startText[] = "It seems everything goes well.";
inline constexpr char againTitle[] = "Explore Another Planet?";
inline constexpr char againText[] = "The last task has been finished successfully.";
} // namespace ExploreDialogs
