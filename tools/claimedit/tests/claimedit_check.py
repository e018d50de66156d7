#!/usr/bin/env python3
"""Checks the claimedit tool over a processed practice.

    claimedit_check.py CLAIMEDIT UB92RUN SCRAMBLE PRACTICE_WRITER PRACTICE

The practice (a description for the practice writer) is written to a
temporary directory and processed by ub92run in TEST mode. The expected
state lines are worked out here from the day's brief error file, the claim
files and ub92_db.dat, read on their own:
  - Next Error visits every error line of the brief file in order, on the
    file and page the line names, then "not found" (display -1);
  - the claims step through every page of both files, crossing to the next
    file after the question;
  - a field typed and saved lands in the claim file at its place;
  - closing with an edit asks, No keeps the editor open, Yes closes it.
"""

import os
import subprocess
import sys
import tempfile


def run(args, cwd):
    result = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1").replace("\r\n", "\n").split("\n")


def read_brief(path):
    """[(claim file, [offsets], [error lines])] in file order."""
    blocks = []
    lines = read_lines(path)
    i = 0
    while i < len(lines):
        if lines[i] == "[file]":
            blocks.append([lines[i + 1], [], []])
            i += 2
            continue
        if lines[i] == "[claimlist]":
            i += 1
            while lines[i] != "[endclaimlist]":
                blocks[-1][1].append(int(lines[i]))
                i += 1
        elif lines[i] == "[errorlist]":
            i += 1
            while i < len(lines) and lines[i] and not lines[i].startswith("["):
                blocks[-1][2].append(lines[i])
                i += 1
            continue
        i += 1
    return blocks


def column(line, start, count):
    return line[start:start + count]


def atoi(text):
    text = text.strip()
    digits = ""
    for i, ch in enumerate(text):
        if ch.isdigit() or (i == 0 and ch in "+-"):
            digits += ch
        else:
            break
    try:
        return int(digits)
    except ValueError:
        return 0


def page_index(line):
    position = atoi(column(line, 89, 11)[:9])
    page = column(line, 14, 2).strip() or "1"
    page = atoi(page)
    return position + page - 1 if page >= 1 else position


def page_lines(path, offset, lines_per_page):
    with open(path, "rb") as f:
        data = f.read()[offset:].decode("latin-1").replace("\r\n", "\n")
    rows = data.split("\n")
    out = []
    for n in range(lines_per_page):
        text = rows[n] if n < len(rows) else ""
        text = "".join(" " if ord(c) < 32 or ord(c) >= 127 else c for c in text).rstrip(" ")
        out.append("| " + (text or " "))
    return out


def blocks_of(output):
    """The printed states: [(title, [lines])]."""
    blocks = []
    for line in output.split("\n"):
        if line.startswith("== "):
            blocks.append((line[3:], []))
        elif blocks and line.startswith(("file ", "flags ", "| ", "closed")):
            # Boxes (and their further lines) stand between the states.
            blocks[-1][1].append(line)
    return blocks


def state_line(f, page, error, display, box, line, errpage):
    return "file %d page %d error %d display %d box %s line %d errpage %d" % (
        f, page, error, display, box, line, errpage)


def flags_line(next_claim, prev_claim, next_error, prev_error):
    return "flags next-claim %d previous-claim %d next-error %d previous-error %d" % (
        next_claim, prev_claim, next_error, prev_error)


failures = []


def expect(what, actual, expected):
    if actual != expected:
        failures.append("%s:\n  expected %r\n  actual   %r" % (what, expected, actual))


