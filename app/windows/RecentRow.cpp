/*
 * A clickable row for one sent transfer: a copy symbol, the title above a detail line with size,
 * downloads and expiry, and a trailing note. Every change to the transfer, the copied mark or the
 * palette goes through refresh, which rebuilds all texts, colours and the enabled state from
 * transfer_ and copied_. A click copies the transfer's link to the general pasteboard and shows
 * "Copied" until a timer clears it.
 */
#include "app/windows/RecentRow.h"

#include "app/core/Palette.h"
#include "app/resources/SymbolNames.h"
#include "app/windows/DisplayText.h"
#include "app/windows/ElidedLabel.h"
#include "app/windows/Style.h"
#include "kit/model/Format.h"
#include "platform/desktop/Pasteboard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace pandrel {
namespace {

// 3,650 days: an expiry further away than this is not worth a mention.
constexpr double farFuture = 315'360'000;

// The row's labels let mouse events pass through to the row, so a click anywhere on the row
// triggers the copy.
QLabel* passiveLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

RecentRow::RecentRow(tovik::Transfer transfer, platform::URL server, QWidget* parent)
    : RowButton(6, parent), transfer_(std::move(transfer)), server_(std::move(server)) {
    setObjectName(QStringLiteral("recentRow"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    icon_ = passiveLabel(this);
    icon_->setFixedWidth(20);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("recentTitle"));
    title_->setFont(Style::body());
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    detail_ = passiveLabel(this);
    detail_->setObjectName(QStringLiteral("recentDetail"));
    detail_->setFont(Style::caption());
    texts->addWidget(title_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);

    trailing_ = passiveLabel(this);
    trailing_->setObjectName(QStringLiteral("recentTrailing"));
    trailing_->setFont(Style::caption());
    row->addWidget(trailing_);

    connect(this, &QAbstractButton::clicked, this, &RecentRow::copyLink);
    refresh();
}

void RecentRow::setTransfer(tovik::Transfer transfer, platform::URL server) {
    transfer_ = std::move(transfer);
    server_ = std::move(server);
    refresh();
}

QString RecentRow::detailText() const {
    const QString size = QString::fromStdString(tovik::Format::bytes(transfer_.totalSize));
    if (transfer_.isExpired())
        return size + u", expired";
    const auto count = transfer_.downloadCount;
    const QString downloads =
        size + u", " + QString::number(count) + (count == 1 ? u" download" : u" downloads");
    const platform::Date now = platform::Clock::now();
    // The expiry is left out when it lies more than farFuture seconds ahead: with 400,000,000
    // seconds to go, only size and downloads are shown.
    if (transfer_.expiresAt.secondsSinceReferenceDate - now.secondsSinceReferenceDate > farFuture)
        return downloads;
    return downloads + u", expires " +
           QString::fromStdString(tovik::Format::relative(transfer_.expiresAt, now));
}

void RecentRow::copyLink() {
    auto link = transfer_.link(server_);
    // A transfer with no link leaves both the pasteboard and the mark unchanged.
    if (!link)
        return;
    auto pasteboard = platform::Pasteboard::general();
    // The pasteboard is cleared first, so the link ends up as its only content.
    pasteboard->clearContents();
    pasteboard->setString(link->absoluteString());
    setCopied(true);
    // Every click starts its own reset; the first to end takes the mark away.
    QTimer::singleShot(copiedMilliseconds, this, [this] { setCopied(false); });
}

void RecentRow::setCopied(bool copied) {
    copied_ = copied;
    refresh();
}

void RecentRow::refresh() {
    const bool expired = transfer_.isExpired();
    // Expired rows are disabled and cannot be clicked to copy.
    setEnabled(!expired);
    title_->setText(DisplayText::line(transfer_.displayTitle()));
    detail_->setText(detailText());
    setAccessibleName(title_->text());
    setAccessibleDescription(detail_->text());
    // "Copied" takes priority over the hover hint, and the hint appears only for a transfer that
    // has not expired. underMouse is read when refresh runs, not on every mouse move.
    if (copied_)
        trailing_->setText(QStringLiteral("Copied"));
    else if (underMouse() && !expired)
        trailing_->setText(QStringLiteral("Copy link"));
    else
        trailing_->clear();

    const QColor secondary = Style::secondary(palette());
    Style::setTextColor(detail_, secondary);
    Style::setTextColor(trailing_, secondary);
    // The symbol uses the secondary colour when the transfer has expired and the accent colour
    // otherwise.
    icon_->setPixmap(
        symbolPixmap(u"doc.on.doc", 18, expired ? secondary : Palette::accent(), devicePixelRatioF()));
}

void RecentRow::changeEvent(QEvent* event) {
    // Palette changes rerun refresh, because the text colours and the tinted symbol are all
    // derived from the palette.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    RowButton::changeEvent(event);
}

} // namespace pandrel
