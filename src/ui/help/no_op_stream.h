// TestModule: the help window's event loop and its No-Op test stream.
#pragma once

class Bus;
class QWidget;

// Shows the help window centred over `panel` and runs the program's events until the window
// closes, sending one No-Op write on `bus` per pass while the stream is on. Called again while
// the window is open, it only brings the window to the front.
void RunTestStream(Bus &bus, QWidget *panel);
