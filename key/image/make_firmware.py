#!/usr/bin/env python3
"""Writes firmware.bin: the image header the updater reads, then a reproducible payload.

Run from this folder: python3 make_firmware.py
"""
import struct
import sys

IMAGE_LENGTH = 15860
VERSION_WORD = 0x102E  # 1.46
APP_TYPE = 129


def payload(length, seed=0x2F6B9D31):
    """xorshift32 bytes: stable across runs and Python versions."""
    out = bytearray()
    state = seed
    while len(out) < length:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out += struct.pack("<I", state)
    return bytes(out[:length])


def image():
    header = bytes([0x12, 0x19]) + b"KAM " + struct.pack("<HH", VERSION_WORD, APP_TYPE)
    return header + payload(IMAGE_LENGTH - len(header))


if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else "firmware.bin"
    with open(path, "wb") as f:
        f.write(image())
