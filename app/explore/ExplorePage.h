#pragma once

#include <QStringList>
#include <QWidget>

class ExploreState;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The Explore page: the two folders of a new run, the running tasks, and the planet directories.
class ExplorePage : public QWidget {
    Q_OBJECT
public:
    static constexpr char intro[] = "Select the temporary and destination directory for the exploring, "
                                    "the remain space of temporary directory should be 239G at least.";

    ExplorePage(ExploreState& state, QWidget* parent = nullptr);
    // Shows the state as it is now.
    void refresh();

signals:
    void browseClicked();

private:
    void refreshTasks();
    void refreshDirectories();
    void updateTabOrder();

    ExploreState& m_state;
    QLineEdit* m_temporary;
    QPushButton* m_browse;
    QPushButton* m_addDestination;
    QPushButton* m_start;
    QPushButton* m_clean;
    QPushButton* m_addDirectory;
    QLabel* m_temporaryError;
    QComboBox* m_destination;
    QLabel* m_destinationError;
    QVBoxLayout* m_taskRows;
    QLabel* m_noTasks;
    QLabel* m_count;
    QVBoxLayout* m_directoryRows;
    QLabel* m_noDirectories;
    QStringList m_shownDirectories;
};
