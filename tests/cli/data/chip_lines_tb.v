// A board's controller simulated: three frames to a chain of two KLD7140, then a write to the KLD7141 at 0x51.
// DIN is x between bits and LOAD z before the first frame; the I2C lines are open drain, so z (released)
// is high on their pull-ups. One picosecond a unit, with edges microseconds apart.
`timescale 1ps/1ps
module tb;
  reg sclk = 1'b0;
  reg mosi = 1'bx;
  reg cs_n = 1'bz;
  reg scl_low = 1'b0;
  reg sda_low = 1'b0;
  wire scl = scl_low ? 1'b0 : 1'bz;
  wire sda = sda_low ? 1'b0 : 1'bz;
  integer i;

  task spi_word(input [15:0] word);
    for (i = 15; i >= 0; i = i - 1) begin
      mosi = word[i];
      #250000 sclk = 1'b1;
      #250000 sclk = 1'b0;
      mosi = 1'bx;
    end
  endtask

  // The word for the last chip on the chain goes first.
  task spi_frame(input [15:0] chip2, input [15:0] chip1);
    begin
      cs_n = 1'b0;
      #500000 spi_word(chip2);
      spi_word(chip1);
      #500000 cs_n = 1'b1;
      #2000000;
    end
  endtask

  // One bit: the data line set while the clock is low, then a clock pulse of 5 us.
  task i2c_bit(input b);
    begin
      sda_low = !b;
      #2500000 scl_low = 1'b0;
      #5000000 scl_low = 1'b1;
      #2500000;
    end
  endtask

  // Eight bits, then the chip's acknowledge: it holds the data line low for the ninth clock.
  task i2c_byte(input [7:0] byte);
    begin
      for (i = 7; i >= 0; i = i - 1)
        i2c_bit(byte[i]);
      i2c_bit(1'b0);
    end
  endtask

  initial begin
    $dumpfile("chip_lines.vcd");
    $dumpvars(0, tb);
    #1000000 cs_n = 1'b1;
    #1000000;
    spi_frame(16'h0000, 16'h2048); // chip 1: Digit 0 Plane 0 'H'
    spi_frame(16'h2069, 16'h0000); // chip 2: Digit 0 Plane 0 'i'
    spi_frame(16'h0401, 16'h0000); // chip 2: Configuration, normal operation
    // START, 0x51 writing, register 0x43 (Digit 3 Plane 1), '!', STOP.
    sda_low = 1'b1;
    #5000000 scl_low = 1'b1;
    i2c_byte(8'hA2);
    i2c_byte(8'h43);
    i2c_byte(8'h21);
    sda_low = 1'b1;
    #2500000 scl_low = 1'b0;
    #5000000 sda_low = 1'b0;
    #10000000 $finish;
  end
endmodule
