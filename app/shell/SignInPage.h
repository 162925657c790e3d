#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class ClientApp;
class NewsChecker;
class PicturePanel;
class QBoxLayout;
class QScrollArea;
class SignInForm;
class WindowBehaviour;
struct Credentials;

// The first page, at the bottom of the stack for the whole run: the sign-in form and picture,
// manual and automatic sign-in, the Apply Now link, and the hourly news check.
class SignInPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 730; // at or below: picture above the form
    static constexpr char networkError[] = "Network Error";
    static constexpr char manualRejection[] = "Name or API Key Error\nDo NOT type your Email or Password.";
    static constexpr char automaticRejection[] = "Name or API Key Error";

    explicit SignInPage(ClientApp& app);
    ~SignInPage() override;

    SignInForm& form() const { return *m_form; }
    NewsChecker& news() const { return *m_news; }
    WindowBehaviour* windowBehaviour() const { return m_window; }
    bool isNarrow() const { return m_narrow; }

    QCoro::Task<> signIn();
    // Returns false when the start must not go on to the news check.
    QCoro::Task<bool> autoSignIn();
    void openApplyPage();

    // Set by the start of the page; tests wait on it.
    bool started() const { return m_started; }

signals:
    void startFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void start();
    QCoro::Task<> runStart();
    // The automatic sign-in once the keyring answers, when it answered after the start's wait.
    QCoro::Task<> signInWhenKeyArrives();
    void arrange(bool narrow);
    // Stores the accepted credentials and opens the home screen.
    void enterHome(const Credentials& accepted);

    ClientApp& m_app;
    SignInForm* m_form;
    QScrollArea* m_formArea;
    PicturePanel* m_picture;
    QBoxLayout* m_layout;
    NewsChecker* m_news;
    WindowBehaviour* m_window = nullptr;
    bool m_narrow = false;
    bool m_started = false;
    bool m_signingIn = false;      // a sign-in by hand is under way
    bool m_userSignedIn = false;   // the user has pressed Sign In this run: no automatic one
    bool m_lateAutoSignIn = false; // the automatic sign-in waits for the keyring's late answer
    std::optional<QString> m_inviteCode; // read once per run
};
