// Logic-analyser view of one command: a trace per wire over write index, decoded bytes underneath.
#pragma once

#include "core/capture/trace_summary.h"
#include "core/protocol/wire_levels.h"
#include "ui/virtual_bench/trace_viewport.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class TraceView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LaneHeight = 18;
    static constexpr int NameWidth = 64;
    static constexpr int Lanes = PortWiring::LineCount; // one per line of the wiring table

    explicit TraceView(QWidget *parent = nullptr);

    // Shows a new command (copied) fitted to the view. `overflow`: writes of it that were not kept.
    void setCommand(const uint8_t *values, size_t count, uint8_t before, uint64_t overflow, bool blinkHigh,
                    const LineMasks &masks = {});
    size_t writeCount() const { return m_summary.values().size(); }
    const std::vector<uint8_t> &values() const { return m_summary.values(); }
    uint8_t before() const { return m_summary.before(); }
    const std::vector<TraceLabel> &labels() const { return m_summary.labels(); }
    const TraceViewport &viewport() const { return m_viewport; }
    // What the last paint drew from: the view's columns and decoded items.
    const TraceSummary &summary() const { return m_summary; }

    // The footer as drawn at the view's width: one line, or two where it is narrow.
    QStringList footerShown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {220, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double plotWidth() const { return std::max(1, width() - NameWidth - 4); }

    // The command, and its summary for the view as it is, made again at the next paint after the
    // command or the view changed (never for a repaint alone).
    TraceSummary m_summary;
    bool m_summaryStale = true;
    uint64_t m_overflow = 0;
    bool m_blinkHigh = true;
    TraceViewport m_viewport;
};
