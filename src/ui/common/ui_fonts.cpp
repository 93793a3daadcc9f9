// Font substitutes: Liberation faces are metric-compatible with the names the layout uses.
#include "ui/common/ui_fonts.h"

#include <QStringList>

// Registers fallback faces for three family names, which Qt tries in list order when the system
// lacks the named one, and builds fonts that gain from them only by asking for one of those names.
void registerFontSubstitutes()
{
    const QString sans[] = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    const QString mono[] = {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), QStringList(std::begin(sans), std::end(sans)));
    QFont::insertSubstitutions(QStringLiteral("Arial"), QStringList(std::begin(sans), std::end(sans)));
    QFont::insertSubstitutions(QStringLiteral("Courier New"), QStringList(std::begin(mono), std::end(mono)));
}

QFont uiFont(const QString &family, double points, bool bold)
{
    QFont font(family);
    // The floating-point setter keeps fractional sizes such as 7.8.
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}
