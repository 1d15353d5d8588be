// A caption on a form. Qt's label takes no focus; the form sizes it to its
// caption when it loads.
#pragma once

#include <QLabel>

namespace forms {

using TLabel = QLabel;

} // namespace forms
