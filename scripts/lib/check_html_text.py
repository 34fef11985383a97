"""Checks the words a built HTML site shows its readers for reST or Markdown markup left raw."""

import html.parser
import re
import sys

import html_site_check

# Markup a reader should never see: double backticks, a `role` or a backticked word, bold stars,
# a reST citation or link reference, a Markdown image or link. Operators such as ``2 ** n`` have
# spaces round their stars and are left alone.
RAW_MARKUP = re.compile(
    r"``|:[\w-]+:`|`[^`\s][^`]*`|\*\*[^*\s][^*]*\*\*|\[[\w#*-]+\]_|\b\w+`_|!\[[^\]]*\]\(|\]\([^)\s]+\)"
)
# Elements whose text is code, shown as written, and elements whose text nobody reads.
VERBATIM = {"pre", "code", "kbd", "samp", "tt", "script", "style", "textarea", "svg"}
# Attributes whose text a reader sees (a picture's words, a tooltip) or a screen reader reads.
SHOWN_ATTRIBUTES = {"alt", "title", "tooltip", "aria-label", "placeholder"}
# Elements with no end tag, which must not stay open on the stack of verbatim elements.
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.verbatim_depth = 0
        self.open_verbatim = []
        self.shown = []  # (where, text): where is an element's tag or TAG[ATTRIBUTE]

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in SHOWN_ATTRIBUTES and value:
                self.shown.append((f"{tag}[{name}]", value))
        if tag in VERBATIM and tag not in VOID:
            self.open_verbatim.append(tag)

    def handle_endtag(self, tag):
        if tag in self.open_verbatim:
            while self.open_verbatim.pop() != tag:
                pass

    def handle_data(self, data):
        if not self.open_verbatim and data.strip():
            self.shown.append((self.lasttag, data))


def raw_markup(site):
    """Yields one line for each piece of shown text of the site's pages that holds raw markup."""
    site = site.resolve()
    for page_path in html_site_check.site_pages(site):
        page = Page()
        page.feed(page_path.read_text(encoding="utf-8", errors="replace"))
        for where, text in page.shown:
            found = RAW_MARKUP.search(text)
            if found:
                shown = " ".join(text.split())
                yield f"{page_path.relative_to(site)}: {where} shows {found.group(0)!r} in {shown[:100]!r}"


# The last line of a run: how many pages it read and how many problems it found.
SUMMARY = "checked the shown text of {pages} pages for raw markup: {problems} found"

if __name__ == "__main__":
    sys.exit(html_site_check.main(sys.argv, raw_markup, SUMMARY))
