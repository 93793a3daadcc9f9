##
## This file is part of kld-testbench.
##
## Copyright 2026 The kld-testbench developers
## SPDX-License-Identifier: MIT
##

'''
KLD7140 5x7 dot-matrix LED drivers on a daisy chain, stacked on the SPI
decoder (CLK, MOSI = DIN, CS# = CS; mode 0, MSB first).

Each chip-select frame is taken as 16-bit words, register address then data.
The chips are numbered as the kld-testbench bench numbers them: chain
position 1 is the chip wired to the controller, and the first word shifted
goes to the last chip on the chain. The chain length is the 'chips' option,
or with 0 (the default) as many chips as each frame holds words.

Rows: the chip each word reaches, the register write (name and value with
its meaning), what the chip's four digits show after the latch, the font
upload ("font character k, column c") and warnings: a frame that is not a
whole number of 16-bit words, a frame with more or fewer words than the chain
has chips, chip select pulsed with no bit (the chips latch again), an unknown
register.

The SPI decoder passes on whole words of its own word size only: with the
default of 8 bits, a frame that ends inside a byte loses its last bits before
this decoder sees them. Give the SPI decoder wordsize=1 to have every bit
counted.
'''

from .pd import Decoder
