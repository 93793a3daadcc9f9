// Build tool: writes the application icon as PNG files for the hicolor theme.
#include "ui/common/app_icon.h"

#include <QGuiApplication>
#include <QString>

#include <cstdio>

// Usage: kld-icon-png DIR SIZE... — writes DIR/SIZE.png for each size.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        const QString path = dir + '/' + QString::number(size) + ".png";
        if (size <= 0 || !appIconPixmap(size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
