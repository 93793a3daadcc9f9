##
## This file is part of kld-testbench.
##
## Copyright 2026 The kld-testbench developers
## SPDX-License-Identifier: MIT
##

# The KLD7140 chain decoder: chip-select frames from the SPI decoder as the chain latches them.

import sigrokdecode as srd

from .bench_words import MAX_CHIPS
from .chip import ANNOTATIONS, ANNOTATION_ROWS, Ann, Chip, put_write

# Bits of shift register kept: a frame longer than this many chips reaches no chip with its
# first bits anyway.
KEPT_BITS = 16 * 64


def bits(n):
    return '%d bit%s' % (n, '' if n == 1 else 's')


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
    annotations = ANNOTATIONS
    annotation_rows = ANNOTATION_ROWS

    def __init__(self):
        self.reset()

    def reset(self):
        # Bits in the chain's shift registers, oldest first: [bit, ss, es]. Chips start at zero.
        self.shifted = []
        self.frame = []  # the bits of the frame being sent
        self.last_length = 0  # the chain length at the last latch
        self.idle_cs = 1  # chip select's level when the capture began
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
            elif old is None:
                self.idle_cs = new
            elif self.frame or new == self.idle_cs:
                # The SPI decoder passes bits only while CS# is asserted, so a change that ends
                # a run of bits is the chips' latch, whatever polarity it was told; without
                # bits, the change back to the level the capture began with.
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
        given = self.options['chips']
        if not frame:
            # The chips latch their shift registers again: the same words as the last latch.
            if self.last_length:
                self.warn(cs_sample, cs_sample, 'LOAD pulsed with no bit clocked in: the chips '
                          'latch what their shift registers hold again', 'empty frame')
                self.put_words(self.last_length, 0, cs_sample, cs_sample)
            return
        self.shifted.extend(frame)
        del self.shifted[:-KEPT_BITS]
        n = len(frame)
        # As the frame shows, up to the longest chain the chips make.
        length = given if given > 0 else max(1, min(n // 16, MAX_CHIPS))
        self.last_length = length
        frame_ss = frame[0][1]
        frame_es = cs_sample

        # The replay's words for the same faults.
        whole = n // 16
        if n % 16:
            self.warn(frame_ss, frame_es,
                      'LOAD rose in the middle of a word: the frame holds %s, %d whole 16-bit '
                      'words and %s over; the chips latch what their shift registers hold'
                      % (bits(n), whole, bits(n % 16)), bits(n))
        if given > 0 and whole != length:
            self.warn(frame_ss, frame_es,
                      'a frame of %d words where the chain has %d chip%s: %s'
                      % (whole, length, '' if length == 1 else 's',
                         'the first words shifted off the end of the chain' if whole > length else
                         'the chips beyond its words took what was shifted into them'),
                      'more words than chips' if whole > length else 'fewer words than chips')
        if given == 0 and n % 16 == 0 and whole > MAX_CHIPS:
            self.warn(frame_ss, frame_es,
                      'a frame of %s, more than %d chips take: the first words shifted off the end'
                      % (bits(n), MAX_CHIPS), 'more words than chips')
        if (given > 0 or whole > MAX_CHIPS) and n > 16 * length:
            self.put(frame_ss, frame[n - 16 * length - 1][2], self.out_ann,
                     [Ann.CHIP, ['beyond the chain of %d: shifted out' % length, 'out']])

        self.put_words(length, n, frame[-1][2], cs_sample)

    def put_words(self, length, n, latch_ss, latch_es):
        '''Each chip's write at a latch; `n` bits of the shift registers came in this frame.'''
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
                ss, es = latch_ss, latch_es
            put_write(self, ss, es, self.chip(position),
                      ['chain position %d (driver %d)' % (position, position),
                       'chip %d' % position, '%d' % position],
                      'chain position %d' % position, word >> 8, word & 0xFF)
