// The parallel-port wiring diagram of the help window, drawn from a table of schematic parts.
#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

class ConnectorDiagram : public QWidget
{
public:
    using QWidget::QWidget;

    // Size of the drawing, in pixels at 96 dpi (15 twips each): 5190 x 3960 twips.
    static constexpr int DrawingWidth = 346;
    static constexpr int DrawingHeight = 264;

    // What the drawing connects, in pixels from its top-left corner. A point names a whole pixel.
    // A line of the wiring (wire or part lead), horizontal or vertical, covering the pixels a..b.
    struct Conductor {
        QPoint a, b;
        QColor colour;
    };
    // A resistor, capacitor or transistor: where its leads end outside it (a two-terminal part's
    // two ends; a transistor's base, collector and emitter) and the pixels its body covers.
    struct Part {
        QString value;
        QList<QPoint> terminals;
        QRect body;
    };
    // Where the wiring ends on purpose: a connector pin ("pin 2"), a flag ("SPI_CLK"), "V+" or "0V".
    struct Anchor {
        QString name;
        QPoint at;
    };
    struct Schematic {
        QList<Conductor> conductors;
        QList<QPoint> dots;
        QList<Part> parts;
        QList<Anchor> anchors;
    };
    static Schematic schematic();

    // Draws the schematic with its top-left corner at the painter's origin.
    static void paintDiagram(QPainter &painter);

protected:
    void paintEvent(QPaintEvent *event) override;
};
