#!/usr/bin/env python3
"""Makes the monitor's pictures and event sounds, all our own work.

  tools/make-assets/make_assets.py [resources folder]   (default: monitor/resources)

Writes
  icons/state/<name>.svg, <name>.png, <name>_256.png, <name>_16.png   the eight 16 x 16 tray icons
      in full colour, 256 colours and 16 colours
  icons/app/<name>.svg and icons/app/<size>/<name>.png                the application icon and the
      five profile-type icons at 16, 32 and 48 pixels
  sounds/<n>.wav                                                      the eight event sounds

The SVGs are drawn here and rendered with rsvg-convert (Debian: librsvg2-bin); the colour
reduction and the sounds use the Python standard library only. The output is committed, so a
build never runs this script.
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

# ---------------------------------------------------------------------------------------------
# PNG reading and writing (8-bit RGBA in, RGBA or palette out)


def read_png_rgba(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 6 or interlace != 0:
                raise ValueError(f"{path}: expected 8-bit RGBA without interlace")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        prev = line
    return width, height, rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def write_png_palette(path, width, height, indices, palette, alphas):
    # Smallest bit depth that holds the palette.
    depth = 1 if len(palette) <= 2 else 2 if len(palette) <= 4 else 4 if len(palette) <= 16 else 8
    raw = bytearray()
    for row in indices:
        raw.append(0)
        bits, acc, n = 0, 0, 0
        for idx in row:
            acc = (acc << depth) | idx
            n += depth
            if n == 8:
                raw.append(acc)
                acc, n = 0, 0
        if n:
            raw.append(acc << (8 - n))
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, 3, 0, 0, 0))
    out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    while alphas and alphas[-1] == 255:
        alphas = alphas[:-1]
    if alphas:
        out += chunk(b"tRNS", bytes(alphas))
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    out += chunk(b"IEND", b"")
    open(path, "wb").write(out)


# The 16 colours of the classic 4-bit palette.
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def nearest(colour, palette):
    return min(range(len(palette)),
               key=lambda i: sum((colour[k] - palette[i][k]) ** 2 for k in range(3)))


def reduce_colours(src, dst, mode):
    """Writes src with at most 16 colours (mode 16: the fixed 4-bit palette) or 256 colours
    (mode 256: the colours of the image, merged where there are too many), alpha cut at 50%."""
    width, height, rows = read_png_rgba(src)
    opaque = [[p[:3] if p[3] >= 128 else None for p in row] for row in rows]
    if mode == 16:
        base = VGA16
    else:
        seen = []
        for row in opaque:
            for p in row:
                if p is not None and p not in seen:
                    seen.append(p)
        base = seen
        step = 4
        while len(base) > 255:  # merge close colours until the palette fits
            base = sorted({tuple(min(255, (c // step) * step + step // 2) for c in p) for p in seen})
            step *= 2
    used, indices = [], []
    for row in opaque:
        line = []
        for p in row:
            if p is None:
                key = "transparent"
            else:
                key = base[nearest(p, base)]
            if key not in used:
                used.append(key)
            line.append(used.index(key))
        indices.append(line)
    palette = [(0, 0, 0) if k == "transparent" else k for k in used]
    alphas = [0 if k == "transparent" else 255 for k in used]
    write_png_palette(dst, width, height, indices, palette, alphas)


# ---------------------------------------------------------------------------------------------
# Drawings

def globe_svg(fill, dark, glyph, flat=False):
    """A 16 x 16 tray icon: a shaded ball in the state's colour with a white sign on it. The flat
    form, for 16 colours, has no shading and no smoothed edges."""
    crisp = ' shape-rendering="crispEdges"' if flat else ""
    shade = "" if flat else '<circle cx="8" cy="8" r="6.6" fill="url(#shade)"/>'
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16"{crisp}>
  <defs>
    <radialGradient id="shade" cx="0.35" cy="0.3" r="0.8">
      <stop offset="0" stop-color="#ffffff" stop-opacity="0.55"/>
      <stop offset="0.45" stop-color="#ffffff" stop-opacity="0"/>
    </radialGradient>
  </defs>
  <circle cx="8" cy="8" r="7.2" fill="{fill}" stroke="{dark}" stroke-width="1.2"/>
  {shade}
  {glyph}
</svg>
"""


