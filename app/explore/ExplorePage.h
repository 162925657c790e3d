#pragma once

#include <QStringList>
#include <QWidget>

class ExploreQueue;
class ExploreState;
class QAbstractButton;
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

    ExplorePage(ExploreState& state, ExploreQueue& queue, QWidget* parent = nullptr);
    // Shows the state as it is now.
    void refresh();

signals:
    void browseClicked();

private:
    void refreshTasks();
    void refreshDirectories();
    void refreshQueue();
    void showFolderStates();
    void updateTabOrder();

    ExploreState& m_state;
    ExploreQueue& m_queue;
    QLineEdit* m_temporary;
    QPushButton* m_browse;
    QPushButton* m_addDestination;
    QPushButton* m_start;
    QPushButton* m_clean;
    QAbstractButton* m_keepExploring;
    QComboBox* m_runsAtOnce;
    QLabel* m_queueSummary;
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
    QList<QLabel*> m_folderStates; // beside each directory row, in list order
};
