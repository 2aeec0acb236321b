/*
 * Lays out plain text in a QTextDocument and paints it, so wrapped lines can carry extra line
 * spacing. setText, setAlignment and font changes all go through format, which reapplies the font,
 * spacing and alignment to every block and asks for new geometry. The height comes from laying out
 * the document at a given width.
 */
#include "app/windows/ParagraphLabel.h"

#include "app/windows/DisplayText.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

namespace pandrel {

ParagraphLabel::ParagraphLabel(QWidget* parent, qreal lineSpacing)
    : QWidget(parent), lineSpacing_(lineSpacing) {
    document_.setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ParagraphLabel::setText(const QString& text) {
    QString shown = DisplayText::paragraph(text);
    // Compares the cleaned text rather than the raw input, so an unchanged result skips the
    // relayout.
    if (shown == document_.toPlainText())
        return;
    // Replacing the text resets the block formats, so format must run after it.
    document_.setPlainText(shown);
    setAccessibleName(shown);
    format();
}

void ParagraphLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ParagraphLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    format();
}

void ParagraphLabel::format() {
    document_.setDefaultFont(font());
    QTextCursor cursor(&document_);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    // LineDistanceHeight adds lineSpacing_ pixels between lines; the default of 0 leaves normal
    // spacing.
    block.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
    block.setAlignment(alignment_);
    cursor.mergeBlockFormat(block);
    updateGeometry();
    update();
}

int ParagraphLabel::heightForWidth(int width) const {
    document_.setTextWidth(width);
    // The document is mutable so this const query can lay it out at the requested width; the
    // height is rounded up so the last line is not clipped.
    return static_cast<int>(std::ceil(document_.size().height()));
}

QSize ParagraphLabel::sizeHint() const {
    return {300, heightForWidth(300)};
}

QSize ParagraphLabel::minimumSizeHint() const {
    // The minimum is one line high with no minimum width.
    return {0, QFontMetrics(font()).height()};
}

void ParagraphLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The document is laid out again at the current width, because heightForWidth may have left a
    // different width set.
    document_.setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The text uses color_ when it has been set, and the palette's window text otherwise.
    context.palette.setColor(QPalette::Text,
                             color_.isValid() ? color_ : palette().color(QPalette::WindowText));
    document_.documentLayout()->draw(&painter, context);
}

void ParagraphLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        format();
    QWidget::changeEvent(event);
}

} // namespace pandrel
