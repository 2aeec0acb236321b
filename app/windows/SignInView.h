#pragma once

#include "app/core/Background.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

class QLabel;

namespace pandrel {

class AccentButton;
class AppModel;
class ImageView;
class LinkButton;
class ParagraphLabel;
class Scenes;
class SignInField;

// The sign-in window: an e-mail address, then the code the service e-mailed, then, when the
// service asks for it, a second factor. A completed sign-in goes to the model, and the window
// closes. 480 wide; always light.
class SignInView : public QWidget {
    Q_OBJECT
public:
    enum class Step : unsigned char { email, code, twoFactor };

    static constexpr int windowWidth = 480;
    static constexpr std::array<const char*, 11> artWords = {
        "agency", "branding", "colab", "e2e", "eye", "files", "flying", "share", "team", "vault", "work"};

    SignInView(AppModel* model, Scenes* scenes, QWidget* parent = nullptr);
    ~SignInView() override;

    Step step() const { return step_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    const QString& art() const { return art_; }

    // Whether the current step's text is enough to send.
    bool canSubmit() const;
    // Sends the current step's request; its outcome comes back on the main thread.
    void submitSignIn();
    // Back to the e-mail step, keeping the address and forgetting the codes.
    void useDifferentEmail();
    // The service's sign-up page in the browser.
    void openSignup();
    // Return in the field: submits when the step allows it and nothing is on its way.
    void submitFromField();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void prepareOnAppear();
    QString& bound();
    void setStep(Step step);
    void setError(std::optional<QString> error);
    void redraw();
    void fitHeight();

    AppModel* model_;
    Scenes* scenes_;
    QString art_;
    QString email_, code_, totp_;
    Step step_ = Step::email;
    bool busy_ = false;
    std::optional<QString> error_;
    bool startOver_ = false; // the window was closed: the next appearance starts a fresh sign-in
    QFont codeFont_;         // the field's in the code step

    ImageView* artView_;
    QLabel* title_;
    ParagraphLabel* subtitle_;
    SignInField* field_;
    QWidget* errorRow_;
    QLabel* errorIcon_;
    QLabel* errorText_;
    AccentButton* submit_;
    LinkButton* differentEmail_;
    QWidget* signUpRow_;
    Background background_; // last: requests still running finish before the rest goes
};

} // namespace pandrel
