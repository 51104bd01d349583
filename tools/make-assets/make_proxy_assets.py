#!/usr/bin/env python3
"""Makes the status proxy's pictures, sounds and game, all our own work.

  tools/make-assets/make_proxy_assets.py [resources folder]   (default: monitor/resources)

Writes
  proxy/back.gif                 96 x 50, the background tile of the proxy's pages
  proxy/maker.gif                92 x 45, the maker's badge
  proxy/server.gif               145 x 37, the web server's badge
  proxy/warp/warp0.gif..9.gif    the game's pictures (warp0 is the 320 x 198 star field)
  proxy/warp/warpsnd0..2.au      the game's sounds (Sun audio, 8 kHz mu-law)
  proxy/warp/warp.class          a small applet of ours for old clients (javac, --release 8)
  icons/menu/StatusProxy.png     16 x 16, the status proxy's menu picture

Everything is drawn here with a pixel font of our own; only the Python standard library is used
(and javac for the class file). The output is committed, so a build never runs this script.
"""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_assets import mix_sequence, tone, write_png_palette  # noqa: E402

# ---------------------------------------------------------------------------------------------
# A 5 x 7 pixel font, upper case, digits and a few signs.

FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    " ": ["00000"] * 7,
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    "!": ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
}


def text_width(text, scale):
    return len(text) * 6 * scale - scale


# ---------------------------------------------------------------------------------------------
# A picture: rows of palette indices, and its palette.

