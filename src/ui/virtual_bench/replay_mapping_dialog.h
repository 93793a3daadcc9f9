// The replay's mapping dialog: which of a capture's channels carries each of the chips' lines, the chain length and the I²C chip count.
#pragma once

#include "core/replay/capture_load.h"
#include "core/replay/channel_mapping.h"

#include <QDialog>

#include <array>
#include <span>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableView;
class WrappedLabel;

// Why `mapping` cannot serve a replay of a capture with `channels`, in the dialog's words; empty
// when it can. A set of lines (the SPI chain's CLK, DIN and LOAD; the I²C bus's SCL and SDA) is
// used whole or not at all, one of them is needed, and no two lines share a channel. BLINK is
// never needed.
QString mappingProblem(const ChannelMapping &mapping, std::span<const CaptureChannel> channels);

// Lists the capture's channels with the changes read on each, and for each line (DIN, CLK, LOAD,
// SCL, SDA, BLINK) the channel chosen — first the one guessed or remembered. OK is offered only
// while the mapping can serve, the reason said under the lines. The chain length and the I²C chip
// count are shown as the frames gave them when the capture was read with the lines first shown,
// and can be given ("from the frames" takes them from the frames again).
class ReplayMappingDialog : public QDialog
{
    Q_OBJECT
public:
    // `read`: the capture as first read (its channels, their changes, and the replay with
    // `initial` where that could serve); `note` says where `initial` came from.
    ReplayMappingDialog(const CaptureLoad &read, const ChannelMapping &initial, const QString &fileName,
                        const QString &note, QWidget *parent = nullptr);

    // For a capture that names no sample rate: a field for the rate it was taken at, filled with
    // `givenHz` (0: empty), which OK needs.
    void askForRate(uint64_t givenHz);

    // The mapping, chain length and chip count chosen (0: from the frames).
    ChannelMapping mapping() const;
    ReplaySettings settings() const;
    // The rate typed, in Hz; 0 where none is asked for or what is typed is none.
    uint64_t sampleRateHz() const;
    // Why OK is not offered; empty when it is.
    QString problem() const;

    QComboBox *channelFor(Role role) const { return m_roles[size_t(role)]; }
    QTableView *tblChannels = nullptr;
    QCheckBox *chkLoadActiveHigh = nullptr;
    QSpinBox *spnChainLength = nullptr;
    QSpinBox *spnBusSize = nullptr;
    QLineEdit *txtSampleRate = nullptr; // shown only where the rate is asked for
    QLabel *lblChainFound = nullptr;
    QLabel *lblBusFound = nullptr;
    WrappedLabel *lblNote = nullptr;
    WrappedLabel *lblProblem = nullptr;
    QAbstractButton *cmdOk = nullptr;

private:
    void update();

    const CaptureLoad &m_read;
    ChannelMapping m_initial;
    bool m_askingRate = false;
    QLabel *m_rateLabel = nullptr;
    QLabel *m_rateNote = nullptr;
    std::array<QComboBox *, RoleCount> m_roles{};
};
