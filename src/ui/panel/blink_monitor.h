// The BLINK line poll's display on the panel.
#pragma once

class Bus;
class QLabel;

// Reads the status register at PortAddress + 1 of `bus` and shows the phase: "High - Phase 0" in
// red while BLINK is high, "Low - Phase 1" in green while it is low.
void ShowBlinkPhase(Bus &bus, QLabel *label);
