/*
 * Draws an SVG resource fitted into the widget, with its aspect ratio kept and the image centred,
 * and also provides resource registration and the choice of logo. paintEvent renders into a pixmap
 * at device pixels and reuses it until the widget's pixel size changes. setResource clears that
 * cache, so the next paint renders the new image.
 */
#include "app/windows/ImageView.h"

#include "app/resources/SymbolNames.h"
#include "app/windows/Style.h"

#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace, as Qt's macro needs.
static void initPandrelResources() {
    Q_INIT_RESOURCE(resources);
}

namespace pandrel {

void initResources() {
    initPandrelResources();
}

QString logoResource(const QPalette& palette) {
    return imagePath(Style::isDark(palette) ? u"Logo-dark" : u"Logo");
}

ImageView::ImageView(const QString& resource, QWidget* parent) : QWidget(parent), resource_(resource) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageView::setResource(const QString& resource) {
    // Setting the same path again keeps the cached pixmap and skips the repaint.
    if (resource == resource_)
        return;
    resource_ = resource;
    cache_ = {};
    update();
}

double ImageView::aspectRatio() const {
    QSvgRenderer renderer(resource_);
    QSizeF size = renderer.defaultSize();
    // An SVG whose size cannot be read gives an empty size, so the ratio falls back to 1 instead
    // of dividing by zero.
    return size.isEmpty() ? 1.0 : size.width() / size.height();
}

void ImageView::fitHeight(int height) {
    // For a 2:1 image, fitHeight(16) fixes the widget at 32 x 16.
    setFixedSize(static_cast<int>(std::lround(height * aspectRatio())), height);
}

void ImageView::fitWidth(int width) {
    setFixedSize(width, static_cast<int>(std::lround(width / aspectRatio())));
}

void ImageView::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    // The cache is sized in device pixels: a 32 x 16 widget at ratio 2 gets a 64 x 32 pixmap.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (cache_.isNull() || cache_.size() != pixels) {
        cache_ = QPixmap(pixels);
        cache_.fill(Qt::transparent);
        QSvgRenderer renderer(resource_);
        if (renderer.isValid()) {
            // The image's own size is scaled to fit the pixmap, then centred by splitting the
            // leftover space evenly on each axis.
            QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(QSizeF(pixels), Qt::KeepAspectRatio);
            QPainter painter(&cache_);
            renderer.render(&painter, QRectF(QPointF((pixels.width() - fitted.width()) / 2,
                                                     (pixels.height() - fitted.height()) / 2),
                                             fitted));
        }
        // Tagging the pixmap with the ratio makes drawPixmap show it at the widget's logical size.
        cache_.setDevicePixelRatio(dpr);
    }
    QPainter(this).drawPixmap(0, 0, cache_);
}

} // namespace pandrel
