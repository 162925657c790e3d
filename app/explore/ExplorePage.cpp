/*
 * Builds the page once in the constructor and afterwards redraws it from the state and the queue
 * it was given. User actions go straight to those two objects, or out as browseClicked, and the
 * widgets keep no settings of their own. refresh copies the current values back into the widgets.
 * It reuses task and directory rows while the lists are unchanged and replaces them otherwise,
 * which is why the Tab order is set again at its end.
 */
#include "ExplorePage.h"

#include "ExploreQueue.h"
#include "ExploreState.h"
#include "ui/Icons.h"
#include "ui/PageParts.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

using namespace PageParts;

namespace {

// Also gives the path field and the drop-down their minimum height, so they line up with the
// buttons beside them.
constexpr QSize sideButton{90, 42};

// A path on one line that fades out at the right edge instead of wrapping.
class FadingPathLabel : public QWidget {
public:
    // The whole path stays available in the tooltip and the accessible name when the drawn text is
    // cut off.
    FadingPathLabel(const QString& path, QWidget* parent) : QWidget(parent), m_path(path)
    {
        setObjectName(QStringLiteral("pathText"));
        setAccessibleName(path);
        setToolTip(path);
        // A small minimum lets a long path be squeezed instead of widening the page; 40 pixels is
        // also the length of the fade.
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().height() + 4);
    }
    QString path() const { return m_path; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int textWidth = fontMetrics().horizontalAdvance(m_path);
        if (textWidth <= width()) {
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_path);
            return;
        }
        // With a width of 300 and a text of 500 pixels, the letters are solid up to x = 260 and
        // fully transparent at 300.
        QLinearGradient fade(width() - 40, 0, width(), 0);
        fade.setColorAt(0, Qt::white);
        fade.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setPen(QPen(QBrush(fade), 1));
        // The rectangle is as wide as the text, not the widget, so the text is laid out in full
        // and the widget's edge cuts it.
        painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, m_path);
    }

private:
    QString m_path;
};

// Entries of the destination drop-down: one line each, fading at the right edge.
class FadingItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const QString text = plain.text;
        // The base class draws the entry without its text, which leaves background and selection
        // to the style and avoids drawing the text twice.
        plain.text.clear();
        QStyledItemDelegate::paint(painter, plain, index);
        // For an entry from x = 0 with width 300, the box runs from 12 to 291 and the fade from
        // 251 to 291.
        const QRect box = option.rect.adjusted(12, 0, -8, 0);
        QLinearGradient fade(box.right() - 40, 0, box.right(), 0);
        fade.setColorAt(0, Qt::white);
        fade.setColorAt(1, QColor(255, 255, 255, 0));
        // The view uses the same painter for its other entries, so the clip and the pen set below
        // have to be undone.
        painter->save();
        painter->setClipRect(box);
        const bool fits = option.fontMetrics.horizontalAdvance(text) <= box.width();
        painter->setPen(fits ? QPen(Qt::white) : QPen(QBrush(fade), 1));
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }
};

// One run: open its destination, its title and bar, remove it.
class TaskRow : public QWidget {
public:
    // The row remembers the run number, by which refreshTasks recognises it. The buttons capture
    // the destination and the number by value, because the task is only borrowed for this call;
    // the state is captured by reference and must outlive the row.
    TaskRow(const ExploreTask& task, ExploreState& state, QWidget* parent) : QWidget(parent), m_run(task.run)
    {
        setObjectName(QStringLiteral("taskRow"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(12);
        auto* open = iconButton(QStringLiteral("planet"), QStringLiteral("Open destination folder"), "openTaskFolder", this);
        const QString destination = task.destination;
        connect(open, &QPushButton::clicked, this, [&state, destination] { state.openFolder(destination); });
        layout->addWidget(open);
        auto* middle = new QVBoxLayout;
        middle->setSpacing(6);
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("taskTitle"));
        middle->addWidget(m_title);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("taskProgress"));
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(6);
        // A thousand steps let the bar move by tenths of a percent: a progress of 0.4567 is shown
        // as 457.
        m_bar->setRange(0, 1000);
        middle->addWidget(m_bar);
        m_eta = new QLabel(this);
        m_eta->setObjectName(QStringLiteral("taskEta"));
        m_eta->setProperty("role", QStringLiteral("caption"));
        middle->addWidget(m_eta);
        layout->addLayout(middle, 1);
        m_remove = iconButton(QStringLiteral("close"), QString(), "removeTask", this);
        const quint64 run = task.run;
        connect(m_remove, &QPushButton::clicked, this, [&state, run] { state.removeTask(run); });
        layout->addWidget(m_remove);
        display(task);
    }
    quint64 run() const { return m_run; }

