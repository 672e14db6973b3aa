#!/usr/bin/env python3
"""Pages of known words for the text layer's tests, written as command
record streams.

  text_pages.py bitmap SOURCE_DIR OUT.rec TRUTH.txt
      a page in the sample's printer font (read from the sample's generator,
      examples/make_sample.cpp): running text with many zeros, drawn solid
      at 3 dots a font dot, a ruled table of figures, and the same words as
      a dot-matrix printer draws them (2 by 2 dots on a pitch of 3, blank
      dots between); TRUTH.txt gets the words in reading order
  text_pages.py pbm IN.pbm OUT.rec
      the page of a PBM file (P4, 1984 dots wide, at 240 dpi) as bands
  text_pages.py box BOXES.html WORD X0 Y0 X1 Y1
      WORD's box in pdftotext -bbox's BOXES.html is (X0, Y0) to (X1, Y1) in
      points from the top left: within 2 points across, 2 above, and 4
      below (poppler adds a descent under the line)
  text_pages.py ink BOXES.html IN.pbm
      every word's box holds the ink of IN.pbm's page across, within 4 dots
      at each end, and the page has words
  text_pages.py words TRUTH.txt GOT.txt
      how much of TRUTH's words GOT holds: "WORDS DIGITS ORDER", each in
      per cent: the words found, ignoring case and punctuation (each word
      as often as TRUTH holds it), the digits of the numbers found whole,
      and the words of TRUTH's longest common run with GOT, in order

A stream is sent as a driver sends a page: 8 dot rows a pass from the top;
each run of marked columns one band ('IS', its length, a byte a column with
the top dot in the most significant bit, 'IE'), the blank columns before it
a skip ('SS'), a line feed ('LF') after each pass.
"""
import collections
import difflib
import re
import sys

WIDE = 1984  # the sheet's dots across
DOWN = 2728  # rows from the page origin to the bottom edge
MIN_SKIP = 19


def font(source_dir):
    """The sample's font: {character: [column bytes]}."""
    text = open(f"{source_dir}/examples/make_sample.cpp").read()
    glyphs = {}
    for ch, cols in re.findall(r"\{'(\\?.)', \d+, \{([^}]*)\}\}", text):
        glyphs[ch.replace("\\", "")] = [int(c, 16) for c in cols.split(",")]
    return glyphs


class Page:
    def __init__(self):
        self.rows = [bytearray(WIDE) for _ in range(DOWN)]

    def fill(self, x, y, w, h):
        for row in range(y, y + h):
            self.rows[row][x:x + w] = b"\1" * w

    def text(self, glyphs, x, y, s, pitch, dot):
        """Sets s with its top-left corner at (x, y): a font dot every
        `pitch` dots, `dot` by `dot` dots of ink."""
        for ch in s:
            cols = glyphs[ch]
            for c, bits in enumerate(cols):
                for r in range(8):
                    if bits >> (7 - r) & 1:
                        self.fill(x + c * pitch, y + r * pitch, dot, dot)
            x += (len(cols) + 1) * pitch
        return x

    def width(self, glyphs, s, pitch):
        return (sum(len(glyphs[ch]) + 1 for ch in s) - 1) * pitch


