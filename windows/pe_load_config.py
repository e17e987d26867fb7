#!/usr/bin/env python3
"""The load configuration of a Windows program (64-bit PE).

  pe_load_config.py set PROGRAM NM     point the image's load configuration entry at the program's
                                       _load_config_used record (GNU ld leaves the entry empty)
  pe_load_config.py check PROGRAM...   each program's load configuration says: DLLs it imports
                                       come from the system folder only; exit 1 when one does not

The record itself is in win32/dll_search_windows.cpp.
"""
import struct
import subprocess
import sys

LOAD_CONFIG = 10  # the data directory's entry
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800
DEPENDENT_LOAD_FLAGS = 78  # offset in the 64-bit record


class Image:
    def __init__(self, path):
        self.path = path
        with open(path, 'rb') as f:
            self.data = bytearray(f.read())
        if self.data[:2] != b'MZ':
            raise ValueError('no MZ header')
        pe = struct.unpack_from('<I', self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b'PE\0\0':
            raise ValueError('no PE signature')
        sections, = struct.unpack_from('<H', self.data, pe + 6)
        optional_size, = struct.unpack_from('<H', self.data, pe + 20)
        self.optional = pe + 24
        if struct.unpack_from('<H', self.data, self.optional)[0] != 0x20B:
            raise ValueError('not a 64-bit image')
        self.image_base, = struct.unpack_from('<Q', self.data, self.optional + 24)
        directories, = struct.unpack_from('<I', self.data, self.optional + 108)
        if directories <= LOAD_CONFIG:
            raise ValueError('no load configuration entry in the data directory')
        self.entry = self.optional + 112 + 8 * LOAD_CONFIG
        self.sections = []
        table = self.optional + optional_size
        for i in range(sections):
            virtual_size, address, raw_size, raw = struct.unpack_from('<IIII', self.data, table + 40 * i + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw, raw_size))

    def offset(self, rva, length):
        for address, size, raw, raw_size in self.sections:
            if address <= rva and rva + length <= address + min(size, raw_size):
                return raw + rva - address
        raise ValueError('address 0x%x is in no section of the file' % rva)

    def load_config(self):
        return struct.unpack_from('<II', self.data, self.entry)

    def save(self):
        with open(self.path, 'wb') as f:
            f.write(self.data)


def set_entry(program, nm):
    image = Image(program)
    symbols = subprocess.run([nm, program], check=True, capture_output=True, text=True).stdout
    found = [line.split()[0] for line in symbols.splitlines() if line.split()[-1:] == ['_load_config_used']]
    if len(found) != 1:
        raise ValueError('the program holds no _load_config_used record (win32/dll_search_windows.cpp)')
    rva = int(found[0], 16) - image.image_base
    size, = struct.unpack_from('<I', image.data, image.offset(rva, 4))
    image.offset(rva, size)
    struct.pack_into('<II', image.data, image.entry, rva, size)
    image.save()


def check(program):
    image = Image(program)
    rva, size = image.load_config()
    if rva == 0 or size <= DEPENDENT_LOAD_FLAGS + 1:
        return 'has no load configuration that holds the dependent load flags'
    at = image.offset(rva, size)
    flags, = struct.unpack_from('<H', image.data, at + DEPENDENT_LOAD_FLAGS)
    if flags != LOAD_LIBRARY_SEARCH_SYSTEM32:
        return 'loads its DLLs with the flags 0x%x, not from the system folder only (0x800)' % flags
    if b'SetDefaultDllDirectories\0' not in image.data:
        return 'never asks for SetDefaultDllDirectories'
    return None


def main(arguments):
    if len(arguments) == 3 and arguments[0] == 'set':
        set_entry(arguments[1], arguments[2])
        return 0
    if len(arguments) >= 2 and arguments[0] == 'check':
        status = 0
        for program in arguments[1:]:
            problem = check(program)
            print('%s: %s' % (program, problem or 'DLLs from the system folder only'))
            status |= problem is not None
        return status
    print(__doc__, file=sys.stderr)
    return 64


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv[1:]))
    except (OSError, ValueError, subprocess.CalledProcessError) as error:
        print('pe_load_config.py: %s' % error, file=sys.stderr)
        sys.exit(1)
