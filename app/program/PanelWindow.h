#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

namespace pandrel {

class AppModel;
class PanelView;
class Scenes;

// The window around the panel. Beside a tray icon it is a frameless popup next to the icon that
// hides when it loses the focus or on Escape; without a tray it is a normal window.
class PanelWindow : public QWidget {
    Q_OBJECT
public:
    PanelWindow(AppModel* model, Scenes* scenes);

    PanelView* view() const { return view_; }

    // Shows the popup next to `anchor` (the icon's place on the screen; empty: the pointer's),
    // within the screen's free area, and gives it the focus.
    void popUp(const QRect& anchor);
    // Shows the panel as a normal window, or brings it forward.
    void showWindow();
    bool isPopup() const { return popup_; }
    // Whether the popup hid itself on losing the focus a moment ago: a click on the icon that
    // closed the popup must not open it again.
    bool closedJustNow() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setPopup(bool popup);
    void fitToContent();

    PanelView* view_;
    bool popup_ = false;
    bool configured_ = false;
    QElapsedTimer closedAt_;
};

} // namespace pandrel
