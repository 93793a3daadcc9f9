// The font designer: 24 frames of 5x7 pixel cells over FontBits, and the font file buttons.
#pragma once

#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"

#include <QColor>
#include <QDialog>

#include <array>

struct BusState;
class PixelGrid;
class QGroupBox;
class QPushButton;

class SoftFonts : public QDialog
{
    Q_OBJECT
public:
    // Builds the window over the font store in `bus` (FontBits) and runs Form_Load; `screenOf`
    // only picks the screen it is centred on.
    explicit SoftFonts(BusState &bus, QWidget *screenOf = nullptr);

    // Opens a fresh designer modally and returns when it has closed.
    static void showModal(BusState &bus, QWidget *parent);

    // Controls, named as the layout names them.
    std::array<QGroupBox *, FontLayout::FontCount> fraFont{};
    QPushButton *cmdReadFontFile = nullptr;
    QPushButton *cmdFontInstructions = nullptr;
    QPushButton *cmdWriteFontFile = nullptr;
    QPushButton *cmdExit = nullptr;

    // Window fields, set by Form_Load.
    QColor LitColor;
    QColor UnlitColor;
    QString FontFileName;

    // Brings every cell into line with FontBits and turns every character but '1' into '0'.
    void Form_Load();
    void cmdPixel_Click(int index);
    void cmdExit_Click();
    void cmdFontInstructions_Click();
    void cmdReadFontFile_Click();
    void cmdWriteFontFile_Click();

    // cmdPixel(index): its face colour, the widget that draws it and its centre there.
    QColor pixelColor(int index) const { return m_colors[size_t(index)]; }
    QWidget *pixelWidget(int index) const;
    QPoint pixelCenter(int index) const;

    // The keyboard cursor over the 840 cells: one tab stop for all of them (the frame that holds
    // the cursor), the arrow keys move it across frames, Space toggles the cell under it.
    int cursorPixel() const { return m_cursor; }
    // The pixel `right` columns and `down` rows from `index` as the frames stand on the screen
    // (eight frames a row, three rows), stopping at the outer edges.
    static int pixelBeside(int index, int right, int down);

public slots:
    // Esc and the title bar's close button act as Exit.
    void reject() override;

private:
    void buildControls();
    void setPixelColor(int index, const QColor &color);
    void placeCursor(int index);
    // The sentence `what` with the file and the reason under it.
    void showFileFailure(const std::string &what, const FontFileResult &result);

    BusState &m_bus;
    std::array<QColor, FontLayout::PixelCount> m_colors{};
    std::array<PixelGrid *, FontLayout::FontCount> m_grids{};
    int m_cursor = FontLayout::pixelIndex(0, 0, FontLayout::Rows - 1); // top-left of Soft Font 00
};
