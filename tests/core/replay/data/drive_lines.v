// Drives an SPI chain's lines and an I2C data line the way a user's FPGA testbench would: scalars,
// a vector, x and z, at a 1 ps timescale with a millisecond between two edges.
`timescale 1ps/1ps
module tb;
  reg clk = 0;
  reg load = 1;
  reg [3:0] nibble = 4'b0000;
  reg sda_drive = 0;
  wire sda = sda_drive ? 1'b0 : 1'bz;  // open drain: released unless driven low

  initial begin
    $dumpfile("lines.vcd");
    $dumpvars(0, tb);
    #1000 load = 0;
    #500 clk = 1; nibble = 4'b1010;
    #500 clk = 0; nibble = 4'b1x0z;
    #1000000000 clk = 1;                 // one millisecond later
    #250 sda_drive = 1;
    #250 sda_drive = 0; load = 1'bx;
    #1000 load = 1; nibble = 4'bzzzz;
    #10 $finish;
  end
endmodule
