// The parallel-port wiring diagram of the help window, drawn from a table of schematic parts.
#pragma once

#include <QWidget>

class QPainter;

class ConnectorDiagram : public QWidget
{
public:
    using QWidget::QWidget;

    // Size of the drawing, in pixels at 96 dpi (15 twips each): 5190 x 3960 twips.
    static constexpr int DrawingWidth = 346;
    static constexpr int DrawingHeight = 264;
    // Draws the schematic with its top-left corner at the painter's origin.
    static void paintDiagram(QPainter &painter);

protected:
    void paintEvent(QPaintEvent *event) override;
};
