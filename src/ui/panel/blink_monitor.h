// The program's entry and the BLINK line poll.
#pragma once

class PortAccess;
class QLabel;
class QWidget;
class VirtualBench;

// Application-wide settings: the program's name, the font substitutes, the end with the last window.
void SetUpApplication();

// Builds the application, shows the panel and runs the event loop until the program ends.
int Main(int argc, char **argv);

// Creates the Virtual Bench window owned by `panel`, hidden, with F2 toggling it. Main shows it
// after the panel when no real port serves the panel's address (showIfNoRealPort).
VirtualBench *attachVirtualBench(QWidget *panel, PortAccess &access);

// Reads the status register at PortAddress + 1 and shows the phase: "High - Phase 0" in red
// while BLINK is high, "Low - Phase 1" in green while it is low.
void ShowBlinkPhase(QLabel *label);
