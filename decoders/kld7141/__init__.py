##
## This file is part of kld-testbench.
##
## Copyright 2026 The kld-testbench developers
## SPDX-License-Identifier: MIT
##

'''
KLD7141 5x7 dot-matrix LED drivers on an I²C bus, stacked on the I²C
decoder (SCL, SDA).

Each write transaction to a chip address (0x50 to 0x5F, drivers 1 to 16) is
one register write: register address, then data, each acknowledged. Rows: the
chip (its address with its driver number), the register write (name and value
with its meaning), what the chip's four digits show after it, the font upload
("font character k, column c") and warnings: a read or a NACK at a chip
address, a write of other than two bytes, an unknown register. Transactions to
other addresses are left alone.
'''

from .pd import Decoder
