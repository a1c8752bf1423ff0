// Compiled with the board's own settings: it must fail, since the board cannot see Qt.
#include "board/state.h"

#include <QWidget>
