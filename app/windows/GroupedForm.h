#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace pandrel {

// One section of a settings form: rows in a rounded box on the control background, a thin line
// between rows, each row a label with its value at the trailing edge, or any widget; and below the
// box an optional footer. As tall as its content.
class GroupedForm : public QWidget {
    Q_OBJECT
public:
    explicit GroupedForm(QWidget* parent = nullptr);

    // A row of a label and its value (a label, a link...), the value at the trailing edge.
    void addRow(const QString& label, QWidget* value);
    // A row of one widget across the box.
    void addRow(QWidget* content);
    // The footer under the box.
    void setFooter(QWidget* footer);

private:
    QWidget* box_;
    QVBoxLayout* rows_;
    QVBoxLayout* column_;
};

} // namespace pandrel
