"""Turns an X window dump (xwd, 24 or 32 bits per pixel, TrueColor) into a PNG file, with the
standard library only, so screenshots of the Windows client under Wine need no image tools."""
import struct
import sys
import zlib


def xwd_to_rgb(data):
    fields = struct.unpack('>25I', data[:100])
    header_size, _version, _format, _depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise ValueError(f'{bits_per_pixel} bits per pixel is not supported')
    pixels = data[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    order = '<' if byte_order == 0 else '>'

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        if step == 4:
            values = struct.unpack(f'{order}{width}I', line)
        else:
            values = [int.from_bytes(line[i:i + 3], 'little' if order == '<' else 'big')
                      for i in range(0, len(line), 3)]
        row = bytearray(width * 3)
        row[0::3] = bytes((v & red_mask) >> rs for v in values)
        row[1::3] = bytes((v & green_mask) >> gs for v in values)
        row[2::3] = bytes((v & blue_mask) >> bs for v in values)
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body
                + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))

    raw = b''.join(b'\0' + row for row in rows)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n')
        out.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b'IDAT', zlib.compress(raw, 6)))
        out.write(chunk(b'IEND', b''))


if __name__ == '__main__':
    with open(sys.argv[1], 'rb') as source:
        write_png(sys.argv[2], *xwd_to_rgb(source.read()))


def crop_scaled(width, height, rows, box, factor, invert=False):
    """The part of an image inside box (left, top, right, bottom), enlarged factor times with
    nearest-neighbour pixels: small screen text reads far better in OCR once enlarged, and light
    text on a dark theme better once inverted."""
    left, top, right, bottom = (max(0, box[0]), max(0, box[1]), min(width, box[2]), min(height, box[3]))
    out = []
    for y in range(top, bottom):
        source = rows[y][left * 3:right * 3]
        if invert:
            source = source.translate(_INVERT)
        wide = bytearray()
        for x in range(0, len(source), 3):
            wide += source[x:x + 3] * factor
        out.extend([bytes(wide)] * factor)
    return (right - left) * factor, (bottom - top) * factor, out


_INVERT = bytes(255 - v for v in range(256))
