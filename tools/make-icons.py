#!/usr/bin/python3
"""Renders data/kubiqo.svg (three filled polygons) as PNG icons of the usual sizes into data/icons,
for the window icon (Qt reads PNG without an SVG plugin) and the desktop's icon theme.
Run from the repository's top folder: /usr/bin/python3 tools/make-icons.py (needs python3-pil)."""
import re
from pathlib import Path

from PIL import Image, ImageDraw

TOP = Path(__file__).resolve().parent.parent
SIZES = (16, 24, 32, 48, 64, 128, 256)
SUPERSAMPLE = 8


def polygons(svg):
    box = float(re.search(r'viewBox="0 0 ([\d.]+)', svg).group(1))
    for match in re.finditer(r"<polygon([^>]*)/>", svg):
        attributes = dict(re.findall(r'([\w-]+)="([^"]*)"', match.group(1)))
        points = [tuple(float(v) / box for v in p.split(",")) for p in attributes["points"].split()]
        yield points, attributes["fill"], attributes.get("stroke"), float(attributes.get("stroke-width", 0)) / box


def render(svg, size):
    big = size * SUPERSAMPLE
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    for points, fill, stroke, width in polygons(svg):
        scaled = [(x * big, y * big) for x, y in points]
        draw.polygon(scaled, fill=fill)
        if stroke:
            w = max(1, round(width * big))
            draw.line(scaled + scaled[:1], fill=stroke, width=w, joint="curve")
    return img.resize((size, size), Image.LANCZOS)


def main():
    svg = (TOP / "data" / "kubiqo.svg").read_text()
    out = TOP / "data" / "icons"
    out.mkdir(exist_ok=True)
    for size in SIZES:
        render(svg, size).save(out / f"kubiqo-{size}.png", optimize=True)


if __name__ == "__main__":
    main()
