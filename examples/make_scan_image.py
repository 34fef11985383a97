"""Makes images/scan.png, the example input: dark text on light paper with specks and holes."""

import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

LINES = ["Neighbourhood lookup tables", "on binary images: one pass", "or until nothing changes."]
SCALE = 3  # Pillow's built-in bitmap font is small; scaled up it reads like a coarse scan
SPECKS = 0.03  # the share of pixels flipped to the other colour


def main():
    font = ImageFont.load_default()
    text = Image.new("L", (170, 12 * len(LINES) + 6), 255)
    draw = ImageDraw.Draw(text)
    for row, line in enumerate(LINES):
        draw.text((4, 3 + 12 * row), line, fill=0, font=font)
    page = text.resize((text.width * SCALE, text.height * SCALE), Image.NEAREST)
    page = page.filter(ImageFilter.GaussianBlur(0.8))

    # Seeded, so the committed picture is what this script makes.
    rng = np.random.default_rng(4)
    grey = np.asarray(page, dtype=np.float64) * 0.8 + 30 + rng.normal(0, 8, (page.height, page.width))
    flipped = rng.random(grey.shape) < SPECKS
    grey[flipped] = 255 - grey[flipped]
    # Sixteen grey levels, as a cheap scanner gives, keep the file small.
    scan = Image.fromarray((np.clip(grey, 0, 255) // 16 * 17).astype(np.uint8))
    scan.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "images", "scan.png"), optimize=True)


if __name__ == "__main__":
    main()