class Picture:
    def __init__(self, width, height, palette, background=0):
        self.width, self.height = width, height
        self.palette = list(palette)
        self.pixels = [[background] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.pixels[y][x] = colour

    def frame(self, x0, y0, x1, y1, colour):
        for x in range(x0, x1):
            self.put(x, y0, colour)
            self.put(x, y1 - 1, colour)
        for y in range(y0, y1):
            self.put(x0, y, colour)
            self.put(x1 - 1, y, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, colour)

    def polygon(self, points, colour):
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(int(math.ceil(a - 0.5)), int(math.floor(b - 0.5)) + 1):
                    self.put(x, y, colour)

    def text(self, x, y, text, colour, scale=1):
        for n, ch in enumerate(text):
            glyph = FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        self.rect(x + (n * 6 + gx) * scale, y + gy * scale, x + (n * 6 + gx + 1) * scale,
                                  y + (gy + 1) * scale, colour)

    def centred_text(self, y, text, colour, scale=1):
        self.text((self.width - text_width(text, scale)) // 2, y, text, colour, scale)


# ---------------------------------------------------------------------------------------------
# GIF writing (GIF89a, one image, LZW as the format asks).

def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code, size):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8

    def fresh():
        return {bytes([i]): i for i in range(clear)}, min_size + 1, end + 1

    table, size, next_code = fresh()
    emit(clear, size)
    w = b""
    for k in indices:
        wk = w + bytes([k])
        if wk in table:
            w = wk
            continue
        emit(table[w], size)
        if next_code < 4096:
            table[wk] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, size, next_code = fresh()
        w = bytes([k])
    if w:
        emit(table[w], size)
    emit(end, size)
    if nbits:
        out.append(bits & 255)
    return bytes(out)


def write_gif(path, picture, transparent=None):
    colours = len(picture.palette)
    depth = max(1, (colours - 1).bit_length())
    table = picture.palette + [(0, 0, 0)] * ((1 << depth) - colours)
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", picture.width, picture.height, 0x80 | ((depth - 1) << 4) | (depth - 1), 0, 0)
    for r, g, b in table:
        data += bytes((r, g, b))
    if transparent is not None:
        data += bytes((0x21, 0xF9, 4, 1, 0, 0, transparent, 0))
    data += b"\x2c" + struct.pack("<HHHHB", 0, 0, picture.width, picture.height, 0)
    min_size = max(2, depth)
    data.append(min_size)
    packed = lzw([i for row in picture.pixels for i in row], min_size)
    for i in range(0, len(packed), 255):
        block = packed[i:i + 255]
        data.append(len(block))
        data += block
    data += b"\x00\x3b"
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------------------------
# The pictures.

def back_tile():
    # Soft diagonal weave in the pages' grey.
    greys = [(0xA0, 0xA0, 0xA0), (0x9A, 0x9A, 0x9A), (0xA6, 0xA6, 0xA6), (0x94, 0x94, 0x98)]
    p = Picture(96, 50, greys)
    for y in range(50):
        for x in range(96):
            v = (x * 2 + y * 3) % 24
            p.pixels[y][x] = 1 if v < 3 else 2 if 12 <= v < 14 else 3 if (x * 7 + y * 5) % 41 == 0 else 0
    return p


def badge(width, height, palette, border, lines, emblem=None):
    # A framed card on colour 3 with centred lines of text: (top, text, colour).
    p = Picture(width, height, palette)
    p.rect(0, 0, width, height, 3)
    p.frame(0, 0, width, height, border)
    if emblem:
        p.polygon(emblem, 2)
    for top, text, colour in lines:
        p.centred_text(top, text, colour, 1)
    return p


def maker_badge():
    # a stylised falcon's wing over the name
    return badge(92, 45, [(255, 255, 255), (0x1F, 0x3A, 0x5F), (0xE0, 0x8A, 0x1E), (0xC8, 0xD4, 0xE3)], 1,
                 [(24, "KESTRIX", 1), (34, "TOLVAN", 2)], emblem=[(10, 20), (46, 6), (82, 20), (46, 13)])


def server_badge():
    return badge(145, 37, [(255, 255, 255), (0x20, 0x20, 0x20), (0x2E, 0x7D, 0x32), (0xE8, 0xF5, 0xE9)], 2,
                 [(6, "SERVED WITH", 1), (17, "GNU", 2), (27, "LIBMICROHTTPD", 1)])


SPACE = [(0, 0, 0), (0x10, 0x10, 0x30), (255, 255, 255), (0x90, 0x90, 0xB0), (0x50, 0x50, 0x80),
         (0xFF, 0xD0, 0x40), (0xE0, 0x40, 0x30), (0x60, 0xC0, 0xFF), (0x80, 0x60, 0x40), (0xB0, 0x90, 0x70)]


def star_field():
    rnd = random.Random(868)
    p = Picture(320, 198, SPACE, 0)
    for y in range(198):
        if y % 33 == 0:
            p.rect(0, y, 320, y + 1, 1)
    for _ in range(170):
        p.put(rnd.randrange(320), rnd.randrange(198), rnd.choice((2, 3, 3, 4, 4, 4)))
    return p


def ship():
    p = Picture(24, 24, SPACE, 0)
    p.polygon([(12, 1), (21, 21), (12, 16), (3, 21)], 3)
    p.polygon([(12, 5), (16, 15), (12, 13), (8, 15)], 7)
    p.rect(10, 19, 14, 23, 5)
    return p


def rock(size, seed):
    rnd = random.Random(seed)
    p = Picture(size, size, SPACE, 0)
    c = size / 2
    pts = []
    for i in range(9):
        a = 2 * math.pi * i / 9
        r = c * rnd.uniform(0.7, 0.97)
        pts.append((c + r * math.cos(a), c + r * math.sin(a)))
    p.polygon(pts, 8)
    for _ in range(3):
        p.disc(rnd.uniform(c * 0.6, c * 1.4), rnd.uniform(c * 0.6, c * 1.4), size / 9, 9)
    return p


def star(cx, cy, points, outer, inner, start=0.0):
    corners = []
    for i in range(points * 2):
        a = start + math.pi * i / points
        r = outer if i % 2 == 0 else inner
        corners.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return corners


def blast():
    p = Picture(32, 32, SPACE, 0)
    p.polygon(star(16, 16, 8, 15, 7), 6)
    p.disc(16, 16, 5, 5)
    return p


def bonus():
    p = Picture(16, 16, SPACE, 0)
    p.polygon(star(8, 8, 5, 7.5, 3.2, -math.pi / 2), 5)
    return p


def banner(text, colour, width=200):
    p = Picture(width, 24, SPACE, 0)
    p.centred_text(3, text, colour, 2)
    return p


def shot():
    p = Picture(4, 10, SPACE, 0)
    p.rect(1, 0, 3, 10, 7)
    return p


# ---------------------------------------------------------------------------------------------
# Sounds: Sun audio, 8 kHz, 8-bit mu-law.

def mulaw(sample):
    s = max(-1.0, min(1.0, sample))
    v = int(abs(s) * 32635) + 0x84
    exponent = 7
    while exponent > 0 and not v & (0x4000 >> (7 - exponent)):
        exponent -= 1
    mantissa = (v >> (exponent + 3)) & 0x0F
    byte = (exponent << 4) | mantissa
    if s >= 0:
        byte |= 0x80
    return (~byte) & 0xFF


def write_au(path, samples_16k):
    samples = samples_16k[::2]  # 16 kHz to 8 kHz
    peak = max(1e-9, max(abs(s) for s in samples))
    data = bytes(mulaw(s * 0.9 / peak) for s in samples)
    header = struct.pack(">4sIIIII", b".snd", 24, len(data), 1, 8000, 1)
    with open(path, "wb") as f:
        f.write(header + data)


def laser():
    return mix_sequence([tone(1800 - 200 * i, 0.03, 0.5, decay=20.0) for i in range(6)])


def crash():
    rnd = random.Random(3)
    n = 16000 * 6 // 10
    return [rnd.uniform(-1, 1) * math.exp(-5.0 * i / 16000) * 0.7 for i in range(n)]


def chime():
    return mix_sequence([tone(1046.5, 0.1, 0.4), tone(1318.5, 0.1, 0.4), tone(1568.0, 0.25, 0.4)], overlap=0.02)


# ---------------------------------------------------------------------------------------------

APPLET = """import java.applet.Applet;
import java.awt.Color;
import java.awt.Graphics;

// The game runs in the page itself now; this applet only says so to clients that still ask.
public class warp extends Applet {
    public void paint(Graphics g) {
        g.setColor(Color.black);
        g.fillRect(0, 0, getWidth(), getHeight());
        g.setColor(Color.white);
        g.drawString("Warp runs in the page: open /warp/warp.htm", 10, 20);
    }
}
"""


def write_class(path):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "warp.java")
        with open(src, "w") as f:
            f.write(APPLET)
        subprocess.run(["javac", "--release", "8", "-nowarn", "-g:none", "-d", tmp, src], check=True,
                       stderr=subprocess.DEVNULL)
        with open(os.path.join(tmp, "warp.class"), "rb") as f:
            data = f.read()
    with open(path, "wb") as f:
        f.write(data)


