#include "SignInPage.h"

#include "ClientApp.h"

#include <QLabel>
#include <QVBoxLayout>

SignInPage::SignInPage(ClientApp& app) : m_app(app)
{
    setObjectName(QStringLiteral("signInPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Welcome back, citizen"), this), 0, Qt::AlignCenter);
}
