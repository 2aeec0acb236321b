#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace pandrel {

// The sign-in window's text field: white in a rounded box, 54 high, with its placeholder drawn
// behind it while it is empty, and a border that turns to a thick accent line while it has the
// keyboard focus.
class SignInField : public QWidget {
    Q_OBJECT
public:
    explicit SignInField(QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    void setPlaceholder(const QString& text);
    // Whether the field has the keyboard focus.
    bool focused() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updatePlaceholder();

    QLineEdit* edit_;
    QLabel* placeholder_;
};

} // namespace pandrel
