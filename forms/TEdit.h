// A single-line text field.
#pragma once

#include "Keys.h"

#include <QLineEdit>
#include <string>

namespace forms {

class TEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEdit(QWidget *parent = nullptr);

    // The text as single-byte characters (Latin-1); a character that has no
    // single-byte form reads as '?'.
    std::string Text() const;

signals:
    // A key went down in the field and no dialog key handling took it; the
    // field then acts on it.
    void OnKeyDown(forms::TObject *Sender, forms::Word &Key, forms::TShiftState Shift);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    bool focusedBefore_ = false;
};

} // namespace forms
