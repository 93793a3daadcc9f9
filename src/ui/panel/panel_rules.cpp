// Captions and enabling rules of the panel, free of widgets so they test on their own.
#include "ui/panel/panel_rules.h"

namespace Panel
{

QString signBlank(int16_t n) { return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n); }

QString currentDriverCaption(bool spi, int16_t driver, std::string_view addressPattern)
{
    if (spi)
        return QStringLiteral("Current Driver is ") + signBlank(driver);
    // The bar keeps the driver in 1..16, so n - 1 always fits the four address bits.
    const int index = (driver - 1) & 0xF;
    QString caption = QStringLiteral("Current Addrs ");
    caption += QString::fromLatin1(addressPattern.substr(0, 3));
    for (int bit = 3; bit >= 0; --bit)
        caption += QLatin1Char(index >> bit & 1 ? '1' : '0');
    return caption + QLatin1Char('x');
}

QString cascadeCaption(bool spi, std::string_view addressPattern)
{
    if (spi)
        return QStringLiteral("Cascaded SPI Driver Configuration");
    return QStringLiteral("Multiple I²C Driver Configuration") + QStringLiteral(" with base address ")
           + QString::fromLatin1(addressPattern);
}

ChainEnabling chainEnabling(int driverCount, bool globalWriteChecked)
{
    if (driverCount <= 1)
        return {false, false};
    return {!globalWriteChecked, true};
}

int16_t nextDriver(int16_t current, int16_t count) { return current >= count ? int16_t(1) : int16_t(current + 1); }

} // namespace Panel
