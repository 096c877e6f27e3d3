#!/usr/bin/env python3
"""Writes the seed corpus of the state chunk fuzz target into a folder.

Each seed is one byte choosing the way in (0 + 4 * (start + 8): the bare reader at that start;
1: AAX; 2: VST3; 3: VST2), then the bytes a host would hand over.
"""
import json
import os
import struct
import sys

# name, default: the state a fresh instance writes.
PARAMS = [
    ("ADC Enabled", 1.0), (" ADC Bit Reduction Enabled", 1.0), ("ADC Bit Depth", 3.0),
    ("ADC Resample Enabled", 1.0), ("ADC Resample interpolation", 2.0), ("ADC Resample freq", 0.0),
    ("ADC Antialias Filter Enabled", 1.0), ("DAC Enabled", 1.0), ("DAC Bit Reduction Enabled", 1.0),
    ("DAC Bit Depth", 3.0), ("DAC Dither Level", -90.0), ("Input Gain", 0.0), ("Input Drive", 0.0),
    ("Input analog hiss", 1.0), ("Analog input enabled", 1.0), ("Output Gain", 0.0), ("Output Drive", 0.0),
    ("Output analog hiss", 1.0), ("Analog output enabled", 1.0), ("Pre Emphasis Frequency", 3500.0),
    ("Pre Emphasis Gain", 0.0), ("De Emphasis Frequency", 3500.0), ("De Emphasis Gain", 0.0),
    ("Link Pre and De Emphasis", 1.0), ("Oversampling", 3.0), ("Link I/O gain", 1.0),
]


def state_text(params):
    root = {"params": [{"name": n, "value": v} for n, v in params], "version": "1.0.3"}
    return json.dumps(root, separators=(",", ":"), sort_keys=True, ensure_ascii=False).encode()


def chunk(text, length=None):
    return struct.pack("<i", len(text) if length is None else length) + text


def bare(start):
    return bytes([4 * (start + 8)])


AAX, VST3, VST2 = b"\x01", b"\x02", b"\x03"
VST2_HEADER = b"\x74\x66\x66\x70" + struct.pack("<i", 65536)


def entries(*items):
    return b'{"params":[' + b",".join(items) + b'],"version":"1.0.3"}'


def entry(name, value):
    return b'{"name":"' + name + b'","value":' + value + b"}"


def main(folder):
    os.makedirs(folder, exist_ok=True)
    default = chunk(state_text(PARAMS))
    assert len(default) == 1117, len(default)
    changed = chunk(state_text([(n, v if n != "Input Gain" else 6.5) for n, v in PARAMS]))

    texts = {
        "empty-params": b'{"params":[],"version":"1.0.3"}',
        "empty-object": b"{}",
        "null": b"null",
        "clamp": entries(entry(b"Input Gain", b"40")),
        "list-half": entries(entry(b"ADC Bit Depth", b"2.5")),
        "small-gain": entries(entry(b"Input Gain", b"0.05")),
        "value-true": entries(entry(b"Input Gain", b"true")),
        "value-string": entries(entry(b"Input Gain", b'"3"')),
        "nameless": entries(b'{"value":3}'),
        "number-entry": entries(b"7"),
        "params-object": b'{"params":{"a":{"name":"Input Gain","value":1}}}',
        "unknown": entries(entry(b"Unknown", b'"x"')),
        "case": entries(entry(b"input gain", b"3")),
        "no-blank": entries(entry(b"ADC Bit Reduction Enabled", b"0")),
        "comment": b"/*x*/" + entries(),
        "second-value": entries() + b"{}",
        "zero-byte": entries(entry(b"Input Drive", b"9")) + b"\x00tail",
        "version": b'{"params":[],"version":"9.9.9"}',
        "de-emphasis": entries(entry(b"De Emphasis Gain", b"-4"), entry(b"Pre Emphasis Gain", b"4")),
        "links": entries(entry(b"Input Gain", b"6"), entry(b"Output Gain", b"3")),
    }
    seeds = {
        "bare-default": bare(0) + default,
        "bare-after-8": bare(8) + b"\x00" * 8 + default,
        "bare-beyond-end": bare(40) + default[:20],
        "bare-negative-start": bare(-1) + default,
        "three-bytes": bare(0) + b"abc",
        "n-zero": bare(0) + chunk(b"", 0),
        "n-past-end": bare(0) + chunk(b"{}", 3),
        "n-2-31": bare(0) + chunk(b"{}", 0x7FFFFFFF),
        "n-negative": bare(0) + chunk(b"{}", -2),
        "aax-default": AAX + default,
        "aax-changed": AAX + changed,
        "vst3-default": VST3 + default + struct.pack("<i", 0),
        "vst3-bypass": VST3 + changed + struct.pack("<i", 1),
        "vst3-no-bypass": VST3 + default,
        "vst2-default": VST2 + VST2_HEADER + default,
        "vst2-bare": VST2 + changed,
        "vst2-short-header": VST2 + VST2_HEADER[:6],
    }
    for name, text in texts.items():
        seeds["text-" + name] = bare(0) + chunk(text)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
