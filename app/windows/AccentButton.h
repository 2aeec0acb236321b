#pragma once

#include <QAbstractButton>

namespace pandrel {

class Spinner;

// A button filled with the accent colour in a rounded rectangle, its white text centred, clickable
// over its whole area: the panel's "Sign in", "Send Files", the sign-in window's submit button.
class AccentButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AccentButton(const QString& text, QWidget* parent = nullptr);

    void setRadius(int radius);
    // The fill's opacity (1 by default); the sign-in window dims a button that cannot submit yet.
    void setFillOpacity(double opacity);
    double fillOpacity() const { return fillOpacity_; }
    // A symbol drawn in white before the text.
    void setSymbol(const QString& symbol);
    // While busy, a white spinner takes the text's place.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int radius_ = 10;
    double fillOpacity_ = 1;
    QString symbol_;
    bool busy_ = false;
    Spinner* spinner_;
};

} // namespace pandrel
