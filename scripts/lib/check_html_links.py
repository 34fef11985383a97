"""Checks the local links and images of a built HTML site: every target file exists, and every #fragment."""

import html.parser
import pathlib
import sys
import urllib.parse

# Attributes that name another file the page needs or points to.
LINKING = {
    ("a", "href"), ("img", "src"), ("link", "href"), ("script", "src"), ("source", "src"), ("iframe", "src")
}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []
        self.anchors = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("id", "name") and value:
                self.anchors.add(value)
            if (tag, name) in LINKING and value:
                self.links.append(value)
            if tag == "img" and name == "srcset" and value:
                self.links += [candidate.split()[0] for candidate in value.split(",") if candidate.strip()]


def parsed(path, cache):
    if path not in cache:
        page = Page()
        page.feed(path.read_text(encoding="utf-8", errors="replace"))
        cache[path] = page
    return cache[path]


def broken_links(site):
    site = site.resolve()
    cache = {}
    for page_path in sorted(site.rglob("*.html")):
        for link in parsed(page_path, cache).links:
            parts = urllib.parse.urlsplit(link)
            if parts.scheme or parts.netloc or link.startswith(("mailto:", "javascript:", "data:")):
                continue  # not a file of this site
            target = page_path if not parts.path else (page_path.parent / urllib.parse.unquote(parts.path))
            target = target.resolve()
            where = page_path.relative_to(site)
            if not target.is_relative_to(site):
                yield f"{where}: {link} points outside the site"
            elif target.is_dir():
                if not (target / "index.html").is_file():
                    yield f"{where}: {link} is a folder without index.html"
            elif not target.is_file():
                yield f"{where}: {link} does not exist"
            elif parts.fragment and target.suffix == ".html":
                if urllib.parse.unquote(parts.fragment) not in parsed(target, cache).anchors:
                    yield f"{where}: {link} names no anchor of its page"


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} SITE_DIR", file=sys.stderr)
        return 2
    site = pathlib.Path(argv[1])
    if not (site / "index.html").is_file():
        print(f"{site} holds no index.html", file=sys.stderr)
        return 1
    problems = list(broken_links(site))
    for problem in problems:
        print(problem, file=sys.stderr)
    pages = sum(1 for _ in site.rglob("*.html"))
    print(f"checked the local links and images of {pages} pages: {len(problems)} broken", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
