#!/usr/bin/python3
"""What `cmake --install` put into a staging folder, checked with the desktop's own validators and Pillow."""
import configparser
import math
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

from PIL import Image, ImageFilter

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# The rectangle the icon shows, P min, P max, Q min, Q max: the whole set with room around it.
ICON_VIEW = ("-2.1", "0.7", "-1.4", "1.4")
# The icon's fill: the drawing's colour for points that escape at step 56.
FILL = (244, 255, 10)
# Task bars and docks: dark, light and between.
PANELS = {"black": (0, 0, 0), "white": (255, 255, 255), "grey": (128, 128, 128)}
TITLE = "Зельдавин"

STAGING = ""
APP_ID = ""
RENDERER = ""


def prefix(*parts):
    return os.path.join(STAGING, "usr", *parts)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=60, **kwargs)


def desktop_entry():
    entry = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    entry.optionxform = str
    entry.read(prefix("share", "applications", APP_ID + ".desktop"), encoding="utf-8")
    return entry["Desktop Entry"]


class InstalledTree(unittest.TestCase):
    def test_holds_exactly_the_programs_and_their_desktop_files(self):
        expected = {
            "usr/bin/mandelbrot": 0o755,
            "usr/bin/mandelbrot-render": 0o755,
            f"usr/share/applications/{APP_ID}.desktop": 0o644,
            f"usr/share/metainfo/{APP_ID}.metainfo.xml": 0o644,
            "usr/share/man/man1/mandelbrot.1.gz": 0o644,
            "usr/share/man/man1/mandelbrot-render.1.gz": 0o644,
            "usr/share/doc/mandelbrot/copyright": 0o644,
            "usr/share/doc/mandelbrot/changelog.gz": 0o644,
        }
        expected.update({f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png": 0o644 for n in ICON_SIZES})
        found = {}
        for folder, _, names in os.walk(STAGING):
            for name in names:
                path = os.path.join(folder, name)
                mode = os.lstat(path).st_mode
                self.assertTrue(stat.S_ISREG(mode), f"{path} is not a plain file")
                found[os.path.relpath(path, STAGING)] = stat.S_IMODE(mode)
        self.assertEqual(found, expected)


class DesktopEntry(unittest.TestCase):
    def test_validates(self):
        result = run(["desktop-file-validate", prefix("share", "applications", APP_ID + ".desktop")])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # Hints pass; "Graphics" and "Science" are both main categories, which earns one.
        complaints = [line for line in result.stdout.splitlines() if re.search(r": (error|warning): ", line)]
        self.assertEqual(complaints, [])

    def test_names_the_title_the_program_and_the_icon(self):
        entry = desktop_entry()
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], TITLE)
        self.assertEqual(entry["Exec"], "mandelbrot")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["StartupWMClass"], TITLE)
        self.assertEqual(entry["Terminal"], "false")
        self.assertTrue({"Graphics", "Science"} <= set(entry["Categories"].split(";")))

    def test_describes_the_program_in_russian_and_english(self):
        entry = desktop_entry()
        for key in ("GenericName", "Comment"):
            with self.subTest(key=key):
                self.assertIn("Mandelbrot", entry[key])
                self.assertIn("Мандельброта", entry[key + "[ru]"])


def appstream_version():
    found = re.search(r"(\d+)\.(\d+)", run(["appstreamcli", "--version"]).stdout)
    return int(found[1]), int(found[2])


def expected_findings():
    """What a strict validation may say of the metadata, and must: AppStream 1.0 warns that it names no homepage,
    which the program does not have; AppStream 0.16, older than the developer tag, notes that it does not know it."""
    if appstream_version() >= (1, 0):
        return [("W", "url-homepage-missing")]
    return [("I", "unknown-tag developer")]