    // Runs once from the constructor and again on later refreshes, so it has to bring an existing
    // row up to date as well as fill a new one.
    void display(const ExploreTask& task)
    {
        m_title->setText(task.label.isEmpty() ? QStringLiteral("Initializing") : task.label);
        double value = task.progress;
        QString look;
        // A finished or failed run ignores its reported progress: success fills the bar to 1000,
        // and an error puts it at 800 wherever the run had got to.
        if (task.status == QLatin1String(ExploreTask::ok)) {
            value = 1.0;
            look = QStringLiteral("ok");
        } else if (task.status == QLatin1String(ExploreTask::error)) {
            value = 0.8;
            look = QStringLiteral("error");
        }
        m_bar->setValue(int(value * 1000 + 0.5));
        // Time left only while the run goes on, once it has said enough to tell.
        const QString eta = task.status.isEmpty() ? task.eta.text() : QString();
        m_eta->setText(eta);
        m_eta->setVisible(!eta.isEmpty());
        // Qt does not apply style sheet rules again by itself when a dynamic property changes, so
        // the bar is unpolished and polished. Doing it only on a real change spares that work on
        // ordinary progress updates.
        if (m_bar->property("state").toString() != look) {
            m_bar->setProperty("state", look);
            m_bar->style()->unpolish(m_bar);
            m_bar->style()->polish(m_bar);
        }
        const bool ok = task.status == QLatin1String(ExploreTask::ok);
        // The button is created without a name, so an empty name marks the first call. Without
        // that test a new row of an unfinished run would match the initial m_ok and stay unnamed.
        if (m_ok != ok || m_remove->accessibleName().isEmpty()) {
            m_ok = ok;
            m_remove->setIcon(Icons::icon(ok ? QStringLiteral("check") : QStringLiteral("close")));
            const QString name = ok ? QStringLiteral("Remove finished task") : QStringLiteral("Stop and remove task");
            m_remove->setToolTip(name);
            m_remove->setAccessibleName(name);
        }
    }

private:
    quint64 m_run;
    QLabel* m_title;
    QProgressBar* m_bar;
    QLabel* m_eta;
    QPushButton* m_remove;
    bool m_ok = false;
};

