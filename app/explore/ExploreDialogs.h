#pragma once

#include <QDialog>

// A small question over the home screen: an icon and a title, one sentence, Cancel and OK.
// A click outside it closes it, as Cancel does.
class QuestionDialog : public QDialog {
    Q_OBJECT
public:
    QuestionDialog(const QString& title, const QString& text, QWidget* parent);

signals:
    void okClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

namespace ExploreDialogs {
inline constexpr char startTitle[] = "Start to Explore New Planets?";
inline constexpr char startText[] = "It seems everything goes well.";
inline constexpr char againTitle[] = "Explore Another Planet?";
inline constexpr char againText[] = "The last task has been finished successfully.";
} // namespace ExploreDialogs
