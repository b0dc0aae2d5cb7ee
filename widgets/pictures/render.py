#!/usr/bin/python3
"""Render the SVG sources of setzarnel's pictures into the GIFs the program loads.

The GIFs are committed, so building and testing never need this script. Run it after
editing an SVG, from anywhere:

    widgets/pictures/render.py            # rewrite every GIF (and icon.png)
    widgets/pictures/render.py --preview /tmp/look   # also write 8x enlargements to look at

Needs Debian's librsvg2-bin (rsvg-convert) and python3-pil.

Each GIF is a GIF89a with one transparent colour. A picture sits on one known
background (the dialog, a button), so anti-aliased edges are blended with that colour
before the alpha is cut to on/off; the transparent palette entry carries the same colour
for viewers that ignore transparency.
"""

import argparse
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image, features

ROOT = Path(__file__).resolve().parents[2]

PALE_CYAN = (192, 255, 255)  # wiring dialogs
PALE_RED = (255, 192, 192)  # the Return button
LIGHT_BLUE = (192, 192, 255)  # the main window's buttons

# source, size, palette entries (the transparent one included), background or None
PICTURES = [
    ("widgets/pictures/wiring-transmit.svg", (305, 339), 256, PALE_CYAN),
    ("widgets/pictures/wiring-setting.svg", (300, 363), 256, PALE_CYAN),
    ("widgets/pictures/return.svg", (40, 40), 16, PALE_RED),
    ("widgets/pictures/open.svg", (32, 31), 256, LIGHT_BLUE),
    ("widgets/pictures/close.svg", (32, 32), 256, LIGHT_BLUE),
    ("widgets/pictures/exit.svg", (32, 32), 256, LIGHT_BLUE),
    ("widgets/pictures/setting.svg", (32, 32), 256, LIGHT_BLUE),
    ("widgets/pictures/transmit.svg", (32, 31), 256, LIGHT_BLUE),
    # The icon meets any title bar: keep its own edge colours.
    ("widgets/pictures/icon.svg", (32, 32), 16, None),
]

# Desktop installation wants the icon as a plain PNG as well.
PNG_COPIES = [("widgets/pictures/icon.svg", (32, 32), "widgets/pictures/icon.png")]


def rasterise(svg: Path, size) -> Image.Image:
    with tempfile.TemporaryDirectory() as tmp:
        png = Path(tmp) / "out.png"
        subprocess.run(
            ["rsvg-convert", "-w", str(size[0]), "-h", str(size[1]), "-o", str(png), str(svg)],
            check=True,
        )
        image = Image.open(png).convert("RGBA")
        image.load()
    if image.size != tuple(size):
        sys.exit(f"{svg}: rendered {image.size}, expected {size}")
    return image


def to_gif(image: Image.Image, entries: int, background) -> Image.Image:
    """Cut alpha to on/off and quantise the opaque part into entries - 1 colours."""
    width, height = image.size
    opaque = Image.new("RGB", image.size)
    mask = []
    pixels = image.load()
    out = opaque.load()
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixels[x, y]
            solid = a >= 128
            mask.append(solid)
            if background is not None and a < 255:
                r, g, b = (
                    (c * a + m * (255 - a) + 127) // 255 for c, m in zip((r, g, b), background)
                )
            out[x, y] = (r, g, b)
    if not any(mask):
        sys.exit("picture is fully transparent")

    # Quantise only what will be seen: fill the holes with an opaque colour first.
    filler = next(out[i % width, i // width] for i, m in enumerate(mask) if m)
    for i, m in enumerate(mask):
        if not m:
            out[i % width, i // width] = filler
    method = (
        Image.Quantize.LIBIMAGEQUANT
        if features.check("libimagequant")
        else Image.Quantize.MEDIANCUT
    )
    quantised = opaque.quantize(colors=entries - 1, method=method, dither=Image.Dither.NONE)
    used = quantised.getpalette()[: 3 * (entries - 1)]
    used += [0] * (3 * (entries - 1) - len(used))

    transparent = entries - 1
    gif = Image.new("P", image.size)
    key = background if background is not None else (255, 255, 255)
    gif.putpalette(used + list(key))
    indexes = quantised.load()
    target = gif.load()
    for i, m in enumerate(mask):
        x, y = i % width, i // width
        target[x, y] = indexes[x, y] if m else transparent
    gif.info["transparency"] = transparent
    return gif


def check_header(path: Path, size, entries: int):
    data = path.read_bytes()
    width = data[6] | data[7] << 8
    height = data[8] | data[9] << 8
    table = 2 ** ((data[10] & 0x07) + 1) if data[10] & 0x80 else 0
    if data[:6] != b"GIF89a" or (width, height) != tuple(size) or table != entries:
        sys.exit(f"{path}: {data[:6]!r} {width}x{height} {table} colours")


def preview(gif: Image.Image, background, target: Path, zoom=8):
    shown = gif.convert("RGBA")
    plate = Image.new("RGBA", shown.size, (*(background or (128, 128, 128)), 255))
    plate.alpha_composite(shown)
    plate.convert("RGB").resize(
        (shown.width * zoom, shown.height * zoom), Image.Resampling.NEAREST
    ).save(target)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", type=Path, help="write enlarged PNGs into this folder")
    parser.add_argument("only", nargs="*", help="render only sources whose path contains this")
    args = parser.parse_args()

    for source, size, entries, background in PICTURES:
        if args.only and not any(o in source for o in args.only):
            continue
        svg = ROOT / source
        gif_path = svg.with_suffix(".gif")
        gif = to_gif(rasterise(svg, size), entries, background)
        gif.save(gif_path, "GIF", transparency=entries - 1, optimize=False)
        check_header(gif_path, size, entries)
        print(f"{gif_path.relative_to(ROOT)}: {size[0]}x{size[1]}, {entries} colours")
        if args.preview:
            args.preview.mkdir(parents=True, exist_ok=True)
            name = source.replace("/", "_").replace(".svg", ".png")
            zoom = 8 if size[0] <= 64 else 3
            preview(Image.open(gif_path), background, args.preview / name, zoom)

    for source, size, target in PNG_COPIES:
        if args.only and not any(o in source for o in args.only):
            continue
        rasterise(ROOT / source, size).save(ROOT / target, optimize=True)
        print(f"{target}: {size[0]}x{size[1]} PNG")


if __name__ == "__main__":
    main()
