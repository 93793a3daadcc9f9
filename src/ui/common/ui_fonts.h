// Fonts named as the layout names them, mapped once at start to faces this system has.
#pragma once

#include <QFont>

// Registers "MS Sans Serif", "Arial" and "Courier New" substitutes. Call once after the
// application object exists.
void registerFontSubstitutes();
QFont uiFont(const QString &family, double points, bool bold = false);