def proxy_icon(path):
    # Two screens joined through a relay dot, on transparent ground.
    p = Picture(16, 16, [(0, 0, 0), (0x1F, 0x3A, 0x5F), (0x60, 0xC0, 0xFF), (0x2E, 0x7D, 0x32)], 0)
    p.rect(0, 2, 7, 8, 1)
    p.rect(1, 3, 6, 7, 2)
    p.rect(9, 8, 16, 14, 1)
    p.rect(10, 9, 15, 13, 2)
    for i in range(6):
        p.put(5 + i, 9 - i // 2 + 1, 3)
    p.disc(8, 8, 2, 3)
    write_png_palette(path, 16, 16, p.pixels, p.palette, [0, 255, 255, 255])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "monitor", "resources")
    out = os.path.abspath(out)
    proxy = os.path.join(out, "proxy")
    warp = os.path.join(proxy, "warp")
    os.makedirs(warp, exist_ok=True)
    os.makedirs(os.path.join(out, "icons", "menu"), exist_ok=True)
    write_gif(os.path.join(proxy, "back.gif"), back_tile())
    write_gif(os.path.join(proxy, "maker.gif"), maker_badge())
    write_gif(os.path.join(proxy, "server.gif"), server_badge())
    pictures = [star_field(), ship(), rock(28, 1), rock(20, 2), rock(14, 3), blast(), bonus(),
                banner("WARP", 7), banner("GAME OVER", 6), shot()]
    for n, picture in enumerate(pictures):
        write_gif(os.path.join(warp, f"warp{n}.gif"), picture, transparent=None if n == 0 else 0)
    for n, sound in enumerate((laser(), crash(), chime())):
        write_au(os.path.join(warp, f"warpsnd{n}.au"), sound)
    write_class(os.path.join(warp, "warp.class"))
    proxy_icon(os.path.join(out, "icons", "menu", "StatusProxy.png"))


if __name__ == "__main__":
    main()
