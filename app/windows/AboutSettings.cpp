/*
 * Builds the about tab as one column: the logo, the version line, the tag line, then a grouped
 * form of three links taken from BundleInfo, each opened through QDesktopServices. The version
 * text is set again at each showing, and the text colours and the logo follow palette changes
 * through updateColors.
 */
#include "app/windows/AboutSettings.h"

#include "app/core/Palette.h"
#include "app/windows/GroupedForm.h"
#include "app/windows/ImageView.h"
#include "app/windows/LinkButton.h"
#include "app/windows/Style.h"
#include "app/windows/Widgets.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace pandrel {
namespace {

// The dictionary's value for the key, or an empty string when the key is absent; the map's
// transparent comparator lets find take the string_view without making a std::string.
QString value(const BundleInfo::Dictionary& info, std::string_view key) {
    auto found = info.find(key);
    return found == info.end() ? QString() : QString::fromStdString(found->second);
}

// A link opened with the desktop's default handler: the browser, or the mail program for "mailto:".
LinkButton* link(const QString& text, const QUrl& destination, const char* name, QWidget* parent) {
    auto* button = new LinkButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(Style::body());
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(destination.toString());
    // The button is the connection's context, so the handler goes away with the button; the
    // destination is captured by value and outlives this call.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [destination] { QDesktopServices::openUrl(destination); });
    return button;
}

// Goes through the absolute string so the whole URL, scheme included, reaches QUrl.
QUrl qurl(const platform::URL& url) {
    return QUrl(QString::fromStdString(url.absoluteString()));
}

} // namespace

AboutSettings::AboutSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 28, 20, 20);
    column->setSpacing(10);

    // The logo's resource depends on the palette; updateColors picks it again whenever the palette
    // changes.
    logo_ = new ImageView(logoResource(palette()), this);
    logo_->setObjectName(QStringLiteral("aboutLogo"));
    logo_->fitWidth(240);
    logo_->setAccessibleName(QStringLiteral("Pandrel"));
    column->addWidget(logo_, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    version_ = plainLabel({}, Style::callout(), this);
    version_->setObjectName(QStringLiteral("aboutVersion"));
    column->addWidget(version_, 0, Qt::AlignHCenter);
    tagLine_ = plainLabel(QStringLiteral("Sovereign file transfer from Corvanta. Made in the EU."),
                          Style::body(), this, true);
    tagLine_->setAlignment(Qt::AlignHCenter);
    tagLine_->setContentsMargins(0, 4, 0, 0);
    column->addWidget(tagLine_);
    // The spacer is 22 minus the layout's spacing of 10, so 12 pixels, and the layout's own
    // spacing makes up the rest of the gap before the links.
    column->addSpacing(22 - column->spacing());

    auto* links = new GroupedForm(this);
    links->setObjectName(QStringLiteral("aboutLinks"));
    const platform::URL& website = BundleInfo::website();
    const platform::URL& contact = BundleInfo::contactPage();
    const std::string& email = BundleInfo::supportEmail();
    const QString address = QString::fromStdString(email);
    links->addRow(QStringLiteral("Website"),
                  link(QString::fromStdString(website.host()), qurl(website), "websiteLink", this));
    links->addRow(QStringLiteral("Email"), link(address, QUrl(u"mailto:" + address), "emailLink", this));
    // The contact link shows host and path without the scheme, while the tooltip and the click use
    // the full URL.
    links->addRow(QStringLiteral("Contact"), link(QString::fromStdString(contact.host() + contact.path()),
                                                  qurl(contact), "contactLink", this));
    column->addWidget(links);
    column->addStretch(1);
    // Set once the column is built; showEvent sets it again each time the tab is shown.
    version_->setText(versionString());
    updateColors();
}

// With short version "1.2" and build "34" this gives "Version 1.2 (34)"; without the short version
// it gives "Version  (34)".
QString AboutSettings::versionString(const BundleInfo::Dictionary& info) {
    return u"Version " + value(info, "CFBundleShortVersionString") + u" (" + value(info, "CFBundleVersion") +
           u")";
}

void AboutSettings::showEvent(QShowEvent* event) {
    version_->setText(versionString());
    QWidget::showEvent(event);
}

void AboutSettings::updateColors() {
    Style::setTextColor(version_, Style::secondary(palette()));
    // The secondary ink is made for light backgrounds; on a dark one it would not read.
    Style::setTextColor(tagLine_,
                        Style::isDark(palette()) ? Style::secondary(palette()) : Palette::inkSecondary());
    // A light or dark palette picks its own logo, so a theme switch swaps the image as well as the
    // text colours.
    logo_->setResource(logoResource(palette()));
}

void AboutSettings::changeEvent(QEvent* event) {
    // Only palette changes recolour; the base class still receives every event.
    if (event->type() == QEvent::PaletteChange)
        updateColors();
    QWidget::changeEvent(event);
}

} // namespace pandrel
