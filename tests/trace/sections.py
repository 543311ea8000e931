#!/usr/bin/env python3
"""Reads the snapshot sections of the data stores from an uncompressed
stream on standard input and prints one line per section and list.

Used by the store tests as an independent reader of the section layout:
trace store, execution counters and sample ring buffers."""
import struct
import sys

ITRACE = 0xCB43CDDD93231053
EXECCNT = 0xCBC123CDA32102AB
FIFO = 0xC4745ABF29951334
CARR = 0xFA347236356DEBAA


def main():
    data = sys.stdin.buffer.read()
    at = 0
    while at < len(data):
        tag, size = struct.unpack_from("<QQ", data, at)
        body = at + 16
        if tag == ITRACE:
            print("itrace size=%d" % size)
            p = body
            for _ in range(4):
                rtag, rsize, count, es = struct.unpack_from("<QQQI", data, p)
                items = data[p + 28:p + 28 + count * es]
                fmt = {4: "<I", 8: "<Q", 16: "<QII"}[es]
                first = struct.unpack_from(fmt, items, 0) if count else ()
                last = struct.unpack_from(fmt, items, (count - 1) * es) if count else ()
                print("list tag=%s size=%d count=%d es=%d first=%s last=%s" % (
                    "ok" if rtag == CARR else "bad", rsize, count, es,
                    ",".join(str(v) for v in first), ",".join(str(v) for v in last)))
                p += 28 + count * es
            if p != body + size:
                print("size mismatch")
        elif tag == EXECCNT:
            total, ranges = struct.unpack_from("<QI", data, body)
            print("execcnt size=%d total=%d ranges=%d" % (size, total, ranges))
            p = body + 12
            for _ in range(ranges):
                count, start = struct.unpack_from("<QQ", data, p)
                counters = struct.unpack_from("<%dQ" % count, data, p + 16)
                print("range start=%d count=%d sum=%d nonzero=%d" % (
                    start, count, sum(counters), sum(1 for c in counters if c)))
                p += 16 + 8 * count
            if p != body + size:
                print("size mismatch")
        elif tag == FIFO:
            capacity, total, record, key_offset, key_size = struct.unpack_from("<QQQII", data, body)
            held = data[body + 32:body + size]
            print("fifo size=%d capacity=%d total=%d record=%d key=%d+%d bytesum=%d" % (
                size, capacity, total, record, key_offset, key_size, sum(held)))
        else:
            print("unknown tag %x" % tag)
            return 1
        at = body + size
    return 0


if __name__ == "__main__":
    sys.exit(main())
