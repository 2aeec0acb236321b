#pragma once

#include "app/windows/BundleInfo.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace pandrel {

class ImageView;

// The settings' about tab: the logo, the version, the tag line and the product's links.
class AboutSettings : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettings(QWidget* parent = nullptr);

    // "Version <short version> (<build>)" from the information dictionary; a missing key leaves
    // its part empty.
    static QString versionString(const BundleInfo::Dictionary& info = BundleInfo::infoDictionary());

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateColors();

    ImageView* logo_;
    QLabel* version_;
    QLabel* tagLine_;
};

} // namespace pandrel
