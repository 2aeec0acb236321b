#pragma once

class QWidget;

namespace pandrel {

// Brings a window to the front, showing it first when it is hidden. Offscreen (make run without a
// display) there is no front to bring it to, and asking would only print warnings.
void present(QWidget* window);

} // namespace pandrel
