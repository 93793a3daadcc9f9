##
## This file is part of kld-testbench.
##
## Copyright 2026 The kld-testbench developers
## SPDX-License-Identifier: MIT
##

# One chip's registers as its writes leave them, the annotations and how a register write is
# annotated: the part both decoders share. The build copies it into each decoder's folder beside
# the words it imports.

from .bench_words import (CHARACTERS, CONFIG_BLINK, CONFIG_CLEAR, CONFIG_NORMAL, CONFIGURATION,
                          DIGITS, DISPLAY_TEST, FONT_POINTER_FIRST, REGISTERS, SCAN_LIMIT,
                          USER_FONT, font_byte_meaning, font_pointer_after, register_name,
                          value_meaning)


class Ann:
    CHIP, WRITE, DISPLAY, FONT, WARNING = range(5)


# Both decoders' annotations and rows, in Ann's order.
ANNOTATIONS = (
    ('chip', 'Chip'),
    ('register-write', 'Register write'),
    ('display', 'Display'),
    ('font-byte', 'Font byte'),
    ('warning', 'Warning'),
)
ANNOTATION_ROWS = (
    ('chips', 'Chips', (Ann.CHIP,)),
    ('writes', 'Register writes', (Ann.WRITE,)),
    ('displays', 'Displays', (Ann.DISPLAY,)),
    ('font-upload', 'Font upload', (Ann.FONT,)),
    ('warnings', 'Warnings', (Ann.WARNING,)),
)


class Chip:
    '''The registers that decide what a chip shows, from power-up (all zero) on.'''

    def __init__(self):
        self.digits = [[0] * 4, [0] * 4]
        self.config = 0
        self.scan_limit = 0
        self.display_test = 0
        self.font_pointer = FONT_POINTER_FIRST

    def write(self, address, data):
        '''Takes a register write as the chip does; returns the font pointer before it.'''
        pointer = self.font_pointer
        for plane in (0, 1):
            if address in DIGITS[plane]:
                self.digits[plane][DIGITS[plane].index(address)] = data
        if address == CONFIGURATION:
            self.config = data
            if data & CONFIG_CLEAR:
                self.digits = [[0] * 4, [0] * 4]
        elif address == SCAN_LIMIT:
            self.scan_limit = data
        elif address == DISPLAY_TEST:
            self.display_test = data
        elif address == USER_FONT:
            self.font_pointer = font_pointer_after(pointer, data)
        return pointer

    def _plane(self, plane):
        shown = 4 if self.scan_limit & 1 else 2
        return [CHARACTERS[self.digits[plane][d]] if d < shown else 'dark' for d in range(4)]

    def display(self):
        '''What the four digits show: long, shorter and shortest text.'''
        if self.display_test & 1:
            return ['display test: every dot lit', 'display test', 'test']
        if not self.config & CONFIG_NORMAL:
            held = ', '.join(CHARACTERS[code] for code in self.digits[0])
            return ['dark (shutdown), holding ' + held, 'shutdown', 'off']
        shown = self._plane(0)
        text = ', '.join(shown)
        brief = ''.join(c[1] if len(c) == 3 and c[0] == "'" else '.' for c in shown)
        if self.config & CONFIG_BLINK:
            other = self._plane(1)
            text += '; blinking with ' + ', '.join(other)
            brief += '/' + ''.join(c[1] if len(c) == 3 and c[0] == "'" else '.' for c in other)
        return ['shows ' + text, brief]


def write_texts(address, data):
    '''The register write as the bench words it: long, shorter and shortest.'''
    name = register_name(address)
    return ['%s = 0x%02X: %s' % (name, data, value_meaning(address, data)),
            '%s = 0x%02X' % (name, data), '%02X %02X' % (address, data)]


def font_texts(pointer, data):
    '''A user-defined font byte with the pointer where it stood, folded into the character and
    column it fills (or the pointer's move).'''
    return [font_byte_meaning(pointer, data), '%02X' % data]


def is_known(address):
    return address in REGISTERS


def put_write(decoder, ss, es, chip, chip_texts, where, address, data):
    '''Annotates a register write to `chip` (named by `chip_texts`, and in a warning as at
    `where`) and applies it: the chip, the write, a font byte, an unknown register, the display.'''
    pointer = chip.write(address, data)
    decoder.put(ss, es, decoder.out_ann, [Ann.CHIP, chip_texts])
    decoder.put(ss, es, decoder.out_ann, [Ann.WRITE, write_texts(address, data)])
    if address == USER_FONT:
        decoder.put(ss, es, decoder.out_ann, [Ann.FONT, font_texts(pointer, data)])
    if not is_known(address):
        decoder.warn(ss, es, 'unknown register 0x%02X at %s: the chip ignores it'
                     % (address, where), 'unknown register')
    decoder.put(ss, es, decoder.out_ann, [Ann.DISPLAY, chip.display()])
