#pragma once

#include <QWidget>

class ClientApp;

// The first page, at the bottom of the stack for the whole run.
class SignInPage : public QWidget {
    Q_OBJECT
public:
    explicit SignInPage(ClientApp& app);

private:
    ClientApp& m_app;
};
