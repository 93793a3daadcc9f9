// The program's icon: a lit 5x7 dot matrix.
#pragma once

#include <QIcon>

QIcon appIcon();
