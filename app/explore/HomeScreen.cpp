#include "HomeScreen.h"

#include "shell/ClientApp.h"

#include <QLabel>
#include <QVBoxLayout>

HomeScreen::HomeScreen(ClientApp& app) : m_app(app)
{
    setObjectName(QStringLiteral("homeScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Dashboard"), this), 0, Qt::AlignCenter);
}
