#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// The sign-in form: heading, name and API key fields, the warning line, the Sign In button and
// the Apply Now link.
class SignInForm : public QWidget {
    Q_OBJECT
public:
    explicit SignInForm(QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* apiKeyField() const { return m_apiKey; }
    QPushButton* signInButton() const { return m_signIn; }

signals:
    void signInRequested();
    void applyRequested();

private:
    QLineEdit* m_name;
    QLineEdit* m_apiKey;
    QPushButton* m_signIn;
};
