#pragma once

#include <QString>

namespace pandrel {

// What the views ask of the program around them: its windows by identifier, the settings, bringing
// the program forward, and quitting. The program start implements it; tests record it.
class Scenes {
public:
    // The sign-in window's identifier.
    static constexpr QStringView signIn = u"signin";

    virtual ~Scenes() = default;

    // Shows the window with this identifier (made on first use), or brings it forward when shown.
    virtual void openWindow(QStringView id) = 0;
    // Closes the window with this identifier, if it is shown.
    virtual void dismissWindow(QStringView id) = 0;
    // Shows the settings window, or brings it forward.
    virtual void openSettings() = 0;
    // Brings the program forward: the panel gives way to the window about to open.
    virtual void activate() = 0;
    // Ends the program.
    virtual void terminate() = 0;
    // Turns the vault back on where the user switched it off: the file-provider service's own
    // switch, which on this desktop is the setting itself.
    virtual void allowVaultDomain() = 0;
};

} // namespace pandrel
