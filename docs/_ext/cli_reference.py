"""The ``cli-reference`` directive: the command line's help, generated from its own argparse parser."""

import argparse

from docutils import nodes
from docutils.parsers.rst import Directive

from nbrmapc.cli.options import argument_parser


def _subcommands(parser):
    for action in parser._actions:  # argparse keeps its subparsers only here
        if isinstance(action, argparse._SubParsersAction):
            return action.choices
    return {}


class CliReference(Directive):
    """One section per command: usage, description and options, as ``nbrmapc COMMAND --help`` prints them."""

    has_content = False

    def run(self):
        parser = argument_parser()
        formatted = [("nbrmapc", parser)] + [
            (f"nbrmapc {name}", sub) for name, sub in _subcommands(parser).items()
        ]
        sections = []
        for title, sub in formatted:
            section = nodes.section(ids=[nodes.make_id(title)], names=[nodes.fully_normalize_name(title)])
            section += nodes.title(text=title)
            text = sub.format_help()
            block = nodes.literal_block(text, text, language="text")
            section += block
            sections.append(section)
        return sections


def setup(app):
    app.add_directive("cli-reference", CliReference)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
