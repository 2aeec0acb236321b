#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace pandrel {

// A small progress spinner: twelve spokes turning while it is shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int size = 16);

    // The spokes' colour; the window text's by default.
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    QColor color_;
    int step_ = 0;
};

} // namespace pandrel
