#pragma once

#include <QAbstractButton>
#include <QColor>

namespace pandrel {

// A borderless text button in the accent colour, underlined under the pointer: links and the
// sign-in window's secondary actions.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

} // namespace pandrel