WHITE = 'stroke="#ffffff" stroke-linecap="round" stroke-linejoin="round" fill="none"'

# name: (fill, outline, sign) in full colour, then fill and outline in the 16 colours
STATE_ICONS = {
    # online: a tick on green
    "I_Online": ("#2fae3c", "#14661c", f'<path d="M4.6 8.3 L7 10.7 L11.4 5.6" {WHITE} stroke-width="2"/>',
                 "#008000", "#000000"),
    # the second online picture: an arrow up on green-blue
    "I_Online2": ("#1f9e8a", "#0d5a4e",
                  f'<path d="M8 11.6 V4.8 M5.2 7.4 L8 4.6 L10.8 7.4" {WHITE} stroke-width="1.9"/>',
                  "#008080", "#000000"),
    # offline: a bar on grey
    "I_Offline": ("#8d939a", "#4a4f55", f'<path d="M4.8 8 H11.2" {WHITE} stroke-width="2.2"/>',
                  "#808080", "#000000"),
    # dialling and reconfiguring: three dots on amber
    "I_Dialing": ("#e8a317", "#8a5c00",
                  '<circle cx="4.9" cy="8" r="1.25" fill="#ffffff"/><circle cx="8" cy="8" r="1.25" fill="#ffffff"/>'
                  '<circle cx="11.1" cy="8" r="1.25" fill="#ffffff"/>',
                  "#808000", "#000000"),
    # dial-up error: an exclamation mark on red
    "I_Error": ("#d7322d", "#7c1210",
                f'<path d="M8 4.2 V8" {WHITE} stroke-width="2.1"/><rect x="6.9" y="10.5" width="2.2" height="2.2" rx="0.6" fill="#ffffff"/>',
                "#ff0000", "#800000"),
    # no response: a cross on orange
    "I_NetError": ("#ef6c1a", "#8c3500",
                   f'<path d="M5.4 5.4 L10.6 10.6 M10.6 5.4 L5.4 10.6" {WHITE} stroke-width="2"/>',
                   "#800000", "#000000"),
    # no router: a slash through a ring on light grey
    "I_Disabled": ("#c4c8cc", "#6b7076",
                   '<circle cx="8" cy="8" r="3.6" fill="none" stroke="#6b7076" stroke-width="1.5"/>'
                   '<path d="M5.5 10.5 L10.5 5.5" stroke="#6b7076" stroke-width="1.5" stroke-linecap="round"/>',
                   "#c0c0c0", "#808080"),
    # searching: a magnifier on blue
    "I_Searching": ("#2b7bd6", "#123f78",
                    f'<circle cx="7.1" cy="7.1" r="2.6" {WHITE} stroke-width="1.6"/>'
                    f'<path d="M9.1 9.1 L11.5 11.5" {WHITE} stroke-width="2"/>',
                    "#0000ff", "#000080"),
}

ROUTER_BOX = """
  <rect x="6" y="24" width="36" height="16" rx="3" fill="#2c4a6e" stroke="#15273d" stroke-width="1.5"/>
  <path d="M13 24 L10 9 M35 24 L38 9" stroke="#15273d" stroke-width="2.2" stroke-linecap="round"/>
  <circle cx="13" cy="32" r="2" fill="#45d05a"/>
  <circle cx="20" cy="32" r="2" fill="#45d05a"/>
  <circle cx="27" cy="32" r="2" fill="#f2c230"/>
  <rect x="31" y="30.5" width="7" height="3" rx="1" fill="#8fb0d6"/>
"""


def app_svg(body):
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
{body}
</svg>
"""


def page_svg(emblem):
    """A profile file: a page with a folded corner and the kind's emblem."""
    return app_svg(f"""
  <path d="M9 3 H31 L40 12 V45 H9 Z" fill="#fbfbf8" stroke="#5d6670" stroke-width="1.5" stroke-linejoin="round"/>
  <path d="M31 3 V12 H40" fill="#dfe3e8" stroke="#5d6670" stroke-width="1.5" stroke-linejoin="round"/>
  {emblem}""")


