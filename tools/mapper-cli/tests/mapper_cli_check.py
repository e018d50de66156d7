#!/usr/bin/env python3
"""Runs mapping programs through `mapper-cli run`, as a user would: each case
is assembled with qfbuild, run, and its whole output and exit status are
compared with what is written here.

usage: mapper_cli_check.py QFBUILD MAPPER_CLI
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile

QFBUILD, CLI = sys.argv[1], sys.argv[2]

SOURCE = '(var (m "source" 0 2))'
TARGET = '(var (m "target" 1 2))'


def local(i):
    """Local i of the main procedure (after its two formals)."""
    return '(var (m "LOCAL" %d 1))' % (i + 2)


def source_items(name, index):
    return '(dot (m "%s" %d 3) %s)' % (name, index, SOURCE)


def target_items(name, index):
    return '(dot (m "%s" %d 3) %s)' % (name, index, TARGET)


def fill(items, *values):
    """Appends the int values to a repeat."""
    return ''.join('(assign (index 1 %s (int 0) append) (int %d))\n' % (items, v) for v in values)


def program(main='', entries='', locals_=4, main_name='main', globals_=''):
    return ('(quorfile (version 1 6) (kinds 0 0) (pairs) (doctype -1 "" "")\n'
            '(declarations\n'
            '(entry "%s" (procedure "%s" %d (texts) (params (m "source" 0 2) (m "target" 1 2))\n'
            '%s))\n%s)%s)' % (main_name, main_name, locals_, main, entries, globals_))


def procedure(name, params, body, locals_=0):
    return '(entry "%s" (procedure "%s" %d (texts) (params %s)\n%s))\n' % (
        name, name, locals_, params, body)


def function(name, params, body):
    return '(entry "%s" (function "%s" "int" (texts) (params %s) %s))\n' % (name, name, params, body)


THREE = source_items('a', 0)
TWO = source_items('b', 1)
FILL_SOURCES = fill(THREE, 1, 2, 3) + fill(TWO, 10, 20)

USER_ERRORS = program('(error "bad" 10001 1)\n(debug "after" (int 1))')

# (name, program text, arguments, expected output, expected exit status,
#  registry depth or None)
CASES = [
    # ---- statements and the error policy ----
    ('error recorded, next statement runs', USER_ERRORS, [],
     'after 1\n10001 Error: [USER ERROR] bad\n', 0),
    ('error stops with stop-on-error', USER_ERRORS, ['--stop-on-error', 'on'],
     '10001 Error: [USER ERROR] bad\n', 1),
    ('fatal error stops', program('(error "fatal" 10002 2)\n(debug "after" (int 1))'), [],
     '10002 Fatal Error: [USER ERROR] fatal\n', 1),
    ('user warning only recorded', program('(error "note" 10003 0)\n(debug "after" (int 1))'),
     ['--stop-on-error', 'on'], 'after 1\n10003 Warning: [USER ERROR] note\n', 0),
    ('errors of nested lists are recorded in order',
     program('(block (error "one" 1 1) (debug "in" (int 1)))\n(error "two" 2 0)\n'
             '(debug "out" (int 2))'), [],
     'in 1\nout 2\n1 Error: [USER ERROR] one\n2 Warning: [USER ERROR] two\n', 0),
    ('assigning from an absent source creates nothing',
     program('(assign (dot (m "out" 0 1) %s) (dot (m "in" 0 1) %s))\n'
             '(debug "created" (exists %s (m "out" 0 1)))\n'
             '(assign (dot (m "in" 0 1) %s) (int 5))\n'
             '(assign (dot (m "out" 0 1) %s) (dot (m "in" 0 1) %s))\n'
             '(debug "created" (exists %s (m "out" 0 1)))\n'
             '(debug "value" (dot (m "out" 0 1) %s))'
             % (TARGET, SOURCE, TARGET, SOURCE, TARGET, SOURCE, TARGET, TARGET)), [],
     'created false\ncreated true\nvalue 5\n', 0),
    ('a local without initialiser is empty',
     program('(debug "before" %s)\n(local "int" 0 (m "LOCAL" 2 1))\n(debug "empty" (isempty %s))\n'
             '(local "double" 0 (m "LOCAL" 3 1) (int 3))\n(debug "double" %s)'
             % (local(0), local(0), local(1))), [],
     'before 0\nempty true\ndouble 3\n', 0),
    ('a failing initialiser leaves the local empty',
     program('(local "int" 0 (m "LOCAL" 2 1) (add (string "x") (int 1)))\n'
             '(debug "empty" (isempty %s))' % local(0)), [],
     'empty true\n2036 Error: Could not evaluate initialiser of local variable LOCAL - '
     'Integer value expected\n', 0),
    ('choose by string labels',
     program('(choose (string "b") (debug "other" (int 0))\n'
             '  (when (string "a") (debug "a" (int 1))) (when (string "b") (debug "b" (int 2))))\n'
             '(choose (string "z") (debug "other" (int 0))\n'
             '  (when (string "a") (debug "a" (int 1))) (when (string "b") (debug "b" (int 2))))\n'
             '(choose (int 1) (debug "other" (int 0))\n'
             '  (when (string "a") (debug "a" (int 1))) (when (string "b") (debug "b" (int 2))))'),
     [], 'b 2\nother 0\n2026 Error: operator< lhs and rhs must be of the same type.\n', 0),
    ('while and for loops',
     program('(for (lt %s (int 3)) (assign %s (int 0)) (assign %s (add %s (int 1)))\n'
             '  (debug "for" %s))\n'
             '(while (gt %s (int 0)) (assign %s (sub %s (int 1))))\n(debug "while" %s)'
             % (local(0), local(0), local(0), local(0), local(0), local(0), local(0), local(0),
                local(0))), [],
     'for 0\nfor 1\nfor 2\nwhile 0\n', 0),
    ('call over sources of 3 and 2 items',
     program(FILL_SOURCES +
             '(callover proc "each" (args (collection %s) (collection %s)) (targets) (types)'
             ' (sources 0 1))\n(debug "done" (int 0))' % (THREE, TWO),
             procedure('each', '(m "x" 0 1) (m "y" 1 1)',
                       '(debug "pair" (add (var (m "x" 0 1)) (var (m "y" 1 1))))')), [],
     'pair 11\npair 22\ndone 0\n2000 Error: Parameter in call over collections wasn\'t '
     'available; Source collections of different lengths.\n', 0),
    ('a callee error in a call over collections is recorded and the loop goes on',
     program(FILL_SOURCES +
             '(callover proc "each" (args (collection %s)) (targets) (types) (sources 0))\n'
             '(debug "done" (int 0))' % THREE,
             procedure('each', '(m "x" 0 1)',
                       '(if (eq (var (m "x" 0 1)) (int 2)) (error "two" 7 1) (empty))\n'
                       '(debug "x" (var (m "x" 0 1)))')),
     ['--stop-on-error', 'on'],
     'x 1\nx 3\ndone 0\n7 Error: Parameter in call over collections wasn\'t available; '
     '[USER ERROR] two\n', 0),
    ('a callee fatal error in a call over collections stops the run',
     program(FILL_SOURCES +
             '(callover proc "boom" (args (collection %s)) (targets) (types) (sources 0))\n'
             '(debug "after" (int 0))' % THREE,
             procedure('boom', '(m "x" 0 1)', '(debug "x" (var (m "x" 0 1)))\n(error "x" 10005 2)')),
     [], 'x 1\n10005 Fatal Error: Parameter in call over collections wasn\'t available; '
     '[USER ERROR] x\n', 1),
    ('n calls append n target items',
     program(FILL_SOURCES + fill(target_items('t', 0), 100) +
             '(callover proc "copy" (args (collection %s) (collection %s)) (targets 1) (types 1)'
             ' (sources 0))\n'
             '(debug "count" (sizeof %s))\n'
             '(debug "last" (index 1 %s (int 3)))'
             % (THREE, target_items('t', 0), target_items('t', 0), target_items('t', 0)),
             procedure('copy', '(m "x" 0 1) (m "y" 1 1)',
                       '(assign (var (m "y" 1 1)) (var (m "x" 0 1)))')), [],
     'count 4\nlast 3\n', 0),
    ('debug texts',
     program('(debug "x" (double 2.5))\n(debug "" (double 2.5))\n(debug "s" (string "\\u00E9"))'),
     [], 'x 2.5\n2.5\ns \u00e9\n', 0),
    ('set-encoded on a variable',
     program('(setencoded %s (string "ISA"))\n(debug "after" (int 1))' % local(0)), [],
     'after 1\n2043 Error: Cannot setEncodedValue on this type of item\n', 0),
    ('division by zero is an unexpected error',
     program('(debug "" (div (int 1) (int 0)))\n(debug "after" (int 1))'), [],
     'after 1\n2030 Error: Unexpected error in Statement\n', 0),
    ('division by zero stops with stop-on-error',
     program('(debug "" (mod (int 1) (int 0)))\n(debug "after" (int 1))'),
     ['--stop-on-error', 'on'], '2030 Error: Unexpected error in Statement\n', 1),

    # ---- expressions over paths ----
    ('size',
     program(fill(source_items('four', 2), 1, 2, 3, 4) +
             '(assign %s (string "abc"))\n(assign %s (binary "00FF"))\n'
             '(debug "missing" (sizeof (dot (m "nope" 0 1) %s)))\n'
             '(debug "string" (sizeof %s))\n(debug "binary" (sizeof %s))\n'
             '(debug "int" (sizeof %s))\n(debug "collection" (sizeof %s))'
             % (local(0), local(1), SOURCE, local(0), local(1), local(2), source_items('four', 2))),
     [], 'missing 0\nstring 3\nbinary 2\nint 0\ncollection 4\n', 0),
    ('encoded text',
     program('(assign %s (double 2.5))\n'
             '(debug "missing" (eq (encoded (dot (m "nope" 0 1) %s)) empty))\n'
             '(debug "value" (encoded %s))\n'
             '(assign (dot (m "first" 0 1) %s) (string "t0"))\n'
             '(debug "context" (encoded %s))'
             % (local(0), SOURCE, local(0), TARGET, TARGET)), [],
     'missing true\nvalue 2.5\ncontext t0\n', 0),
    ('field existence',
     program('(assign (dot (m "here" 0 1) %s) (int 1))\n'
             '(debug "any" (exists %s (m "" none 0)))\n'
             '(debug "here" (exists %s (m "here" 0 1)))\n'
             '(debug "there" (exists %s (m "there" 1 1)))\n'
             '(debug "below missing" (exists (dot (m "no" 5 2) %s) (m "x" 0 0)))'
             % (SOURCE, SOURCE, SOURCE, SOURCE, SOURCE)), [],
     'any true\nhere true\nthere false\nbelow missing false\n', 0),
    ('accumulation',
     program(fill(THREE, 1, 2, 3) +
             '(debug "sum" (accumulate (m "it" 5 1) (m "acc" 4 1) (collection %s) (int 0)'
             ' (add (var (m "acc" 4 1)) (var (m "it" 5 1)))))\n'
             '(debug "empty" (accumulate (m "it" 5 1) (m "acc" 4 1) (collection %s) (int 7)'
             ' (add (var (m "acc" 4 1)) (int 1))))\n'
             '(debug "left set" (var (m "acc" 4 1)))'
             % (THREE, source_items('none', 3))), [],
     'sum 6\nempty 7\nleft set 7\n', 0),
    ('accumulation whose loop variable and accumulator share a position',
     program(fill(THREE, 1, 2, 3) +
             '(debug "shared" (accumulate (m "it" 4 1) (m "acc" 4 1) (collection %s) (int 0)'
             ' (add (var (m "acc" 4 1)) (int 1))))\n'
             '(debug "first" (index 1 %s (int 0)))' % (THREE, THREE)), [],
     'shared 4\nfirst 2\n', 0),
    ('operators that skip their right operand, and tests of non-paths',
     program('(debug "and" (and (bool false) (gt (div (int 1) (int 0)) (int 0))))\n'
             '(debug "or" (or (bool true) (gt (div (int 1) (int 0)) (int 0))))\n'
             '(debug "literal null" (isnull null))\n'
             '(debug "call null" (isnull (call "n")))',
             function('n', '', 'null')), [],
     'and false\nor true\nliteral null false\ncall null false\n', 0),

    # ---- procedures, functions and frames ----
    ('a formal passed a variable changes it',
     program('(assign %s (int 1))\n(pcall "set" %s)\n(debug "variable" %s)\n'
             '(pcall "set" (add %s (int 0)))\n(debug "computed" %s)'
             % (local(0), local(0), local(0), local(0), local(0)),
             procedure('set', '(m "v" 0 1)', '(assign (var (m "v" 0 1)) (int 9))')), [],
     'variable 9\ncomputed 9\n', 0),
    ('a computed argument stays in the frame',
     program('(assign %s (int 1))\n(pcall "set" (add %s (int 0)))\n(debug "computed" %s)'
             % (local(0), local(0), local(0)),
             procedure('set', '(m "v" 0 1)', '(assign (var (m "v" 0 1)) (int 9))')), [],
     'computed 1\n', 0),
    ('locals start as int 0',
     program('(debug "main" %s)\n(pcall "p")' % local(3),
             procedure('p', '', '(debug "p" (add (var (m "LOCAL" 0 1)) (int 1)))', 1)), [],
     'main 0\np 1\n', 0),
    ('wrong number of arguments',
     program('(pcall "p" (int 1))\n(debug "" (call "f"))',
             procedure('p', '', '(empty)') + function('f', '(m "a" 0 1)', '(var (m "a" 0 1))')),
     [], '2021 Error: Different number of actual parameters and formal parameters in call p\n'
     '2016 Error: Different number of actual parameters and formal parameters in call f()\n', 0),
    ('a function result that is its own cell',
     program('(debug "id" (call "id" (add (int 40) (int 2))))',
             function('id', '(m "a" 0 1)', '(var (m "a" 0 1))')), [], 'id 42\n', 0),
    ('recursion limit 2: main, A and B run; B calling C fails',
     program('(pcall "A")\n(debug "end" (int 0))',
             procedure('A', '', '(debug "A" (int 1))\n(pcall "B")') +
             procedure('B', '', '(debug "B" (int 2))\n(pcall "C")') +
             procedure('C', '', '(debug "C" (int 3))')), [],
     'A 1\nB 2\nend 0\n2022 Error: Maximum recursion depth exceeded in function "C"\n', 0, 2),
    ('1024 nested procedure calls run',
     program('(pcall "rec" (int 1))',
             procedure('rec', '(m "n" 0 1)',
                       '(if (lt (var (m "n" 0 1)) (int 1024)) '
                       '(pcall "rec" (add (var (m "n" 0 1)) (int 1))) '
                       '(debug "depth" (var (m "n" 0 1))))')), [],
     'depth 1024\n', 0),
    ('1025 nested procedure calls fail',
     program('(pcall "rec" (int 1))',
             procedure('rec', '(m "n" 0 1)',
                       '(if (lt (var (m "n" 0 1)) (int 1025)) '
                       '(pcall "rec" (add (var (m "n" 0 1)) (int 1))) '
                       '(debug "depth" (var (m "n" 0 1))))')), ['--stop-on-error', 'on'],
     '2022 Error: Maximum recursion depth exceeded in function "rec"\n', 1),
    ('a function recursing without end',
     program('(debug "" (call "f" (int 0)))\n(debug "after" (int 1))',
             function('f', '(m "n" 0 1)', '(call "f" (add (var (m "n" 0 1)) (int 1)))')), [],
     'after 1\n2022 Error: Maximum recursion depth exceeded in function "f"\n', 0),
    # A function that calls itself inside 30 nested operators: the product
    # of the two is what the stack has to hold, and the evaluation depth
    # budget stops it before the stack runs out, never a signal.
    ('a function recursing inside 30 nested operators',
     program('(debug "" (call "f" (int 0)))\n(debug "after" (int 1))',
             function('f', '(m "n" 0 1)',
                      '(add (int 0) ' * 30 + '(call "f" (var (m "n" 0 1)))' + ')' * 30)),
     ['--stop-on-error', 'on'],
     '2022 Error: Maximum recursion depth exceeded in function "f"\n', 1),
    ('a function naming a global',
     program('(debug "" (call "g"))\n(debug "after" (int 1))',
             function('g', '', '(var (m "gv" -1 1))'),
             globals_='(globals (global "gv" "int" (int 5)))'), ['--input-name', ''],
     '2041 Fatal Error: Global variables not found when looking for gv\n', 1),
    ('globals in a named run',
     program('(debug "g" (var (m "gv" -1 1)))\n(assign (var (m "gv" -1 1)) (int 6))\n(pcall "p")',
             procedure('p', '', '(debug "in p" (var (m "gv" -1 1)))'),
             main_name='mainX', globals_='(globals (global "gv" "double" (int 5)))'),
     ['--input-name', 'X'], 'g 5\nin p 6\n', 0),
    ('global 0 with an empty globals frame',
     program('(debug "" (var (m "g" -1 1)))\n(debug "after" (int 1))', main_name='mainX'),
     ['--input-name', 'X'], 'after 1\n2019 Error: Invalid Index\n', 0),
    ('global 0 without a globals frame',
     program('(debug "" (var (m "g" -1 1)))\n(debug "after" (int 1))'), [],
     '2041 Fatal Error: Global variables not found when looking for g\n', 1),
    ('an undeclared callee',
     program('(pcall "nowhere")\n(debug "" (call "p"))\n(debug "after" (int 1))',
             procedure('p', '', '(empty)')), [],
     'after 1\n3999 Error: "nowhere" was not resolved to a procedure when the program was '
     'linked\n3999 Error: "p" was not resolved to a function when the program was linked\n', 0),

    # ---- paths ----
    ('index over a collection expression',
     program(FILL_SOURCES +
             '(debug "first" (index 1 (collection %s) (int 0)))\n'
             '(debug "" (index 1 (collection %s) (int 3)))\n'
             '(debug "" (index 1 (collection %s) (int -1)))\n(debug "after" (int 1))'
             % (THREE, THREE, THREE)), [],
     'first 1\nafter 1\n2032 Error: Bad index.\n2032 Error: Bad index.\n', 0),
    ('exists over an index path',
     program(FILL_SOURCES + ''.join(
         '(debug "%d" (exists (index 1 %s (int %d)) (m "" none 0)))\n' % (i, THREE, i)
         for i in (0, 1, 2, 3, -1))), [],
     '0 true\n1 true\n2 true\n3 false\n-1 false\n', 0),
    ('the append flag adds one item per evaluation',
     program(fill(target_items('t', 0), 1, 2) +
             '(debug "count" (sizeof %s))\n(debug "second" (index 1 %s (int 1)))'
             % (target_items('t', 0), target_items('t', 0))), [],
     'count 2\nsecond 2\n', 0),
    ('select',
     program(FILL_SOURCES +
             '(debug "none" (sizeof (select (m "it" 5 1) (bool false) (collection %s))))\n'
             '(debug "some" (sizeof (select (m "it" 5 1) (gt (var (m "it" 5 1)) (int 1))'
             ' (collection %s))))\n'
             '(debug "sum" (accumulate (m "it" 5 1) (m "acc" 4 1) (select (m "it" 5 1)'
             ' (gt (var (m "it" 5 1)) (int 1)) (collection %s)) (int 0)'
             ' (add (var (m "acc" 4 1)) (var (m "it" 5 1)))))'
             % (THREE, THREE, THREE)), [],
     'none 0\nsome 2\nsum 5\n', 0),
    ('a collection grown while enumerated is walked to its end',
     program(fill(THREE, 1, 2) +
             '(callover proc "grow" (args (collection %s) %s) (targets) (types) (sources 0))\n'
             '(debug "count" (sizeof %s))' % (THREE, THREE, THREE),
             procedure('grow', '(m "x" 0 1) (m "c" 1 3)',
                       '(debug "visit" (var (m "x" 0 1)))\n'
                       '(if (lt (sizeof (var (m "c" 1 3))) (int 4))'
                       ' (assign (index 1 (var (m "c" 1 3)) (int 0) append) (int 9)) (empty))')),
     [], 'visit 1\nvisit 2\nvisit 9\nvisit 9\ncount 4\n', 0),

    # ---- entry procedures ----
    ('entry of 837-I.2', program('(debug "entry" (string "837"))', main_name='main837~I^2'),
     ['--input-name', '837-I.2'], 'entry 837\n', 0),
    ('entry of my.doc-type', program('(debug "entry" (string "doc"))', main_name='mainmy^doc~type'),
     ['--input-name', 'my.doc-type'], 'entry doc\n', 0),
    ('a missing entry', program('(debug "entry" (int 0))'), ['--input-name', 'nothing'],
     '2023 Fatal Error: Could not find main procedure "mainnothing"\n', 1),
    ('an entry that is not a procedure',
     program('(empty)', function('mainfn', '', '(int 1)')), ['--input-name', 'fn'],
     '2024 Fatal Error: Main declaration "mainfn" was not a procedure\n', 1),
]


def run_case(work, number, case):
    """Assembles and runs one case; returns a failure text or None."""
    name, text, args, expected, status = case[:5]
    depth = case[5] if len(case) > 5 else None
    store = os.path.join(work, 'registry%d' % number)
    with open(store, 'w', encoding='utf-8') as f:
        f.write('CORVIX REGISTRY 1\n')
        if depth is not None:
            f.write('[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings]\n'
                    '"MaxRecursionDepth"=dword:%08x\n' % depth)
    os.chmod(store, 0o600)
    env = dict(os.environ, CORVIX_REGISTRY=store)
    qfs = os.path.join(work, 'case%d.qfs' % number)
    qf = os.path.join(work, 'case%d.qf' % number)
    with open(qfs, 'w', encoding='utf-8') as f:
        f.write(text)
    built = subprocess.run([QFBUILD, qfs, '-o', qf], capture_output=True, text=True)
    if built.returncode != 0:
        return 'FAIL %s: qfbuild: %s' % (name, built.stderr)
    run = subprocess.run([CLI, 'run', qf] + args, capture_output=True, env=env, timeout=300)
    output = run.stdout.decode('utf-8')
    if output != expected or run.returncode != status:
        return ('FAIL %s\n  expected (%d): %r\n  got      (%d): %r\n  stderr: %s'
                % (name, status, expected, run.returncode, output, run.stderr.decode()))
    return None


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        # The cases are independent processes: run a few at once.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = pool.map(lambda item: run_case(work, *item), enumerate(CASES))
            failures = [r for r in results if r]

        # Usage and load failures.
        qf = os.path.join(work, 'case0.qf')
        for args, status in ([[], 2], [['run'], 2], [['run', qf, '--stop-on-error', 'maybe'], 2],
                             [['run', qf, '--input-name'], 2],
                             [['run', os.path.join(work, 'missing.qf')], 1]):
            run = subprocess.run([CLI] + args, capture_output=True)
            if run.returncode != status or run.stdout:
                failures.append('FAIL arguments %r: %d %r' % (args, run.returncode, run.stdout))
    for f in failures:
        print(f)
    print('%d of %d cases failed' % (len(failures), len(CASES) + 5))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
