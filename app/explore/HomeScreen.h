#pragma once

#include <QWidget>

class ClientApp;

// The page shown after sign-in.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(ClientApp& app);

private:
    ClientApp& m_app;
};
