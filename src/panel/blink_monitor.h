// The program's entry and the BLINK line poll.
#pragma once

class QLabel;

// Builds the application, shows the panel and runs the event loop until the program ends.
int Main(int argc, char **argv);

// Reads the status register at PortAddress + 1 and shows the phase: "High - Phase 0" in red
// while BLINK is high, "Low - Phase 1" in green while it is low.
void ShowBlinkPhase(QLabel *label);
