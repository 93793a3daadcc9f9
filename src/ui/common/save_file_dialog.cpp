// The save dialog's accept: a typed name with a double quote in it, taken whole.
#include "ui/common/save_file_dialog.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>

SaveFileDialog::SaveFileDialog(QWidget *parent, const QString &caption, const QString &filter,
                               const QString &defaultSuffix)
    : QFileDialog(parent, caption, QString(), filter)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setDefaultSuffix(defaultSuffix);
}

void SaveFileDialog::accept()
{
    // The name field of Qt's dialog, by the name its form gives it.
    auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const QString typed = edit ? edit->text() : QString();
    if (!typed.contains(u'"')) {
        QFileDialog::accept();
        return;
    }
    QString path = typed.startsWith(QStringLiteral("~/")) ? QDir::home().filePath(typed.mid(2))
                                                          : directory().absoluteFilePath(typed);
    if (QFileInfo(path).isDir()) { // into the folder, as for any other name
        setDirectory(path);
        edit->clear();
        return;
    }
    if (!defaultSuffix().isEmpty() && !QFileInfo(path).fileName().contains(u'.'))
        path += u'.' + defaultSuffix();
    const QFileInfo info(path);
    if (info.exists() && !testOption(QFileDialog::DontConfirmOverwrite)
        && QMessageBox::warning(this, windowTitle(),
                                QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    emit filesSelected({path});
    emit fileSelected(path);
    QDialog::accept();
}
