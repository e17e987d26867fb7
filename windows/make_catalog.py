#!/usr/bin/env python3
"""The driver package's catalog: the file Windows checks a package's files against.

  make_catalog.py CATALOG HWID FILE...

CATALOG is written unsigned: a PKCS #7 signed-data with no signer yet, whose content is the
certificate trust list of a catalog. It lists each FILE by the SHA-1 hash of its bytes (its
member tag is that hash in hexadecimal, as Windows' own catalogs name flat files), with the
file's name, and the package's hardware id HWID and target system as the catalog's attributes.
scripts/sign-windows.sh signs it as it signs the programs. Windows' own tool for this (Inf2Cat)
runs only on Windows; docs/windows.md says what is checked here and what is not.
"""
import hashlib
import os
import sys

CATALOG_LIST = '1.3.6.1.4.1.311.12.1.1'
CATALOG_LIST_MEMBER = '1.3.6.1.4.1.311.12.1.2'
CERT_TRUST_LIST = '1.3.6.1.4.1.311.10.1'
CAT_NAMEVALUE = '1.3.6.1.4.1.311.12.2.1'
CAT_MEMBERINFO = '1.3.6.1.4.1.311.12.2.2'
SPC_INDIRECT_DATA = '1.3.6.1.4.1.311.2.1.4'
SPC_CAB_DATA = '1.3.6.1.4.1.311.2.1.25'
SIGNED_DATA = '1.2.840.113549.1.7.2'
SHA1 = '1.3.14.3.2.26'
# The subject kind of a flat file (neither a program nor a cabinet), and the member format.
FLAT_FILE_SUBJECT = '{C689AAB8-8E78-11D0-8C47-00C04FC295EE}'
MEMBER_VERSION = 512
# Name-value attributes: readable as text, signed with the catalog.
NAME_VALUE_FLAGS = 0x10010001
TARGET_SYSTEM = '_v100_X64'


def tlv(tag, content):
    size = len(content)
    if size < 0x80:
        head = bytes([size])
    else:
        digits = size.to_bytes((size.bit_length() + 7) // 8, 'big')
        head = bytes([0x80 | len(digits)]) + digits
    return bytes([tag]) + head + content


def sequence(*items):
    return tlv(0x30, b''.join(items))


def set_of(*items):
    return tlv(0x31, b''.join(sorted(items)))  # DER orders a set's members


def oid(dotted):
    parts = [int(part) for part in dotted.split('.')]
    encoded = bytes([40 * parts[0] + parts[1]])
    for part in parts[2:]:
        chunk = [part & 0x7F]
        part >>= 7
        while part:
            chunk.insert(0, 0x80 | (part & 0x7F))
            part >>= 7
        encoded += bytes(chunk)
    return tlv(0x06, encoded)


def integer(value):
    return tlv(0x02, value.to_bytes(max(1, (value.bit_length() + 8) // 8), 'big', signed=True))


def octets(data):
    return tlv(0x04, data)


def bmp(text):
    return tlv(0x1E, text.encode('utf-16-be'))


def null():
    return b'\x05\x00'


def wide(text):
    return (text + '\0').encode('utf-16-le')


def name_value(name, value):
    return sequence(bmp(name), integer(NAME_VALUE_FLAGS), octets(wide(value)))


def member(path):
    with open(path, 'rb') as f:
        digest = hashlib.sha1(f.read()).digest()
    link = tlv(0xA2, tlv(0x80, '<<<Obsolete>>>'.encode('utf-16-be')))
    indirect = sequence(sequence(oid(SPC_CAB_DATA), link), sequence(sequence(oid(SHA1), null()), octets(digest)))
    return sequence(octets(digest.hex().upper().encode('utf-16-le')), set_of(
        sequence(oid(CAT_NAMEVALUE), set_of(name_value('File', os.path.basename(path).lower()))),
        sequence(oid(CAT_MEMBERINFO), set_of(sequence(bmp(FLAT_FILE_SUBJECT), integer(MEMBER_VERSION)))),
        sequence(oid(SPC_INDIRECT_DATA), set_of(indirect)),
    ))


def trust_list(files, hardware_id):
    # Made from the files alone, so the same package always gives the same catalog.
    contents = b''.join(open(path, 'rb').read() for path in files)
    identifier = hashlib.sha1(contents).digest()[:16]
    update = tlv(0x17, b'260101000000Z')
    attributes = [sequence(oid(CAT_NAMEVALUE), octets(name_value(name, value)))
                  for name, value in (('OS', TARGET_SYSTEM), ('HWID1', hardware_id.lower()))]
    return sequence(sequence(oid(CATALOG_LIST)), octets(identifier), update,
                    sequence(oid(CATALOG_LIST_MEMBER), null()),
                    sequence(*[member(path) for path in files]),
                    tlv(0xA0, sequence(*attributes)))


def unsigned(content):
    return sequence(oid(SIGNED_DATA), tlv(0xA0, sequence(
        integer(1), set_of(sequence(oid(SHA1), null())),
        sequence(oid(CERT_TRUST_LIST), tlv(0xA0, content)),
        set_of())))


def main(arguments):
    if len(arguments) < 3:
        print(__doc__, file=sys.stderr)
        return 64
    catalog, hardware_id, files = arguments[0], arguments[1], arguments[2:]
    with open(catalog, 'wb') as f:
        f.write(unsigned(trust_list(files, hardware_id)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
