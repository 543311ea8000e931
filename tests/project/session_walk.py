#!/usr/bin/env python3
"""session_walk.py FILE: decodes a session file with python's lzma module
(LZMA-alone format) and walks its sections with struct; prints one line per
section ("name key=value ...") and exits 1 on any layout error. After the
end mark a file may carry a check tag and zlib's CRC-32 of every byte
before the tag ("END checked")."""
import lzma
import struct
import sys
import zlib

TAGS = {
    0xC6F2A1254ABCDBCD: "FILE", 0xCB43CDDD93231053: "ITRACE", 0xCBC123CDA32102AB: "EXECCNT",
    0xC4745ABF29951334: "FIFO", 0xCFBD1334CABC62AD: "DS_SETUP", 0xCFBD1254CABC62AD: "LOG",
    0xCFABCD125462ABCD: "TARGET_DATA",
}


def main():
    data = lzma.decompress(open(sys.argv[1], "rb").read(), format=lzma.FORMAT_ALONE)
    pos = 0

    def take(n):
        nonlocal pos
        if pos + n > len(data):
            raise ValueError("short at %d" % pos)
        b = data[pos:pos + n]
        pos += n
        return b

    u64 = lambda: struct.unpack("<Q", take(8))[0]
    u32 = lambda: struct.unpack("<I", take(4))[0]
    if data[:8] != bytes([0xCD, 0xDB, 0xBC, 0x4A, 0x25, 0xA1, 0xF2, 0xC6]):
        raise ValueError("file tag")
    take(8)
    n = u32()
    header = take(n).decode()
    print("FILE header_lines=%d" % len(header.split("\n")))
    while True:
        tag = u64()
        if tag == 0:
            if pos == len(data):
                print("END")
                break
            at = pos
            if u64() != 0xC7E1A93D52B46F0D:
                raise ValueError("bytes after the end mark are no check")
            if u32() != zlib.crc32(data[:at]):
                raise ValueError("check sum")
            print("END checked")
            break
        name = TAGS.get(tag)
        if name in ("ITRACE", "EXECCNT", "FIFO"):
            size = u64()
            take(size)
            print("%s size=%d" % (name, size))
        elif name == "DS_SETUP":
            n64 = u64()
            n = u32()
            if n != n64:
                raise ValueError("setup lengths")
            print("DS_SETUP text=%s" % take(n).decode())
        elif name == "LOG":
            n = u32()
            print("LOG text=%s" % take(n).decode().replace("\n", "|"))
        elif name == "TARGET_DATA":
            total = u64()
            count = u32()
            body = 4
            items = []
            for _ in range(count):
                flags, addr, size = struct.unpack("<QQQ", take(24))
                take(size)
                body += 24 + size
                items.append("%d@%x:%d" % (flags, addr, size))
            if body != total:
                raise ValueError("target data total")
            print("TARGET_DATA total=%d items=%s" % (total, ",".join(items)))
        else:
            raise ValueError("unknown tag %x at %d" % (tag, pos - 8))
    if pos != len(data):
        raise ValueError("bytes after the end mark")


try:
    main()
except Exception as e:  # a layout error is the finding
    print("ERROR %s" % e)
    sys.exit(1)
