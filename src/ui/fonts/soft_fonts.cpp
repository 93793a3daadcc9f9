// The font designer window: layout, load, pixel toggle, file buttons and the modal opening.
#include "ui/fonts/soft_fonts.h"

#include "core/bus/bus_state.h"
#include "core/fonts/font_file.h"
#include "ui/common/app_icon.h"
#include "ui/common/forms.h"
#include "ui/common/frame.h"
#include "ui/common/twips.h"
#include "ui/common/ui_fonts.h"
#include "ui/fonts/pixel_grid.h"
#include "ui/help/font_instruct.h"
#include "words/file_words.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

SoftFonts::SoftFonts(BusState &bus, QWidget *screenOf)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                           | Qt::WindowCloseButtonHint),
      m_bus(bus)
{
    // No parent: an ordinary window with its own task bar entry, modal over the whole program.
    setObjectName("SoftFonts");
    setWindowTitle(QStringLiteral("User Definable Fonts designer"));
    setWindowIcon(appIcon());
    setWindowModality(Qt::ApplicationModal);
    setFont(uiFont("MS Sans Serif", 7.8));
    resize(twipsSize(11688, 6828));
    buildControls();

    const QScreen *screen = screenOf ? screenOf->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    Form_Load();
}

void SoftFonts::buildControls()
{
    for (int f = 0; f < FontLayout::FontCount; ++f) {
        auto *frame = new Frame(QStringLiteral("Soft Font %1").arg(f, 2, 10, QLatin1Char('0')), this);
        frame->setObjectName(QStringLiteral("fraFont%1").arg(f));
        frame->setGeometry(twipsRect(120 + 1440 * (f % 8), 120 + 2040 * (f / 8), 1404, 2004));
        fraFont[size_t(f)] = frame;
        auto *grid = new PixelGrid(f * FontLayout::PixelsPerFont, m_colors.data(), frame);
        connect(grid, &PixelGrid::pixelClicked, this, &SoftFonts::cmdPixel_Click);
        connect(grid, &PixelGrid::cursorPlaced, this, &SoftFonts::placeCursor);
        connect(grid, &PixelGrid::cursorStep, this,
                [this](int right, int down) { placeCursor(pixelBeside(m_cursor, right, down)); });
        m_grids[size_t(f)] = grid;
    }
    placeCursor(m_cursor);

    const auto button = [this](const char *name, const QString &caption, int left, int width) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(twipsRect(left, 6360, width, 372));
        return b;
    };
    cmdReadFontFile =
        button("cmdReadFontFile", QStringLiteral("&Read font data from file KLD7140-1_fonts.txt"), 960, 3372);
    cmdFontInstructions = button("cmdFontInstructions", QStringLiteral("Instructions"), 4560, 1332);
    cmdWriteFontFile =
        button("cmdWriteFontFile", QStringLiteral("&Write font data to file KLD7140-1_fonts.txt"), 6120, 3372);
    cmdExit = button("cmdExit", QStringLiteral("E&xit"), 9720, 972);
    connect(cmdReadFontFile, &QPushButton::clicked, this, &SoftFonts::cmdReadFontFile_Click);
    connect(cmdFontInstructions, &QPushButton::clicked, this, &SoftFonts::cmdFontInstructions_Click);
    connect(cmdWriteFontFile, &QPushButton::clicked, this, &SoftFonts::cmdWriteFontFile_Click);
    connect(cmdExit, &QPushButton::clicked, this, &SoftFonts::cmdExit_Click);
    // Enter right after opening presses Exit, which keeps the drawing, rather than Read, which
    // would replace it with the file's.
    cmdExit->setFocus();
}

