/*
 * Builds the whole sign-in form once, in the constructor, and boils the user's actions down to two
 * signals. It checks and stores nothing itself: whoever owns the form reads the fields through the
 * accessors when signInRequested arrives. Everything visible sits in one column widget of limited
 * width, and nested layouts with stretches keep that column centred in whatever space the form
 * gets.
 */
#include "SignInForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adds a caption, the field and a gap to the layout in that order, so the order of calls sets the
// order on screen. The parent owns both widgets; the returned pointer only refers to the field.
QLineEdit* outlinedField(const QString& label, const char* objectName, QWidget* parent,
                         QVBoxLayout* layout)
{
    auto* caption = new QLabel(label, parent);
    caption->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setAccessibleName(label);
    field->setMinimumHeight(44);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    layout->addSpacing(12);
    return field;
}

} // namespace

SignInForm::SignInForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signInForm"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 24, 32, 24);
    auto* column = new QWidget(this);
    // With the outer margins of 32 on each side, the form needs at least 280 + 64 = 344 pixels of
    // width.
    column->setMinimumWidth(280);
    column->setMaximumWidth(420);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* heading = new QLabel(QStringLiteral("Welcome back, citizen"), column);
    heading->setObjectName(QStringLiteral("heading"));
    // Starts from the label's own font so that family and style stay, and doubles its size: 9
    // points become 18.
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 2.0);
    heading->setFont(headingFont);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto* intro = new QLabel(QStringLiteral("Sign in to connect to your planets and explore new planets."), column);
    intro->setObjectName(QStringLiteral("intro"));
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    layout->addWidget(intro);
    layout->addSpacing(24);

    m_name = outlinedField(QStringLiteral("Name *"), "nameField", column, layout);
    m_apiKey = outlinedField(QStringLiteral("API Key *"), "apiKeyField", column, layout);
    // Only the display is masked; text() still returns the key as typed, which is what the sign-in
    // reads.
    m_apiKey->setEchoMode(QLineEdit::Password);

    auto* warning = new QLabel(QStringLiteral("Do NOT type your Email or Password here."), column);
    warning->setObjectName(QStringLiteral("warning"));
    warning->setWordWrap(true);
    layout->addWidget(warning);
    layout->addSpacing(16);

    m_signIn = new QPushButton(QStringLiteral("Sign In"), column);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_signIn->setMinimumHeight(60);
    m_signIn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_signIn->setDefault(true);
    layout->addWidget(m_signIn);
    layout->addSpacing(16);

    auto* apply = new QLabel(column);
    apply->setObjectName(QStringLiteral("applyLine"));
    apply->setText(QStringLiteral("<i>Not a citizen? </i><a href=\"apply\" style=\"color:#FF9800;"
                                  " font-weight:700; text-decoration:none\">Apply Now</a>"));
    apply->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    apply->setAlignment(Qt::AlignHCenter);
    layout->addWidget(apply);

    // The column takes the width up to its maximum; the rest is shared around it.
    auto* centred = new QHBoxLayout;
    // At a form width of 1000, 936 remain inside the margins; the column stops at 420 and each
    // stretch gets half of the other 516, that is 258.
    centred->addStretch(1);
    centred->addWidget(column, 100);
    centred->addStretch(1);
    // Equal stretches above and below centre the column vertically and shrink to nothing when the
    // height is short.
    outer->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);

    connect(m_signIn, &QPushButton::clicked, this, &SignInForm::signInRequested);
    // Return in either field raises the same signal as the button, so one handler serves all
    // three.
    connect(m_name, &QLineEdit::returnPressed, this, &SignInForm::signInRequested);
    connect(m_apiKey, &QLineEdit::returnPressed, this, &SignInForm::signInRequested);
    // QLabel does not open links by itself unless told to, so the href is only a token and the
    // click arrives here; its text is dropped because applyRequested takes no argument.
    connect(apply, &QLabel::linkActivated, this, &SignInForm::applyRequested);
}