def main(argv):
    claimedit, ub92run, scramble, writer, practice = argv
    with tempfile.TemporaryDirectory(prefix="claimedit-") as work:
        subprocess.run([sys.executable, writer, scramble, practice, work], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([ub92run, "TEST", work], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        cvx = os.path.join(work, "claims", "cvx")
        summary = [n for n in os.listdir(cvx) if n.lower().endswith(".sum")
                   and n.lower().startswith("ub")][0]
        summary = os.path.join(cvx, summary)
        brief = [n for n in os.listdir(cvx) if n.startswith("eu") and n.endswith(".brf")][0]
        files = read_brief(os.path.join(cvx, brief))
        db = read_lines(os.path.join(work, "ub92_db.dat"))
        lines_per_page = int(db[0].split()[0])
        fields = {}
        for row in db[1:]:
            parts = row.split()
            if len(parts) >= 4:
                fields[parts[0]] = (int(parts[1]), int(parts[2]) - 1, int(parts[3]))

        def claim_flags(f, page):
            last = len(files[f][1]) - 1
            next_claim = 0 if (last >= page + 1 or f < len(files) - 1) else 1
            prev_claim = 1 if (page == 0 and f == 0) else 0
            return next_claim, prev_claim

        # Every error, then not found.
        errors = [(f, line) for f, block in enumerate(files) for line in block[2]]
        status, out, err = run([claimedit, summary] + ["next-error"] * (len(errors) + 1), work)
        expect("next-error status", (status, err), (0, ""))
        states = blocks_of(out)
        expect("next-error blocks", len(states), len(errors) + 2)
        expect("open state", states[0][1][:2],
               [state_line(0, 0, 0, 0, "", 0, 0), flags_line(0, 1, 0, 1)])
        expect("open page", states[0][1][2:],
               page_lines(files[0][0], files[0][1][0], lines_per_page))
        for n, (f, line) in enumerate(errors):
            title, body = states[n + 1]
            page = page_index(line)
            box = column(line, 6, 4).strip()
            state = state_line(f, page, n + 1, atoi(column(line, 1, 4)), box,
                               max(atoi(column(line, 11, 2)) - 1, 0),
                               max(atoi(column(line, 14, 2).strip() or "1") - 1, 0))
            next_claim, prev_claim = claim_flags(f, page)
            expect("error %d" % (n + 1), [title] + body[:2],
                   ["next-error", state, flags_line(next_claim, prev_claim, 0, 0)])
            expect("error %d page" % (n + 1), body[2:],
                   page_lines(files[f][0], files[f][1][page], lines_per_page))
        last_f, last_line = errors[-1]
        last_page = page_index(last_line)
        next_claim, prev_claim = claim_flags(last_f, last_page)
        expect("not found", states[-1][1][:2],
               [state_line(last_f, last_page, len(errors) + 1, -1, column(last_line, 6, 4).strip(),
                           max(atoi(column(last_line, 11, 2)) - 1, 0),
                           max(atoi(column(last_line, 14, 2).strip() or "1") - 1, 0)),
                flags_line(next_claim, prev_claim, 1, 0)])

        # Every page of both files; the question before the second file.
        pages = [(f, p) for f, block in enumerate(files) for p in range(len(block[1]))]
        status, out, _ = run([claimedit, "--answer", "ok", summary] +
                             ["next-claim"] * (len(pages) - 1), work)
        states = blocks_of(out)
        expect("next-claim status", status, 0)
        expect("question", [l for l in out.split("\n") if l.startswith("box: ")],
               ["box: Last claim in File!"])
        for n, (f, p) in enumerate(pages[1:]):
            body = states[n + 1][1]
            expect("page %d of file %d" % (p, f), body[0], state_line(f, p, 0, 0, "", 0, 0))
            expect("page %d of file %d lines" % (p, f), body[2:],
                   page_lines(files[f][0], files[f][1][p], lines_per_page))

        # A field typed and saved.
        line, col, length = fields["PATIENT_NAME"]
        before = read_lines(files[0][0])
        status, out, _ = run([claimedit, "--answer", "ok", summary, "set", "PATIENT_NAME",
                              "EDITED, NAME", "save", "close"], work)
        expect("save status", status, 0)
        states = blocks_of(out)
        expect("save titles", [s[0] for s in states],
               ["open", "set PATIENT_NAME EDITED, NAME", "save", "close"])
        expect("closed", states[-1][1], ["closed"])
        after = read_lines(files[0][0])
        row = after[line - 1]
        expect("saved field", row[col:col + length].rstrip(), "EDITED, NAME")
        expect("other pages", after[lines_per_page:], before[lines_per_page:])

        # Close with an edit: No keeps the editor, Yes closes it.
        status, out, _ = run([claimedit, "--answer", "no", "--answer", "yes", summary, "set",
                              "PATIENT_NAME", "OTHER", "close", "close"], work)
        states = blocks_of(out)
        expect("close titles", [s[0] for s in states],
               ["open", "set PATIENT_NAME OTHER", "close", "close"])
        expect("kept open", states[2][1][0], state_line(0, 0, 0, 0, "", 0, 0))
        expect("closed at last", states[3][1], ["closed"])
        expect("close questions", len([l for l in out.split("\n") if l.startswith("box: ")]), 2)
        expect("unsaved", read_lines(files[0][0]), after)
        expect("working copies", sorted(n for n in os.listdir(cvx) if n.endswith(".edi")), [])

        # Lines appended to a claim file while the editor is open: neither
        # Save nor Reprocess writes over them, a box names the file and the
        # tool exits 1.
        appended = b"LINE A BILLING SYSTEM APPENDED\r\n"
        claim_file = files[0][0]
        for command in ("save", "reprocess"):
            with open(claim_file, "rb") as f:
                original = f.read()
            # Every box takes the next answer: for save the question, the
            # box, then the question on closing with the edit unsaved.
            answers = ["ok", "ok", "yes"] if command == "save" else ["ok", "yes"]
            editor = subprocess.Popen(
                [claimedit] + [a for answer in answers for a in ("--answer", answer)] +
                [summary, "set", "PATIENT_NAME", "CHANGED, ELSEWHERE", "wait", command, "close"],
                cwd=work, stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # Its output reaches the pipe when the editor waits, after it has
            # opened the summary and typed the field.
            seen = b""
            while b"== set PATIENT_NAME" not in seen:
                line = editor.stdout.readline()
                if not line:
                    break
                seen += line
            with open(claim_file, "ab") as f:
                f.write(appended)
            rest, err = editor.communicate(b"\n", timeout=300)
            out = (seen + rest).decode("latin-1")
            expect("%s with a changed claim file: status" % command, editor.returncode, 1)
            boxes = [l for l in out.split("\n") if l.startswith("box: ")]
            expect("%s with a changed claim file: box" % command,
                   [b for b in boxes if "was changed by another program" in b],
                   ["box: The claim file <%s> was changed by another program since the editor "
                    "opened it. %s: your changes stay in the editor. Close the editor and open "
                    "the summary again to edit the claims as they are now." %
                    (claim_file, "Nothing was saved" if command == "save" else
                     "Nothing was saved and the claims were not reprocessed")])
            with open(claim_file, "rb") as f:
                expect("%s with a changed claim file: the claim file" % command, f.read(),
                       original + appended)
            states = blocks_of(out)
            expect("%s with a changed claim file: still open" % command,
                   [t for t, body in states if body == ["closed"]], ["close"])
            with open(claim_file, "wb") as f:
                f.write(original)
        expect("working copies after the refusals",
               sorted(n for n in os.listdir(cvx) if n.endswith(".edi")), [])

        # A claim file that cannot be read (a directory in its place, since
        # the checks may run as root, for whom no mode stops a read): the
        # summary is refused with the reason, nothing is made of the file
        # and a save after it writes nothing.
        second = files[-1][0]
        os.rename(second, second + ".kept")
        os.mkdir(second)
        status, out, _ = run([claimedit, "--answer", "ok", summary, "save", "close"], work)
        expect("unreadable claim file: status and refusal", (status, out.split("\n")[-2:]),
               (1, ["refused", ""]))
        expect("unreadable claim file: box",
               [l for l in out.split("\n") if l.startswith("box: ")],
               ["box: Can't read the claim file <%s>: Is a directory. The summary will be "
                "opened as a text file." % second])
        expect("unreadable claim file: the other claim file", read_lines(claim_file), after)
        expect("unreadable claim file: working copies",
               sorted(n for n in os.listdir(cvx) if n.endswith(".edi")), [])
        os.rmdir(second)
        os.rename(second + ".kept", second)

        # A summary that is not one.
        other = os.path.join(work, "notes.txt")
        with open(other, "w") as f:
            f.write("text\n")
        status, out, _ = run([claimedit, other], work)
        expect("refused", (status, out.split("\n")[-2:]),
               (1, ["refused", ""]))

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
