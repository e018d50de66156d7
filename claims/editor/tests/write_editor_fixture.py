#!/usr/bin/env python3
"""Writes the claim files of the editor's tests with the print-image writer
of testsupport/ub92:

    write_editor_fixture.py WRITER_DIR OUT

OUT gets ub92_db.dat (the writer's layout cut to the lines its fields use, so
that no line of a page is empty), CLM1.TXT (a claim of two pages and one of
one page) and CLM2.TXT (one page), with CR LF line ends. On every page the
first field of each line says which page and line it is ("AL3": page A,
line 3), and the last field of the first line whose last field is at least
14 characters long, behind another field, holds "AB".
"""

import json
import os
import sys


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    writer_dir, out = argv
    sys.path.insert(0, writer_dir)
    import print_image_writer as piw

    os.makedirs(out, exist_ok=True)
    db = os.path.join(out, "ub92_db.dat")
    piw.write_db(db, None, [], None, [])
    lines, positions = piw.read_db(db)
    piw.write_db(db, lines - 2, [], None, [])
    lines, positions = piw.read_db(db)

    first, last = {}, {}
    for name, (line, column, length) in positions.items():
        if line not in first or column < positions[first[line]][1]:
            first[line] = name
        if line not in last or column > positions[last[line]][1]:
            last[line] = name
    edit = None
    for line in sorted(last):
        name = last[line]
        if positions[name][2] >= 14 and positions[first[line]][1] < positions[name][1]:
            edit = name
            break
    assert edit is not None

    def page(tag):
        values = {first[line]: "%sL%d" % (tag, line) for line in sorted(first)}
        values[edit] = "AB"
        return values

    for name, claims in (("CLM1.TXT", [[page("A"), page("B")], [page("C")]]),
                         ("CLM2.TXT", [[page("D")]])):
        description = os.path.join(out, name + ".json")
        with open(description, "w") as f:
            json.dump({"claims": claims}, f)
        piw.write_claims(db, description, os.path.join(out, name), ["--crlf"])
        os.remove(description)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
