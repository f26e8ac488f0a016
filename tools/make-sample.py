#!/usr/bin/python3
"""Draws the sample project's photos (a hard cover book: front cover, spine, page edges) and writes
the project file naming them without a folder, so it opens wherever it is installed.
Run from the repository's top folder: /usr/bin/python3 tools/make-sample.py (needs python3-pil).
The pictures and the project are CC0 (data/sample/LICENSE)."""
import math
import struct
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter, ImageFont

OUT = Path(__file__).resolve().parent.parent / "data" / "sample"
SCALE = 8  # pixels per unit of the form's 78 x 107 x 18 proportions
W, H, T = 78 * SCALE, 107 * SCALE, 18 * SCALE
NAVY, GOLD, CREAM = (22, 44, 84), (218, 170, 72), (246, 238, 218)


def font(size):
    for name in ("DejaVuSerif-Bold.ttf", "DejaVuSans-Bold.ttf"):
        try:
            return ImageFont.truetype(name, size)
        except OSError:
            pass
    return ImageFont.load_default()


def centred(draw, y, text, size, fill, width):
    f = font(size)
    box = draw.textbbox((0, 0), text, font=f)
    draw.text(((width - (box[2] - box[0])) / 2 - box[0], y), text, font=f, fill=fill)


def front():
    img = Image.new("RGB", (W, H), NAVY)
    d = ImageDraw.Draw(img)
    # A soft light from the upper left, so the cover does not look flat.
    for y in range(H):
        for band in range(0, W, 8):
            shade = 1.0 + 0.25 * (1 - (band / W + y / H) / 2)
            c = tuple(min(255, int(v * shade)) for v in NAVY)
            d.line([(band, y), (band + 7, y)], fill=c)
    d.rectangle([24, 24, W - 25, H - 25], outline=GOLD, width=6)
    d.rectangle([40, 40, W - 41, H - 41], outline=GOLD, width=2)
    # A cube drawn in gold: the book is about boxes.
    cx, cy, r = W // 2, int(H * 0.56), int(W * 0.22)
    top = [(cx, cy - r), (cx + r, cy - r // 2), (cx, cy), (cx - r, cy - r // 2)]
    left = [(cx - r, cy - r // 2), (cx, cy), (cx, cy + r), (cx - r, cy + r // 2)]
    right = [(cx + r, cy - r // 2), (cx, cy), (cx, cy + r), (cx + r, cy + r // 2)]
    d.polygon(top, fill=(240, 200, 110), outline=CREAM)
    d.polygon(left, fill=(190, 140, 50), outline=CREAM)
    d.polygon(right, fill=(150, 105, 35), outline=CREAM)
    centred(d, int(H * 0.12), "THE BOOK", 64, CREAM, W)
    centred(d, int(H * 0.20), "OF BOXES", 64, CREAM, W)
    centred(d, int(H * 0.84), "A Kubiqo sample", 30, GOLD, W)
    return img


def spine():
    img = Image.new("RGB", (T, H), NAVY)
    d = ImageDraw.Draw(img)
    for y in (30, 44, H - 45, H - 31):
        d.line([(10, y), (T - 11, y)], fill=GOLD, width=4)
    # The title runs down the spine, as on an English book.
    label = Image.new("RGB", (H - 200, T), NAVY)
    ld = ImageDraw.Draw(label)
    centred(ld, T // 2 - 24, "THE BOOK OF BOXES", 40, CREAM, H - 200)
    img.paste(label.rotate(-90, expand=True), (0, 100))
    return img


def pages():
    img = Image.new("RGB", (W, T), CREAM)
    d = ImageDraw.Draw(img)
    # The edges of the leaves, with the cover boards along both long sides.
    for y in range(12, T - 12, 3):
        d.line([(12, y), (W - 1, y)], fill=(222, 212, 190))
    d.rectangle([0, 0, W - 1, 11], fill=NAVY)
    d.rectangle([0, T - 12, W - 1, T - 1], fill=NAVY)
    d.rectangle([0, 0, 11, T - 1], fill=NAVY)
    return img.filter(ImageFilter.SMOOTH)


def extended(value):
    """A float as the 10-byte extended value of the project's encoding."""
    if value == 0:
        return bytes(10)
    sign = 0x8000 if value < 0 else 0
    mantissa, exponent = math.frexp(abs(value))  # value = mantissa * 2^exponent, 0.5 <= mantissa < 1
    significand = int(mantissa * (1 << 64))
    return struct.pack("<QH", significand, sign | (exponent - 1 + 16383))


def integer(value):
    if -128 <= value <= 127:
        return struct.pack("<Bb", 0x02, value)
    if -32768 <= value <= 32767:
        return struct.pack("<Bh", 0x03, value)
    return struct.pack("<Bi", 0x04, value)


def text(value):
    data = value.encode("ascii")
    return struct.pack("<BB", 0x06, len(data)) + data


def project():
    data = integer(11)
    for name in ("front.jpg", "spine.jpg", "pages.jpg", ""):
        data += text(name)  # photos beside the project; no output folder of its own
    # Size class, fog, form (hard cover book), background, result size, field width, height and
    # thickness, depth, shifts, turn, eye angle; then the side and tilt angles.
    for value in (2, 0, 8, 0xFFFFFF, 800, 800, 50, 50, 50, 32, 0, 0, 0, 8):
        data += integer(value)
    for value in (24.0, -25.0):
        data += b"\x05" + extended(value)
    return data


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    front().save(OUT / "front.jpg", quality=88)
    spine().save(OUT / "spine.jpg", quality=88)
    pages().save(OUT / "pages.jpg", quality=88)
    (OUT / "Book of boxes.kbq").write_bytes(project())


if __name__ == "__main__":
    main()
