// A caption on a form, sized to its text.
#pragma once

#include <QLabel>

namespace forms {

class TLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLabel(QWidget *parent = nullptr);

    // Fits the label to its caption, keeping its top-left corner.
    void AutoSize();

protected:
    void changeEvent(QEvent *event) override;
};

} // namespace forms
