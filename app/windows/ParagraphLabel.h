#pragma once

#include <QTextDocument>
#include <QWidget>

namespace pandrel {

// Wrapping plain text with extra space between its lines, growing in height to show it all.
class ParagraphLabel : public QWidget {
    Q_OBJECT
public:
    explicit ParagraphLabel(QWidget* parent = nullptr, qreal lineSpacing = 0);

    // Shown as plain text after DisplayText::paragraph.
    void setText(const QString& text);
    QString text() const { return document_.toPlainText(); }
    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void format();

    mutable QTextDocument document_;
    qreal lineSpacing_;
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

} // namespace pandrel