// Rows may be replaced from inside one of their own buttons' signals: they go later.
void clearRows(QVBoxLayout* rows)
{
    // takeAt hands the layout item over to the caller, so it is deleted here at once. The widget
    // is hidden first, or the old row would stay visible among the new ones until the event loop
    // deletes it.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Both references are kept and used by the button handlers, so the state and the queue must
// outlive the page.
ExplorePage::ExplorePage(ExploreState& state, ExploreQueue& queue, QWidget* parent)
    : QWidget(parent), m_state(state), m_queue(queue)
{
    setObjectName(QStringLiteral("explorePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // scrollingPage and card hand back the layout to fill through their last argument, so column
    // is usable only after the call below.
    QVBoxLayout* column = nullptr;
    outer->addWidget(scrollingPage(QStringLiteral("Explore"), this, column));
    QWidget* content = column->parentWidget();

    // 1. The two folders of a new run.
    QVBoxLayout* newRun = nullptr;
    column->addWidget(card(QStringLiteral("Explore new planets"), content, newRun));
    newRun->addWidget(wrappedText(QLatin1String(intro), content));
    auto* temporaryCaption = new QLabel(QStringLiteral("Temporary directory"), content);
    temporaryCaption->setProperty("role", QStringLiteral("caption"));
    newRun->addWidget(temporaryCaption);
    auto* temporaryRow = new QHBoxLayout;
    m_temporary = new QLineEdit(content);
    m_temporary->setObjectName(QStringLiteral("temporaryPath"));
    m_temporary->setPlaceholderText(QStringLiteral("Temporary directory"));
    m_temporary->setAccessibleName(QStringLiteral("Temporary directory"));
    m_temporary->setMinimumHeight(sideButton.height());
    // textEdited fires for typing but not for setText, so the text that refresh writes is not sent
    // back to the state.
    connect(m_temporary, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setTemporaryPath(text); });
    temporaryCaption->setBuddy(m_temporary);
    temporaryRow->addWidget(m_temporary, 1);
    QPushButton* browse = m_browse = button(QStringLiteral("Browse..."), "browseButton", content);
    browse->setFixedSize(sideButton);
    // The page does not choose a folder itself: the click is passed on as its own signal.
    connect(browse, &QPushButton::clicked, this, &ExplorePage::browseClicked);
    temporaryRow->addWidget(browse);
    newRun->addLayout(temporaryRow);
    m_temporaryError = errorText("temporaryPathError", content);
    newRun->addWidget(m_temporaryError);

    auto* destinationRow = new QHBoxLayout;
    m_destination = new QComboBox(content);
    m_destination->setObjectName(QStringLiteral("destination"));
    m_destination->setPlaceholderText(QStringLiteral("Destination directory"));
    m_destination->setAccessibleName(QStringLiteral("Destination directory"));
    m_destination->setMinimumHeight(sideButton.height());
    m_destination->setMinimumContentsLength(12);
    // The width comes from the 12 characters set above and not from the longest entry, so a long
    // folder path cannot stretch the page.
    m_destination->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_destination->setItemDelegate(new FadingItemDelegate(m_destination));
    // activated reports a choice by the user. The index changes made in refresh do not emit it, so
    // showing the state cannot select a destination.
    connect(m_destination, &QComboBox::activated, this, [this](int index) {
        m_state.selectDestination(m_destination->itemText(index));
    });
    destinationRow->addWidget(m_destination, 1);
    QPushButton* add = m_addDestination = button(QStringLiteral("Add..."), "addDestinationButton", content);
    add->setFixedSize(sideButton);
    connect(add, &QPushButton::clicked, this, [this] { m_state.addDestination(); });
    destinationRow->addWidget(add);
    newRun->addLayout(destinationRow);
    m_destinationError = errorText("destinationError", content);
    newRun->addWidget(m_destinationError);

    auto* actions = new QHBoxLayout;
    QPushButton* start = m_start = button(QStringLiteral("Start New Task"), "startTaskButton", content);
    connect(start, &QPushButton::clicked, this, [this] { m_state.startExploreTask(); });
    actions->addWidget(start);
    actions->addStretch(1);
    QPushButton* clean = m_clean = button(QStringLiteral("Clean Temporary Files"), "cleanButton", content, "success");
    connect(clean, &QPushButton::clicked, this, [this] { m_state.cleanTemporaryFiles(); });
    actions->addWidget(clean);
    newRun->addLayout(actions);

    // Runs that follow one another on the listed folders.
    auto* keep = new QHBoxLayout;
    auto* keepText = new QLabel(QLatin1String(ExploreQueue::switchText), content);
    keep->addWidget(keepText);
    m_keepExploring = new ToggleSwitch(content);
    m_keepExploring->setObjectName(QStringLiteral("keepExploring"));
    m_keepExploring->setAccessibleName(QLatin1String(ExploreQueue::switchText));
    keepText->setBuddy(m_keepExploring);
    // clicked, unlike toggled, is not emitted by setChecked, so refreshQueue can set the switch
    // without calling the queue again.
    connect(m_keepExploring, &QAbstractButton::clicked, this, [this](bool on) { m_queue.setOn(on); });
    keep->addWidget(m_keepExploring);
    keep->addStretch(1);
    auto* runsText = new QLabel(QLatin1String(ExploreQueue::runsAtOnceText), content);
    keep->addWidget(runsText);
    m_runsAtOnce = new QComboBox(content);
    m_runsAtOnce->setObjectName(QStringLiteral("runsAtOnce"));
    m_runsAtOnce->setAccessibleName(QLatin1String(ExploreQueue::runsAtOnceText));
    // Entry 0 stands for one run, so the handler below adds 1 to the index and refreshQueue
    // subtracts 1.
    for (int runs = 1; runs <= ExploreQueue::maxRunsAtOnce; ++runs)
        m_runsAtOnce->addItem(QString::number(runs));
    runsText->setBuddy(m_runsAtOnce);
    connect(m_runsAtOnce, &QComboBox::activated, this, [this](int index) { m_queue.setRunsAtOnce(index + 1); });
    keep->addWidget(m_runsAtOnce);
    newRun->addLayout(keep);
    m_queueSummary = new QLabel(content);
    m_queueSummary->setObjectName(QStringLiteral("queueSummary"));
    m_queueSummary->setProperty("role", QStringLiteral("caption"));
    newRun->addWidget(m_queueSummary);

    // 2. The runs.
    QVBoxLayout* tasks = nullptr;
    column->addWidget(card(QStringLiteral("Tasks of exploring new planets"), content, tasks));
    m_noTasks = new QLabel(QStringLiteral("No tasks."), content);
    m_noTasks->setObjectName(QStringLiteral("noTasks"));
    tasks->addWidget(m_noTasks);
    // The rows get a layout of their own, so that clearRows can empty it without taking the "No
    // tasks." label along.
    m_taskRows = new QVBoxLayout;
    m_taskRows->setSpacing(4);
    tasks->addLayout(m_taskRows);

    // 3. The planet directories.
    QVBoxLayout* mine = nullptr;
    column->addWidget(card(QStringLiteral("Exploiting my planets"), content, mine));
    m_count = new QLabel(content);
    m_count->setObjectName(QStringLiteral("localCount"));
    mine->addWidget(m_count);
    m_noDirectories = new QLabel(QStringLiteral("No directories yet."), content);
    m_noDirectories->setObjectName(QStringLiteral("noDirectories"));
    mine->addWidget(m_noDirectories);
    m_directoryRows = new QVBoxLayout;
    m_directoryRows->setSpacing(2);
    mine->addLayout(m_directoryRows);
    auto* addRow = new QHBoxLayout;
    QPushButton* addDirectory = m_addDirectory = button(QStringLiteral("Add Directory"), "addDirectoryButton", content);
    connect(addDirectory, &QPushButton::clicked, this, [this] { m_state.addDirectory(); });
    addRow->addWidget(addDirectory);
    addRow->addStretch(1);
    mine->addLayout(addRow);
    column->addStretch(1);
    // Comes last because refresh writes to the widgets created above.
    refresh();
}

// May be called at any time after construction and as often as needed. The order matters at the
// end: the task and directory steps may replace rows, and updateTabOrder has to link the buttons
// that exist afterwards.
void ExplorePage::refresh()
{
    // setText moves the cursor to the end even when the text is the same, which would disturb
    // someone typing in the middle of a path.
    if (m_temporary->text() != m_state.temporaryPath())
        m_temporary->setText(m_state.temporaryPath());
    m_temporaryError->setText(m_state.temporaryPathError());
    m_temporaryError->setVisible(!m_state.temporaryPathError().isEmpty());
    m_destinationError->setText(m_state.destinationError());
    m_destinationError->setVisible(!m_state.destinationError().isEmpty());

    QStringList entries;
    for (int i = 0; i < m_destination->count(); ++i)
        entries.append(m_destination->itemText(i));
    // The entries are rebuilt only when the list differs, so an ordinary refresh leaves the
    // drop-down's contents alone.
    if (entries != m_state.directories()) {
        m_destination->clear();
        m_destination->addItems(m_state.directories());
    }
    // Set after the entries, because clearing them drops the selection. Without a destination, or
    // with one that is not in the list, the index is -1 and the placeholder text shows.
    m_destination->setCurrentIndex(m_state.destination() ? int(m_state.directories().indexOf(*m_state.destination())) : -1);

    refreshQueue();
    refreshTasks();
    refreshDirectories();
    updateTabOrder();
}

// The summary is empty while the queue is off, and its label is then hidden so that it takes no
// room.
void ExplorePage::refreshQueue()
{
    m_keepExploring->setChecked(m_queue.isOn());
    m_runsAtOnce->setCurrentIndex(m_queue.runsAtOnce() - 1);
    const QString summary = m_queue.summary();
    m_queueSummary->setText(summary);
    m_queueSummary->setVisible(!summary.isEmpty());
}

void ExplorePage::updateTabOrder()
{
    // Rows are made after the buttons around them: put Tab back into reading order.
    QList<QWidget*> chain{m_temporary, m_browse, m_destination, m_addDestination, m_start, m_clean, m_keepExploring,
                          m_runsAtOnce};
    // Tasks come before directories, as on the page. A row adds its open button and then its
    // remove button, in the order they were created.
    for (QVBoxLayout* rows : {m_taskRows, m_directoryRows}) {
        for (int i = 0; i < rows->count(); ++i)
            if (QWidget* row = rows->itemAt(i)->widget())
                for (QPushButton* button : row->findChildren<QPushButton*>())
                    chain.append(button);
    }
    chain.append(m_addDirectory);
    // setTabOrder links one pair at a time, so the chain is walked from the front: with A, B and C
    // it links A to B, then B to C.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void ExplorePage::refreshTasks()
{
    const std::vector<ExploreTask>& tasks = m_state.tasks();
    // The same runs as shown: update the rows in place, so progress never flickers.
    bool same = m_taskRows->count() == int(tasks.size());
    // The loop stops at the first difference, and it is entered only with equal counts, so the
    // index fits both lists. Runs are compared by position, so a changed order also rebuilds the
    // rows. The cast holds because only this method adds to m_taskRows, and it adds TaskRow
    // widgets.
    for (int i = 0; same && i < m_taskRows->count(); ++i)
        same = static_cast<TaskRow*>(m_taskRows->itemAt(i)->widget())->run() == tasks[size_t(i)].run;
    if (same) {
        for (int i = 0; i < m_taskRows->count(); ++i)
            static_cast<TaskRow*>(m_taskRows->itemAt(i)->widget())->display(tasks[size_t(i)]);
    } else {
        // Some run was added, removed or moved: the rows are all made anew in the order of the
        // tasks.
        clearRows(m_taskRows);
        for (const ExploreTask& task : tasks)
            m_taskRows->addWidget(new TaskRow(task, m_state, m_noTasks->parentWidget()));
    }
    m_noTasks->setVisible(tasks.empty());
}

void ExplorePage::refreshDirectories()
{
    m_count->setText(QStringLiteral("Total count in the local: ") + QString::number(m_state.localPlanetCount()));
    // A row's path and buttons do not change while the list is the same, so just the label beside
    // each path is updated. The row count is checked too, so that the remembered list is trusted
    // only when its rows are really there.
    if (m_shownDirectories == m_state.directories() && m_directoryRows->count() == m_shownDirectories.size()) {
        m_noDirectories->setVisible(m_state.directories().isEmpty());
        showFolderStates();
        return;
    }
    m_shownDirectories = m_state.directories();
    clearRows(m_directoryRows);
    // These labels belong to the rows that were just given up for deletion, so their pointers must
    // be dropped with them.
    m_folderStates.clear();
    QWidget* content = m_count->parentWidget();
    for (const QString& path : m_state.directories()) {
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("directoryRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* open = iconButton(QStringLiteral("folder-open"), QStringLiteral("Open folder"), "openDirectory", row);
        // The path is copied into the handler, and the row is the connection's context, so the
        // handler ends with the row.
        connect(open, &QPushButton::clicked, row, [this, path] { m_state.openFolder(path); });
        layout->addWidget(open);
        layout->addWidget(new FadingPathLabel(path, row), 1);
        auto* folderState = new QLabel(row);
        folderState->setObjectName(QStringLiteral("folderState"));
        folderState->setProperty("role", QStringLiteral("caption"));
        layout->addWidget(folderState);
        // Appended once per folder, which keeps this list in step with m_shownDirectories for
        // showFolderStates.
        m_folderStates.append(folderState);
        auto* remove = iconButton(QStringLiteral("delete"), QStringLiteral("Remove from the list"), "removeDirectory", row);
        connect(remove, &QPushButton::clicked, row, [this, path] { m_state.removeDirectory(path); });
        layout->addWidget(remove);
        m_directoryRows->addWidget(row);
    }
    m_noDirectories->setVisible(m_state.directories().isEmpty());
    showFolderStates();
}

void ExplorePage::showFolderStates()
{
    // Labels and folders are matched by index. A folder without a state, as when the queue is off,
    // gets an empty and hidden label.
    for (qsizetype i = 0; i < m_folderStates.size() && i < m_shownDirectories.size(); ++i) {
        const std::optional<ExploreQueue::FolderState> state = m_queue.folderState(m_shownDirectories[i]);
        m_folderStates[i]->setText(state ? ExploreQueue::stateText(*state) : QString());
        m_folderStates[i]->setVisible(state.has_value());
    }
}
