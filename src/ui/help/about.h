// The About window, opened from the panel.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class About : public QDialog
{
    Q_OBJECT
public:
    // Centred over `parent` (the panel), which it stays in front of.
    explicit About(QWidget *parent = nullptr);

    // Opens a fresh window modally and returns when it has closed.
    static void showModal(QWidget *parent);

    QLabel *imgLogo = nullptr;
    QLabel *lblWebsite = nullptr;
    QLabel *lblProgramTitle = nullptr;
    QLabel *lblCopyright = nullptr;
    QPushButton *cmdOk = nullptr;

    void cmdOk_Click();

public slots:
    // Esc presses OK.
    void reject() override;
};
