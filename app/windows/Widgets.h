#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;

namespace pandrel {

// A thin line between the pieces of a window, in the text colour, faint.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A box with rounded corners on the control background, its border the text colour, faint: the
// settings' grouped rows and the folder tree.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    explicit RoundedBox(int radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int radius_;
};

// A row of the panel that is one button: a rounded fill in the text colour, faint, while the
// pointer is over it (or the keyboard's focus is on it). hoverChanged() follows the pointer.
class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RowButton(int radius, QWidget* parent = nullptr);

protected:
    // The pointer came or went; underMouse() tells which.
    virtual void hoverChanged() {}

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int radius_;
};

// A label that shows its text as plain text, never as markup, in `font`; with `wrap`, it breaks
// lines and grows in height instead of cutting the text.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent, bool wrap = false);

} // namespace pandrel
