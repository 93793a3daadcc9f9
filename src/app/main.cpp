// Process entry: hands over to Main, which shows the panel and runs the loop.
#include "ui/panel/blink_monitor.h"

int main(int argc, char **argv) { return Main(argc, argv); }
