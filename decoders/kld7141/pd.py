##
## This file is part of kld-testbench.
##
## Copyright 2026 The kld-testbench developers
## SPDX-License-Identifier: MIT
##

# The KLD7141 bus decoder: each write transaction to a chip address as one register write.

import sigrokdecode as srd

from .bench_words import FIRST_SLAVE, MAX_CHIPS
from .chip import ANNOTATIONS, ANNOTATION_ROWS, Ann, Chip, put_write


def chip_name(slave):
    return '0x%02X (driver %d)' % (slave, slave - FIRST_SLAVE + 1)


class Decoder(srd.Decoder):
    api_version = 3
    id = 'kld7141'
    name = 'KLD7141'
    longname = 'KLD7141 LED driver'
    desc = '5x7 dot-matrix LED drivers on I²C: register writes, displays, font upload.'
    license = 'mit'
    inputs = ['i2c']
    outputs = []
    tags = ['Display', 'IC']
    annotations = ANNOTATIONS
    annotation_rows = ANNOTATION_ROWS

    def __init__(self):
        self.reset()

    def reset(self):
        self.chips = {}
        self.transaction = None

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)

    def warn(self, ss, es, long, short):
        self.put(ss, es, self.out_ann, [Ann.WARNING, [long, short]])

    def decode(self, ss, es, data):
        ptype, value = data
        t = self.transaction
        if ptype in ('START', 'START REPEAT'):
            self.finish(ss)
            self.transaction = {'ss': ss, 'slave': None, 'read': False, 'bytes': [],
                                'nack': None}
        elif t is None:
            return
        elif ptype in ('ADDRESS WRITE', 'ADDRESS READ'):
            t['slave'], t['read'] = value, ptype == 'ADDRESS READ'
        elif ptype == 'DATA WRITE':
            t['bytes'].append(value)
        elif ptype == 'NACK' and t['nack'] is None:
            t['nack'] = len(t['bytes'])  # 0: the address byte
        elif ptype == 'STOP':
            self.finish(es)

    def finish(self, es):
        t, self.transaction = self.transaction, None
        if t is None or t['slave'] is None:
            return
        slave = t['slave']
        if not FIRST_SLAVE <= slave < FIRST_SLAVE + MAX_CHIPS:
            return  # another device on the bus
        ss = t['ss']
        # The replay's words for the same faults.
        if t['read']:
            self.warn(ss, es, 'a read from %s: the chips take only writes' % chip_name(slave),
                      'read')
            return
        if t['nack'] == 0:
            self.warn(ss, es, 'no chip answered at %s (no acknowledge)' % chip_name(slave), 'NACK')
            return
        if t['nack'] is not None:
            self.warn(ss, es, '%s did not acknowledge byte %d of the write'
                      % (chip_name(slave), t['nack'] + 1), 'NACK')
            return
        sent = t['bytes']
        if len(sent) != 2:
            self.warn(ss, es, 'a write of %d byte%s to %s: %s'
                      % (len(sent), '' if len(sent) == 1 else 's', chip_name(slave),
                         'no register written (a write is the register and one data byte)'
                         if len(sent) < 2 else
                         'the chip takes the register and one data byte, the rest is dropped'),
                      'short write' if len(sent) < 2 else 'long write')
            if len(sent) < 2:
                return
        chip = self.chips.setdefault(slave, Chip())
        put_write(self, ss, es, chip,
                  [chip_name(slave), '0x%02X' % slave, '%d' % (slave - FIRST_SLAVE + 1)],
                  chip_name(slave), sent[0], sent[1])
