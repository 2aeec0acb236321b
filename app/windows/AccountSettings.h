#pragma once

#include <QString>
#include <QWidget>
#include <string>

namespace pandrel {

class AppModel;
class ElidedLabel;
class GroupedForm;
class Scenes;

// The settings' account tab: who is signed in, on which plan and server, with "Sign Out…"; or
// that nobody is, with "Sign In…".
class AccountSettings : public QWidget {
    Q_OBJECT
public:
    AccountSettings(AppModel* model, Scenes* scenes, QWidget* parent = nullptr);

    // The plan as shown: each word's first letter upper case, the rest lower case.
    static QString planText(const std::string& tier);
    // The configured server's host, as the URL writes it.
    static QString serverText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    AppModel* model_;
    GroupedForm* signedOut_;
    GroupedForm* signedIn_;
    ElidedLabel* email_;
    ElidedLabel* plan_;
    ElidedLabel* server_;
};

} // namespace pandrel
