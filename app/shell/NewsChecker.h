#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>

class ClientApp;
class QWidget;

// The service's current notice: asked for at start and on every tick of the news timer, shown
// once per installation (the id of the last one taken up is stored).
class NewsChecker : public QObject {
    Q_OBJECT
public:
    NewsChecker(ClientApp& app, QWidget& page, std::chrono::milliseconds interval, QObject* parent);

    void startTimer();
    QCoro::Task<> checkNews();

private:
    // A check of the timer's, after which the memory it used goes back.
    QCoro::Task<> checkOnTick();

    ClientApp& m_app;
    QWidget& m_page;
    QTimer m_timer;
};
