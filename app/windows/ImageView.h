#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace pandrel {

// One of the program's SVG images (resources.qrc), drawn sharp at the screen's pixel ratio and
// fitted into the widget with its aspect ratio kept, centred.
class ImageView : public QWidget {
    Q_OBJECT
public:
    // `resource`: ":/images/Logo.svg" and the like (imagePath()).
    explicit ImageView(const QString& resource, QWidget* parent = nullptr);

    void setResource(const QString& resource);
    const QString& resource() const { return resource_; }

    // The image's own aspect ratio (width / height), 1 when it cannot be read.
    double aspectRatio() const;
    // Fixes the widget to this height and the width the image's aspect ratio gives; or the reverse.
    void fitHeight(int height);
    void fitWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString resource_;
    QPixmap cache_;
};

// Registers the program's images with Qt's resource system; call once before the first window.
void initResources();

// The logo for a background: the dark variant on a dark palette.
QString logoResource(const QPalette& palette);

} // namespace pandrel