def stream(pages):
    out = bytearray()
    record = lambda code, n=None: out.extend(
        (code + " " + ("" if n is None else "%05d" % n)).encode())
    for number, page in enumerate(pages):
        if number:
            record("FF")
        passes = []
        for p in range(DOWN // 8):
            band = bytearray(WIDE)
            for r in range(8):
                row = page.rows[p * 8 + r]
                bit = 0x80 >> r
                for col in (i for i, v in enumerate(row) if v):
                    band[col] |= bit
            passes.append(band)
        last = max((i for i, b in enumerate(passes) if any(b)), default=-1)
        for band in passes[:last + 1]:
            pen = col = 0
            while col < WIDE:
                if not band[col]:
                    col += 1
                    continue
                start = end = col
                blank = 0
                while col < WIDE and blank < MIN_SKIP:
                    if band[col]:
                        blank, end = 0, col + 1
                    else:
                        blank += 1
                    col += 1
                if start != pen:
                    record("SS", start - pen)
                record("IS", end - start)
                out.extend(band[start:end])
                record("IE")
                pen = start
            record("LF")
    return bytes(out)


RUNNING = [
    "Invoice 20407 of 10 March 2026 for account 300815.",
    "Order 7009 left the north store on 30 June at 08:40.",
    "Boxes 1024 and 2048 were counted by the night staff.",
    "Pack my box with five dozen liquor jugs, then weigh it.",
    "The sum of 100 and 900 is 1000; half of 600 is 300.",
]
TABLE = [
    ["Item", "Count", "Price"],
    ["Paper", "400", "10.50"],
    ["Toner", "20", "90.00"],
    ["Labels", "1080", "6.05"],
]
DOTTED = [
    "Dot matrix line 4015 of 60 pages printed at 09:05.",
    "Zero 0 and ten 10 and two hundred 200 and 7000.",
]


def bitmap_page(source_dir):
    glyphs = font(source_dir)
    page = Page()
    lines = []
    y = 120
    for line in RUNNING:
        page.text(glyphs, 200, y, line, 3, 3)
        lines.append(line)
        y += 44
    # The table: a frame, rules under the heading and between columns.
    top, row_h, cols = y + 40, 48, [200, 640, 900, 1200]
    page.fill(cols[0], top, cols[-1] - cols[0], 3)
    for r in range(1, len(TABLE) + 1):
        page.fill(cols[0], top + r * row_h, cols[-1] - cols[0], 2 if r > 1 else 3)
    for c in cols:
        page.fill(c, top, 3, row_h * len(TABLE) + 3)
    for r, row in enumerate(TABLE):
        ty = top + r * row_h + 15
        page.text(glyphs, cols[0] + 24, ty, row[0], 3, 3)
        for c in (1, 2):
            page.text(glyphs, cols[c + 1] - 24 - page.width(glyphs, row[c], 3), ty, row[c], 3, 3)
        lines.append(" ".join(row))
    y = top + row_h * len(TABLE) + 80
    for line in DOTTED:
        page.text(glyphs, 200, y, line, 3, 2)
        lines.append(line)
        y += 44
    return page, lines


def pbm_page(path):
    data = open(path, "rb").read()
    fields = re.match(rb"P4\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s", data)
    wide, high = int(fields[1]), int(fields[2])
    assert wide == WIDE, "the PBM is not a sheet wide"
    bits = data[fields.end():]
    stride = wide // 8
    page = Page()
    # The sheet's top 78 rows lie above the page origin.
    for row in range(78, min(high, 78 + DOWN)):
        line = bits[row * stride:(row + 1) * stride]
        out = page.rows[row - 78]
        for i, b in enumerate(line):
            if b:
                for k in range(8):
                    if b >> (7 - k) & 1:
                        out[i * 8 + k] = 1
    return page


def words(text):
    return [w for w in (re.sub(r"[^0-9a-z]", "", w.lower()) for w in text.split()) if w]


def score(truth_path, got_path):
    truth, got = words(open(truth_path).read()), words(open(got_path).read())
    t, g = collections.Counter(truth), collections.Counter(got)
    found = sum((t & g).values())
    digits = lambda counter: sum(sum(c.isdigit() for c in w) * n for w, n in counter.items())
    run = difflib.SequenceMatcher(None, truth, got, autojunk=False).find_longest_match(
        0, len(truth), 0, len(got)).size
    return (100 * found // max(len(truth), 1), 100 * digits(t & g) // max(digits(t), 1),
            100 * run // max(len(truth), 1))


def boxes(path):
    found = re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                       r'yMax="([\d.]+)">([^<]*)</word>', open(path).read())
    return [(w[4], *map(float, w[:4])) for w in found]


def box_right(path, word, x0, y0, x1, y1):
    got = next(b[1:] for b in boxes(path) if b[0] == word)
    return (abs(got[0] - x0) < 2 and abs(got[2] - x1) < 2 and abs(got[1] - y0) < 2 and
            y1 - 0.5 < got[3] < y1 + 4)


def ink_under(path, pbm):
    data = open(pbm, "rb").read()
    bits = data[re.match(rb"P4\s+(?:#[^\n]*\n\s*)*\d+\s+\d+\s", data).end():]
    ink = lambda x, y: bits[y * (WIDE // 8) + x // 8] >> (7 - x % 8) & 1
    words = boxes(path)
    for word in words:
        x0, y0, x1, y1 = (round(v / 0.3) for v in word[1:])
        cols = [x for x in range(x0, x1) if any(ink(x, y) for y in range(y0, y1))]
        if not cols or cols[0] - x0 > 4 or x1 - 1 - cols[-1] > 4:
            print("no ink across the box of", word)
            return False
    return bool(words)


def main(argv):
    if argv[1] == "bitmap":
        page, lines = bitmap_page(argv[2])
        open(argv[3], "wb").write(stream([page]))
        open(argv[4], "w").write("\n".join(lines) + "\n")
    elif argv[1] == "pbm":
        open(argv[3], "wb").write(stream([pbm_page(argv[2])]))
    elif argv[1] == "box":
        sys.exit(0 if box_right(argv[2], argv[3], *map(float, argv[4:8])) else 1)
    elif argv[1] == "ink":
        sys.exit(0 if ink_under(argv[2], argv[3]) else 1)
    elif argv[1] == "words":
        print(*score(argv[2], argv[3]))
    else:
        sys.exit("text_pages.py: unknown command " + argv[1])


if __name__ == "__main__":
    main(sys.argv)
