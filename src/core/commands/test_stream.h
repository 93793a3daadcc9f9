// One pass of the No-Op test stream: the write that checks the connections and changes no register.
#pragma once

class Bus;

// The No-Op register with its data (NoOpAddress, NoOpData of the bus's settings) to driver 1,
// not global: with SPI chips one frame in which every chip of the chain gets the No-Op pair, with
// I2C chips one transaction to the first chip. The window's stream sends one per pass of its
// loop; the command line's stream a number of them, or for a time.
void WriteTestStreamNoOp(Bus &bus);
