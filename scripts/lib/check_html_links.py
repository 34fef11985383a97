"""Checks the local links and images of a built HTML site: every target file exists, and every #fragment."""

import html.parser
import sys
import urllib.parse

import html_site_check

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
    for page_path in html_site_check.site_pages(site):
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


# The last line of a run: how many pages it read and how many problems it found.
SUMMARY = "checked the local links and images of {pages} pages: {problems} broken"

if __name__ == "__main__":
    sys.exit(html_site_check.main(sys.argv, broken_links, SUMMARY))
