"""Minimal PNG writer and reader (standard library only).

Writes 8-bit RGB (colour type 2) or RGBA (colour type 6) pictures with
filter 0 on every row and no ancillary chunks, so the bytes depend only on
the pixels and on zlib. The reader handles what the writer makes plus the
other filter types, which is all the tools and tests need.
"""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode(width, height, rows, alpha):
    """rows: one bytes object per row, 3 (RGB) or 4 (RGBA) bytes per pixel."""
    stride = width * (4 if alpha else 3)
    if len(rows) != height:
        raise ValueError("height %d, expected %d" % (len(rows), height))
    raw = bytearray()
    for row in rows:
        if len(row) != stride:
            raise ValueError("row of %d bytes, expected %d" % (len(row), stride))
        raw.append(0)
        raw.extend(row)
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (SIGNATURE + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))


def decode(data):
    """Returns (width, height, channels, rows, chunk kinds); rows hold tuples; 8-bit RGB/RGBA only."""
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    pos, idat, chunks = 8, bytearray(), []
    width = height = channels = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        chunks.append(kind)
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError("only 8-bit RGB/RGBA, not interlaced")
            channels = 4 if ctype == 6 else 3
        elif kind == b"IDAT":
            idat.extend(body)
        pos += 12 + length
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        ftype, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * channels:(x + 1) * channels]) for x in range(width)])
        prev = line
    return width, height, channels, rows, chunks


def read(path):
    with open(path, "rb") as f:
        return decode(f.read())
