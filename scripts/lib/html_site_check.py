"""The command line shared by the checkers of a built HTML site: one site folder in, its problems out."""

import pathlib
import sys


def site_pages(site):
    """The site's HTML pages in a steady order, so each run reports its problems alike."""
    return sorted(site.rglob("*.html"))


def main(argv, find_problems, summary):
    """Prints each problem find_problems yields for the site argv names, then summary's line of counts.

    summary is a format with fields {pages} and {problems}; the exit status is 0 for a sound site,
    1 for problems or a folder that is not a built site, and 2 for a wrong command line.
    """
    if len(argv) != 2:
        print(f"usage: {argv[0]} SITE_DIR", file=sys.stderr)
        return 2
    site = pathlib.Path(argv[1])
    if not (site / "index.html").is_file():
        print(f"{site} holds no index.html", file=sys.stderr)
        return 1
    problems = list(find_problems(site))
    for problem in problems:
        print(problem, file=sys.stderr)
    pages = len(site_pages(site))
    print(summary.format(pages=pages, problems=len(problems)), file=sys.stderr)
    return 1 if problems else 0