void SoftFonts::Form_Load()
{
    // A relative name: the file lives in the process's current directory.
    FontFileName = QString::fromLatin1(::FontFileName.data(), qsizetype(::FontFileName.size()));
    LitColor = QColor(255, 0, 0);
    UnlitColor = QColor(0x80, 0x80, 0x80);

    std::string &bits = m_bus.FontBits;
    // The panel's load gives the store its 840 characters; a store that never had them gets them here.
    bits.resize(FontLayout::PixelCount, '0');
    for (int i = 0; i < FontLayout::PixelCount; ++i) {
        if (pixelLit(bits, i)) {
            m_colors[size_t(i)] = LitColor;
        } else {
            m_colors[size_t(i)] = UnlitColor;
            setPixel(bits, i, false);
        }
    }
    for (PixelGrid *grid : m_grids)
        grid->update();
}

void SoftFonts::setPixelColor(int index, const QColor &color)
{
    m_colors[size_t(index)] = color;
    m_grids[size_t(FontLayout::fontOf(index))]->updateCell(index);
}

void SoftFonts::cmdPixel_Click(int index)
{
    if (index < 0 || index >= FontLayout::PixelCount)
        return;
    // The cell's colour decides, as for a button whose face shows its state.
    const bool light = pixelColor(index) == UnlitColor;
    setPixelColor(index, light ? LitColor : UnlitColor);
    setPixel(m_bus.FontBits, index, light);
}

QWidget *SoftFonts::pixelWidget(int index) const { return m_grids[size_t(FontLayout::fontOf(index))]; }

QPoint SoftFonts::pixelCenter(int index) const
{
    return PixelGrid::cellRect(index % FontLayout::PixelsPerFont).center();
}

namespace
{
constexpr int kFramesPerRow = 8;
constexpr int kFrameRows = FontLayout::FontCount / kFramesPerRow;
} // namespace

int SoftFonts::pixelBeside(int index, int right, int down)
{
    using namespace FontLayout;
    // Screen columns run left to right over all frames of a row; screen rows top to bottom.
    const int font = fontOf(index);
    const int x = font % kFramesPerRow * Columns + columnOf(index) + right;
    const int y = font / kFramesPerRow * Rows + (Rows - 1 - rowOf(index)) + down;
    const int column = std::clamp(x, 0, kFramesPerRow * Columns - 1);
    const int line = std::clamp(y, 0, kFrameRows * Rows - 1);
    return pixelIndex(line / Rows * kFramesPerRow + column / Columns, column % Columns, Rows - 1 - line % Rows);
}

void SoftFonts::placeCursor(int index)
{
    PixelGrid *from = m_grids[size_t(FontLayout::fontOf(m_cursor))];
    PixelGrid *to = m_grids[size_t(FontLayout::fontOf(index))];
    m_cursor = index;
    // Tab stops only at the frame that holds the cursor; the other frames take the focus by click.
    from->setFocusPolicy(Qt::ClickFocus);
    to->setFocusPolicy(Qt::StrongFocus);
    to->setCursorCell(index - to->firstIndex());
    if (from != to && from->hasFocus())
        to->setFocus(Qt::OtherFocusReason);
}

void SoftFonts::cmdExit_Click() { QDialog::reject(); }

void SoftFonts::reject() { cmdExit->click(); }

void SoftFonts::cmdFontInstructions_Click() { FontInstruct::showModal(this); }

void SoftFonts::cmdReadFontFile_Click()
{
    const FontFileResult result = readFontFile(FontFileName.toStdString(), m_bus.FontBits);
    Form_Load();
    if (!result.ok)
        showFileFailure(fontReadFailureText(), result);
}

void SoftFonts::cmdWriteFontFile_Click()
{
    const FontFileResult result = writeFontFile(FontFileName.toStdString(), m_bus.FontBits);
    if (!result.ok)
        showFileFailure(fontWriteFailureText(result), result);
}

void SoftFonts::showFileFailure(const std::string &what, const FontFileResult &result)
{
    // Window-modal over the designer; the click that failed returns at once.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Font file"), QString::fromStdString(what),
                                QMessageBox::Ok, this);
    box->setObjectName("fontFileMessage");
    box->setInformativeText(QString::fromStdString(fontFileFailureDetail(result)));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void SoftFonts::showModal(BusState &bus, QWidget *parent)
{
    Forms::BusyScope busy;
    SoftFonts designer(bus, parent);
    Forms::add(&designer);
    designer.exec();
}