PROGRAM_ICONS = {
    # the application: a router with a green globe above it
    "MAINICON": app_svg(ROUTER_BOX + """
  <circle cx="24" cy="13" r="9" fill="#2fae3c" stroke="#14661c" stroke-width="1.5"/>
  <path d="M15.5 13 H32.5 M24 4 C19 8 19 18 24 22 M24 4 C29 8 29 18 24 22" stroke="#dff5e1" stroke-width="1.3" fill="none"/>"""),
    # router profile: a small router
    "MAINICON1": page_svg("""
  <rect x="14" y="27" width="21" height="10" rx="2" fill="#2c4a6e"/>
  <path d="M18 27 L16 19 M31 27 L33 19" stroke="#2c4a6e" stroke-width="1.8" stroke-linecap="round"/>
  <circle cx="19" cy="32" r="1.4" fill="#45d05a"/><circle cx="24" cy="32" r="1.4" fill="#45d05a"/>"""),
    # DNS profile: a globe
    "MAINICON2": page_svg("""
  <circle cx="24.5" cy="28" r="9" fill="#2b7bd6" stroke="#123f78" stroke-width="1.3"/>
  <path d="M15.5 28 H33.5 M24.5 19 C20 22 20 34 24.5 37 M24.5 19 C29 22 29 34 24.5 37 M17 23 H32 M17 33 H32"
        stroke="#dbe9fa" stroke-width="1.1" fill="none"/>"""),
    # script profile: lines of a script with a cog
    "MAINICON3": page_svg("""
  <path d="M14 18 H28 M14 23 H32 M14 28 H24" stroke="#5d6670" stroke-width="2" stroke-linecap="round"/>
  <circle cx="29" cy="35" r="5.5" fill="#e8a317" stroke="#8a5c00" stroke-width="1.3"/>
  <circle cx="29" cy="35" r="2" fill="#fbfbf8"/>"""),
    # language profile: two speech bubbles
    "MAINICON4": page_svg("""
  <path d="M13 17 H28 V27 H19 L15 31 V27 H13 Z" fill="#2fae3c" stroke="#14661c" stroke-width="1.2" stroke-linejoin="round"/>
  <path d="M21 29 H36 V39 H34 V43 L30 39 H21 Z" fill="#2b7bd6" stroke="#123f78" stroke-width="1.2" stroke-linejoin="round"/>"""),
    # IP configuration: three connected network nodes
    "MAINICON5": page_svg("""
  <path d="M24.5 19 L16 35 M24.5 19 L33 35 M16 35 H33" stroke="#5d6670" stroke-width="1.8"/>
  <circle cx="24.5" cy="19" r="4" fill="#2b7bd6"/><circle cx="16" cy="35" r="4" fill="#2fae3c"/>
  <circle cx="33" cy="35" r="4" fill="#e8a317"/>"""),
}

APP_SIZES = (16, 32, 48)

# ---------------------------------------------------------------------------------------------
# Sounds: short, soft tones with a smooth envelope, 16 kHz, 16-bit mono.

RATE = 16000


def tone(freq, seconds, volume=0.45, harmonics=(1.0, 0.35, 0.12), attack=0.008, decay=6.0):
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-decay * t) * min(1.0, (n - i) / (RATE * 0.01))
        v = sum(a * math.sin(2 * math.pi * freq * (k + 1) * t) for k, a in enumerate(harmonics))
        out.append(volume * env * v / sum(harmonics))
    return out


def buzz(freq, seconds, volume=0.6):
    # a soft square-ish wave: odd harmonics only
    return tone(freq, seconds, volume, harmonics=(1.0, 0.0, 0.33, 0.0, 0.2), attack=0.005, decay=3.0)


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def mix_sequence(parts, overlap=0.0):
    out = []
    for p in parts:
        start = max(0, len(out) - int(RATE * overlap)) if out else 0
        need = start + len(p) - len(out)
        if need > 0:
            out.extend([0.0] * need)
        for i, v in enumerate(p):
            out[start + i] += v
    return out