class Metainfo(unittest.TestCase):
    def check_findings(self, result):
        output = result.stdout + result.stderr
        findings = re.findall(r"^\s*([EWIP]): [^:\s]+:[^:\s]*: (.+?)\s*$", result.stdout, re.MULTILINE)
        expected = expected_findings()
        self.assertEqual(findings, expected, output)
        self.assertEqual(result.returncode != 0, bool(expected), output)

    def test_validates_strictly(self):
        self.check_findings(run(["appstreamcli", "validate", "--no-net", "--strict",
                                 prefix("share", "metainfo", APP_ID + ".metainfo.xml")]))

    def test_validates_with_its_desktop_entry_and_icon(self):
        self.check_findings(run(["appstreamcli", "validate-tree", "--no-net", "--strict", STAGING]))

    def test_names_its_developers(self):
        component = ElementTree.parse(prefix("share", "metainfo", APP_ID + ".metainfo.xml")).getroot()
        developer = component.find("developer")
        self.assertIsNotNone(developer)
        self.assertEqual(developer.get("id"), APP_ID.rsplit(".", 1)[0])
        # As LICENSE names the holders of its copyright.
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "LICENSE"), encoding="utf-8") as licence:
            holders = re.search(r"^Copyright \(c\) \d+ (.+)$", licence.read(), re.MULTILINE)[1]
        self.assertEqual(developer.findtext("name"), holders)

    def test_release_is_the_programs_version(self):
        version = run([prefix("bin", "mandelbrot-render"), "--version"]).stdout.split()[-1]
        with open(prefix("share", "metainfo", APP_ID + ".metainfo.xml"), encoding="utf-8") as metainfo:
            text = metainfo.read()
        self.assertRegex(text, rf'<release version="{re.escape(version)}" date="\d{{4}}-\d\d-\d\d"/>')
        self.assertIn(f"<id>{APP_ID}</id>", text)
        self.assertIn(f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>', text)


class Licence(unittest.TestCase):
    """The MIT licence of LICENSE, as the metadata names it and as the package's machine-readable copyright file
    grants it (Debian calls it Expat)."""

    @classmethod
    def setUpClass(cls):
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "LICENSE"), encoding="utf-8") as licence:
            text = licence.read()
        cls.holder = re.search(r"^Copyright \(c\) (.+)$", text, re.MULTILINE).group(1)
        cls.terms = text[text.index("Permission is hereby granted"):].strip()

    def test_metadata_names_the_licence(self):
        metainfo = ElementTree.parse(prefix("share", "metainfo", APP_ID + ".metainfo.xml"))
        self.assertEqual(metainfo.findtext("project_license"), "MIT")

    def test_copyright_file_grants_the_licence_to_every_file(self):
        with open(prefix("share", "doc", "mandelbrot", "copyright"), encoding="utf-8") as copyright_file:
            paragraphs = [paragraph for paragraph in copyright_file.read().split("\n\n") if paragraph.strip()]
        fields = []
        for paragraph in paragraphs:
            found = {}
            for line in paragraph.splitlines():
                if line.startswith(" "):
                    found[name] += "\n" + ("" if line == " ." else line[1:])
                else:
                    name, _, value = line.partition(":")
                    found[name] = value.strip()
            fields.append(found)
        self.assertEqual(fields[0].get("Format"), "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(fields[0].get("Upstream-Name"), "mandelbrot")
        every_file = [found for found in fields if found.get("Files") == "*"]
        self.assertEqual(len(every_file), 1)
        self.assertEqual(every_file[0].get("Copyright"), self.holder)
        self.assertEqual(every_file[0].get("License"), "Expat")
        texts = [found["License"] for found in fields if "Files" not in found and "License" in found]
        self.assertEqual(texts, ["Expat\n" + self.terms])


class Icons(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The same view drawn by the headless renderer and scaled down by Pillow, independently of the icon painter.
        with tempfile.TemporaryDirectory() as work:
            picture = os.path.join(work, "view.bmp")
            result = run([RENDERER, "--decimal-separator=.", *ICON_VIEW, picture])
            assert result.returncode == 0, result.stderr
            with Image.open(picture) as image:
                cls.view = image.convert("RGB")

    def icon(self, size):
        return prefix("share", "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")

    def test_each_decodes_at_the_size_of_its_folder(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                with Image.open(self.icon(size)) as image:
                    image.verify()
                with Image.open(self.icon(size)) as image:
                    image.load()
                    self.assertEqual((image.format, image.size), ("PNG", (size, size)))

    def test_each_is_the_set_filled_and_transparent_around_it(self):
        # The set's points are black; no other band colour is (their blue is 10).
        inside = Image.eval(self.view.convert("L"), lambda value: 255 if value == 0 else 0)
        width = inside.size[0]
        for size in ICON_SIZES:
            with self.subTest(size=size), Image.open(self.icon(size)) as image:
                icon = image.convert("RGBA")
                # The picture pixels that meet each icon pixel's square, and whether the set takes all, some or none.
                touched = Image.new("L", (size, size))
                filled = set()
                for y in range(size):
                    for x in range(size):
                        box = (x * width // size, y * width // size, -(-(x + 1) * width // size),
                               -(-(y + 1) * width // size))
                        low, high = inside.crop(box).getextrema()
                        touched.putpixel((x, y), high)
                        if low == 255:
                            filled.add((x, y))
                # The outline reaches a pixel beyond the set at the small sizes, a 32nd of the size at the large ones.
                reach = math.ceil(max(1, size / 32)) + 1
                near = touched.filter(ImageFilter.MaxFilter(2 * reach + 1))
                for y in range(size):
                    for x in range(size):
                        if (x, y) in filled:
                            self.assertEqual(icon.getpixel((x, y)), FILL + (255,), (x, y))
                        elif near.getpixel((x, y)) == 0:
                            self.assertEqual(icon.getpixel((x, y))[3], 0, (x, y))
                # The middle of the main cardioid, P = -0.2, Q = 0, is in the set; the corners are far from it.
                self.assertIn((int((-0.2 + 2.1) / 2.8 * size), size // 2), filled)
                self.assertEqual(icon.getpixel((0, 0))[3], 0)

    def test_each_reads_on_dark_and_light_panels(self):
        def luminance(rgb):
            return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]

        for size in ICON_SIZES:
            with Image.open(self.icon(size)) as image:
                icon = image.convert("RGBA")
            for name, panel in PANELS.items():
                with self.subTest(size=size, panel=name):
                    # The mean difference in luminance between the shape and the panel, over its opaque pixels.
                    shown = Image.alpha_composite(Image.new("RGBA", icon.size, panel + (255,)), icon)
                    differences = [abs(luminance(pixel) - luminance(panel))
                                   for pixel, own in zip(shown.getdata(), icon.getdata()) if own[3] >= 128]
                    self.assertGreater(len(differences), size * size // 8)
                    self.assertGreater(sum(differences) / len(differences), 80)


class ManualPages(unittest.TestCase):
    PAGES = ("mandelbrot", "mandelbrot-render")

    def page(self, name):
        return prefix("share", "man", "man1", name + ".1.gz")

    def test_each_renders_without_warnings(self):
        for name in self.PAGES:
            with self.subTest(page=name):
                result = run(["man", "--warnings", "-E", "UTF-8", "-l", self.page(name)],
                             env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertIn("SEE ALSO", result.stdout)
                whatis = run(["lexgrog", self.page(name)])
                self.assertEqual(whatis.returncode, 0, whatis.stdout)
                self.assertRegex(whatis.stdout, rf'"{re.escape(name)} - \w')

    def test_render_page_says_all_that_its_help_says_in_order(self):
        help_text = run([prefix("bin", "mandelbrot-render"), "--help"]).stdout
        page = run(["man", "-E", "ascii", "-l", self.page("mandelbrot-render")],
                   env=dict(os.environ, MANPAGER="cat", MANWIDTH="1000")).stdout

        def words(text):
            return [word.rstrip(":").lower() for word in text.split()]

        # The usage lines become the synopsis; every other word must follow in the page in the same order.
        help_words = [word for word in words(help_text.replace("\n  or:  ", "\n")) if word != "usage"]
        page_words = words(page)
        at = 0
        for index, word in enumerate(help_words):
            if word not in page_words[at:]:
                self.fail(f"the page lacks, from here on: {' '.join(help_words[index:index + 8])} ...")
            at = page_words.index(word, at) + 1

    def test_window_page_names_the_render_paths_of_the_help(self):
        def joined(text):
            return " ".join(text.split())

        help_text = joined(run([prefix("bin", "mandelbrot-render"), "--help"]).stdout)
        paths = re.search(r"where the processor has it: (.+?) \(default:", help_text)
        self.assertIsNotNone(paths, help_text)
        page = joined(run(["man", "-E", "ascii", "-l", self.page("mandelbrot")],
                          env=dict(os.environ, MANPAGER="cat", MANWIDTH="1000")).stdout)
        self.assertIn(f"where the processor has it: {paths.group(1)} (the fastest it has when unset)", page)

if __name__ == "__main__":
    if len(sys.argv) < 4:
        print("usage: install_test.py STAGING APP_ID RENDERER [unittest options]", file=sys.stderr)
        sys.exit(2)
    STAGING, APP_ID, RENDERER = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
