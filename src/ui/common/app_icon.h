// The program's icon: a lit 5x7 dot matrix.
#pragma once

#include <QIcon>
#include <QPixmap>

QIcon appIcon();
// One size of the icon; the packaging draws its PNG files with it.
QPixmap appIconPixmap(int size);
