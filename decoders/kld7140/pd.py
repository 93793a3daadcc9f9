##
## This file is part of kld-testbench.
##
## Copyright 2026 The kld-testbench developers
## SPDX-License-Identifier: MIT
##

# The KLD7140 chain decoder: chip-select frames from the SPI decoder as the chain latches them.

import sigrokdecode as srd

from .bench_words import USER_FONT
from .chip import Chip, font_texts, is_known, write_texts

# Bits of shift register kept: a frame longer than this many chips reaches no chip with its
# first bits anyway.
KEPT_BITS = 16 * 64


class Ann:
    CHIP, WRITE, DISPLAY, FONT, WARNING = range(5)


def words(n):
    return '%d word%s' % (n, '' if n == 1 else 's')


class Decoder(srd.Decoder):
    api_version = 3
    id = 'kld7140'
    name = 'KLD7140'
    longname = 'KLD7140 LED driver chain'
    desc = 'Daisy-chained 5x7 dot-matrix LED drivers: register writes, displays, font upload.'
    license = 'mit'
    inputs = ['spi']
    outputs = []
    tags = ['Display', 'IC']
    options = (
        {'id': 'chips', 'desc': 'Chips on the chain (0: as many as each frame has words)',
         'default': 0},
    )
    annotations = (
        ('chip', 'Chip'),
        ('register-write', 'Register write'),
        ('display', 'Display'),
        ('font-byte', 'Font byte'),
        ('warning', 'Warning'),
    )
    annotation_rows = (
        ('chips', 'Chips', (Ann.CHIP,)),
        ('writes', 'Register writes', (Ann.WRITE,)),
        ('displays', 'Displays', (Ann.DISPLAY,)),
        ('font-upload', 'Font upload', (Ann.FONT,)),
        ('warnings', 'Warnings', (Ann.WARNING,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        # Bits in the chain's shift registers, oldest first: [bit, ss, es]. Chips start at zero.
        self.shifted = []
        self.frame = []  # the bits of the frame being sent
        self.chips = {}
        self.told = set()

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)
        if self.options['chips'] < 0:
            raise Exception('chips: the number of chips on the chain, or 0 for as many as '
                            'each frame has words')

    def chip(self, position):
        return self.chips.setdefault(position, Chip())

    def warn(self, ss, es, long, short):
        self.put(ss, es, self.out_ann, [Ann.WARNING, [long, short]])

    def warn_once(self, ss, what, long):
        if what not in self.told:
            self.told.add(what)
            self.warn(ss, ss, long, 'missing line')

    def decode(self, ss, es, data):
        ptype, first, second = data
        if ptype == 'CS-CHANGE':
            old, new = first, second
            if new is None:
                self.warn_once(ss, 'cs', 'no chip select: give the SPI decoder the CS line, '
                               'whose rise latches the chain')
            elif old is not None:
                # The SPI decoder passes bits only while CS# is asserted, so a change that ends
                # a run of bits is the chips' latch, whatever polarity it was told.
                self.latch(ss)
        elif ptype == 'BITS':
            if first is None:
                self.warn_once(ss, 'mosi', 'no data line: give the SPI decoder MOSI, the '
                               'chips\' DIN')
                return
            # The SPI decoder lists the newest bit first.
            self.frame.extend(reversed(first))

    def latch(self, cs_sample):
        frame, self.frame = self.frame, []
        if not frame:
            return
        self.shifted.extend(frame)
        del self.shifted[:-KEPT_BITS]
        n = len(frame)
        given = self.options['chips']
        length = given if given > 0 else max(1, n // 16)
        frame_ss = frame[0][1]
        frame_es = cs_sample

        size = words(n // 16) if n % 16 == 0 else '%d bits' % n
        if n % 16:
            self.warn(frame_ss, frame_es,
                      'frame of %d bits, not a whole number of 16-bit words: each chip takes '
                      'the last 16 bits it holds' % n, '%d bits' % n)
        if given > 0 and n > 16 * length:
            extra = n - 16 * length
            self.warn(frame_ss, frame_es,
                      'frame of %s for a chain of %d chip%s: the first %d bits pass out of the '
                      'last chip' % (size, length, '' if length == 1 else 's', extra),
                      'more words than chips')
            self.put(frame_ss, frame[extra - 1][2], self.out_ann,
                     [Ann.CHIP, ['beyond the chain of %d: shifted out' % length, 'out']])
        elif given > 0 and n < 16 * length:
            self.warn(frame_ss, frame_es,
                      'frame of %s for a chain of %d chips: the chips beyond position %d take '
                      'what was shifted through before' % (size, length, n // 16),
                      'fewer words than chips')

        total = len(self.shifted)
        for position in range(length, 0, -1):
            first = total - 16 * position
            word = 0
            for i in range(first, first + 16):
                word = word << 1 | (self.shifted[i][0] & 1 if i >= 0 else 0)
            # Over the part of the chip's word this frame sent, else over the latch itself.
            lo, hi = max(first, total - n), first + 16
            if hi > lo:
                ss, es = self.shifted[lo][1], self.shifted[hi - 1][2]
            else:
                ss, es = frame[-1][2], cs_sample
            self.put_write(ss, es, position, word >> 8, word & 0xFF)

    def put_write(self, ss, es, position, address, data):
        chip = self.chip(position)
        pointer = chip.write(address, data)
        self.put(ss, es, self.out_ann,
                 [Ann.CHIP, ['chain position %d (driver %d)' % (position, position),
                             'chip %d' % position, '%d' % position]])
        self.put(ss, es, self.out_ann, [Ann.WRITE, write_texts(address, data)])
        if address == USER_FONT:
            self.put(ss, es, self.out_ann, [Ann.FONT, font_texts(pointer, data)])
        if not is_known(address):
            self.warn(ss, es, 'unknown register 0x%02X at chain position %d: the chip ignores '
                      'it' % (address, position), 'unknown register')
        self.put(ss, es, self.out_ann, [Ann.DISPLAY, chip.display()])
