/*
 * Builds one settings section: a rounded box whose rows stack with no spacing, inside a column
 * that places the box above any footer. The label form of addRow wraps a label and a trailing
 * value in a row widget and hands it to the single-widget form. That form puts a divider before
 * every row except the first and raises each row to a 36 px minimum height.
 */
#include "app/windows/GroupedForm.h"

#include "app/windows/Style.h"
#include "app/windows/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pandrel {

GroupedForm::GroupedForm(QWidget* parent) : QWidget(parent), box_(new RoundedBox(8, this)) {
    // The Maximum vertical policy keeps the form no taller than its content asks for.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    rows_ = new QVBoxLayout(box_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column_->addWidget(box_);
}

void GroupedForm::addRow(const QString& label, QWidget* value) {
    auto* row = new QWidget(box_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(12);
    auto* name = plainLabel(label, Style::body(), row);
    layout->addWidget(name);
    layout->addStretch(1);
    layout->addWidget(value, 0, Qt::AlignVCenter);
    value->setParent(row);
    row->setMinimumHeight(36);
    addRow(row);
}

void GroupedForm::addRow(QWidget* content) {
    // Dividers go only between rows, so none comes before the first; each divider is inset 12 px
    // on its leading side.
    if (rows_->count() > 0) {
        auto* line = new Divider(box_);
        line->setContentsMargins(12, 0, 0, 0);
        rows_->addWidget(line);
    }
    content->setParent(box_);
    if (content->minimumHeight() < 36)
        content->setMinimumHeight(36);
    rows_->addWidget(content);
}

void GroupedForm::setFooter(QWidget* footer) {
    // Each call appends another widget below the box rather than replacing an earlier footer.
    footer->setParent(this);
    column_->addWidget(footer);
}

} // namespace pandrel