NOTE = {"C5": 523.25, "E5": 659.25, "G5": 783.99, "A5": 880.0, "C6": 1046.5, "E6": 1318.5, "A4": 440.0}

SOUNDS = {
    1: lambda: mix_sequence([tone(NOTE["C5"], 0.18), tone(NOTE["G5"], 0.35)], overlap=0.05),  # online
    2: lambda: mix_sequence([tone(NOTE["G5"], 0.18), tone(NOTE["C5"], 0.4)], overlap=0.05),  # closed
    3: lambda: mix_sequence([buzz(220, 0.16), silence(0.07), buzz(220, 0.22)]),  # error
    4: lambda: mix_sequence([tone(NOTE["C5"], 0.13), tone(NOTE["E5"], 0.13), tone(NOTE["G5"], 0.4)],
                            overlap=0.03),  # connection established
    5: lambda: mix_sequence([tone(NOTE["E5"], 0.16, 0.35), tone(NOTE["A5"], 0.45, 0.35)], overlap=0.06),  # hello
    6: lambda: mix_sequence([tone(NOTE["G5"], 0.15, 0.35), tone(NOTE["E5"], 0.15, 0.35),
                             tone(NOTE["C5"], 0.5, 0.35)], overlap=0.04),  # good bye
    7: lambda: mix_sequence([tone(NOTE["A5"], 0.25, 0.4, decay=8.0), tone(NOTE["A5"], 0.45, 0.4, decay=6.0)],
                            overlap=0.0),  # please note
    8: lambda: tone(NOTE["E5"], 0.22, 0.35, decay=12.0),  # OK (offline), a batch command done
}


def write_wav(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = min(1.0, 0.9 / peak)
    frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s * scale)) * 32767)) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


# ---------------------------------------------------------------------------------------------

def render(svg_path, png_path, size):
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png", "-o", png_path, svg_path],
                   check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "monitor", "resources")
    out = os.path.abspath(out)
    if shutil.which("rsvg-convert") is None:
        sys.exit("make_assets: rsvg-convert is missing (Debian package librsvg2-bin)")

    state_dir = os.path.join(out, "icons", "state")
    app_dir = os.path.join(out, "icons", "app")
    sound_dir = os.path.join(out, "sounds")
    for d in [state_dir, app_dir, sound_dir] + [os.path.join(app_dir, str(s)) for s in APP_SIZES]:
        os.makedirs(d, exist_ok=True)

    with tempfile.TemporaryDirectory() as tmp:
        for name, (fill, dark, glyph, fill16, dark16) in STATE_ICONS.items():
            svg = os.path.join(state_dir, name + ".svg")
            open(svg, "w").write(globe_svg(fill, dark, glyph))
            full = os.path.join(tmp, name + ".png")
            render(svg, full, 16)
            shutil.copyfile(full, os.path.join(state_dir, name + ".png"))
            reduce_colours(full, os.path.join(state_dir, name + "_256.png"), 256)
            flat_svg = os.path.join(tmp, name + "_16.svg")
            open(flat_svg, "w").write(globe_svg(fill16, dark16, glyph.replace(dark, dark16), flat=True))
            flat = os.path.join(tmp, name + "_16.png")
            render(flat_svg, flat, 16)
            reduce_colours(flat, os.path.join(state_dir, name + "_16.png"), 16)
        for name, text in PROGRAM_ICONS.items():
            svg = os.path.join(app_dir, name + ".svg")
            open(svg, "w").write(text)
            for size in APP_SIZES:
                render(svg, os.path.join(app_dir, str(size), name + ".png"), size)

    for number, make in SOUNDS.items():
        write_wav(os.path.join(sound_dir, f"{number}.wav"), make())
    print(f"make_assets: wrote icons and sounds under {out}")


if __name__ == "__main__":
    main()
