// The font instructions window, opened from the designer.
#pragma once

#include <QDialog>

class ParagraphLabel;
class QPushButton;

class FontInstruct : public QDialog
{
    Q_OBJECT
public:
    // `over` is the window it is centred over (the designer).
    explicit FontInstruct(QWidget *over = nullptr);

    // Opens a fresh window modally over `over` and returns when it has closed.
    static void showModal(QWidget *over);

    // The four paragraphs joined by LF CR CR, 714 characters.
    static QString instructionText();

    ParagraphLabel *lblInstructions = nullptr;
    QPushButton *cmdExit = nullptr;

    void Form_Load();
    void cmdExit_Click();

public slots:
    void reject() override;
};
