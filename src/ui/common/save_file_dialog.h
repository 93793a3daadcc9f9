// Qt's own save dialog, taking the name typed as one file name.
#pragma once

#include <QFileDialog>

// Qt's dialog, not the desktop's: it adds the default suffix before it asks whether to replace a
// file, so it asks about the name that will be written. It reads a typed name holding a double
// quote as a list of quoted names, so `a"q.vcd` would save to `q.vcd`; such a name is taken whole
// here, as typed (relative to the folder shown, the default suffix added to a name without a dot).
class SaveFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    SaveFileDialog(QWidget *parent, const QString &caption, const QString &filter, const QString &defaultSuffix);

    void accept() override;
};
