"""The sub-iterations of two parallel thinning algorithms, as rules on a 3-by-3 neighbourhood.

Each rule gets a neighbourhood with the centre at ``[1, 1]`` (rows first) and
returns whether the centre is set after the sub-iteration: a clear pixel stays
clear, a set pixel is deleted when the algorithm's conditions hold.
"""


def ring(n):
    """The eight neighbours clockwise from the one above: N, NE, E, SE, S, SW, W, NW."""
    return [bool(n[0, 1]), bool(n[0, 2]), bool(n[1, 2]), bool(n[2, 2])] + [
        bool(n[2, 1]),
        bool(n[2, 0]),
        bool(n[1, 0]),
        bool(n[0, 0]),
    ]


def runs(n):
    """How many separate runs the set neighbours form, going once round the ring."""
    around = ring(n)
    return sum(1 for before, after in zip(around, around[1:] + around[:1]) if not before and after)


def _zhang_suen(n, first):
    # Zhang and Suen (1984) name the neighbours P2..P9 clockwise from the one above.
    p2, p3, p4, p5, p6, p7, p8, p9 = ring(n)
    set_neighbours = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9
    if first:
        side = not (p2 and p4 and p6) and not (p4 and p6 and p8)
    else:
        side = not (p2 and p4 and p8) and not (p2 and p6 and p8)
    delete = 2 <= set_neighbours <= 6 and runs(n) == 1 and side
    return bool(n[1, 1]) and not delete


def zhang_suen_first(n):
    """Zhang-Suen, first sub-iteration: delete a set pixel P1 when all of

    (a) 2 <= B(P1) <= 6, B being the number of set neighbours;
    (b) A(P1) = 1, A being the number of clear-to-set steps in P2, P3, ..., P9, P2;
    (c) P2 * P4 * P6 = 0; (d) P4 * P6 * P8 = 0,

    with P2..P9 the neighbours clockwise from the one above (N, NE, E, SE, S, SW, W, NW).
    """
    return _zhang_suen(n, first=True)


def zhang_suen_second(n):
    """Zhang-Suen, second sub-iteration: as the first, with (c) P2 * P4 * P8 = 0 and (d) P2 * P6 * P8 = 0."""
    return _zhang_suen(n, first=False)


def _guo_hall(n, first):
    # Guo and Hall (1989) name the neighbours x1..x8 anticlockwise from the one on the right.
    north, north_east, east, south_east, south, south_west, west, north_west = ring(n)
    x = [None, east, north_east, north, north_west, west, south_west, south, south_east, east]
    crossings = sum(1 for i in (1, 3, 5, 7) if not x[i] and (x[i + 1] or x[i + 2]))
    n1 = sum(x[k] or x[k + 1] for k in (1, 3, 5, 7))
    n2 = sum(x[k] or x[k + 1] for k in (2, 4, 6, 8))
    if first:
        side = (x[2] or x[3] or not x[8]) and x[1]
    else:
        side = (x[6] or x[7] or not x[4]) and x[5]
    delete = crossings == 1 and 2 <= min(n1, n2) <= 3 and not side
    return bool(n[1, 1]) and not delete


def guo_hall_first(n):
    """Guo-Hall (algorithm A1), first sub-iteration: delete a set pixel p when all of

    (a) C(p) = 1, with C(p) = sum over i = 1..4 of (not x[2i-1]) and (x[2i] or x[2i+1]);
    (b) 2 <= min(N1(p), N2(p)) <= 3, with N1(p) = sum over k = 1..4 of x[2k-1] or x[2k]
        and N2(p) = sum over k = 1..4 of x[2k] or x[2k+1];
    (c) (x2 or x3 or not x8) and x1 = 0,

    with x1..x8 the neighbours anticlockwise from the one on the right
    (E, NE, N, NW, W, SW, S, SE) and x9 = x1.
    """
    return _guo_hall(n, first=True)


def guo_hall_second(n):
    """Guo-Hall (algorithm A1), second sub-iteration: as the first, with (c) (x6 or x7 or not x4) and x5 = 0.
    """
    return _guo_hall(n, first=False)
