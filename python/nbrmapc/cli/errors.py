"""The command line's errors: a failure the user can act on, and what it says of a run that never settles."""


class CommandError(Exception):
    """A failure the user can act on; its text is the whole error line."""


def cycle_message(cycle):
    """The error line of a run until stable whose image cycles (`cycle`, a `CycleError`)."""
    return (
        f"{cycle} (a cycle of period {cycle.period}), so --until-stable would never end; "
        "use --iterations N to stop after N passes"
    )
