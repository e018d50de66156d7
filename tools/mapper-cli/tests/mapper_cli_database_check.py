#!/usr/bin/env python3
"""Runs mapping programs that call stored procedures through `mapper-cli run`
against the test cluster's database "quortest" (testsupport/pgsql): each
program is assembled with qfbuild, its database section included, run, and
its whole output and exit status are compared with what is written here. What
a run committed is looked at from a second connection (psql).

usage: mapper_cli_database_check.py QFBUILD MAPPER_CLI WRITE_TEST_DEFINITIONS
(CORVIX_POSTGRES_STATE, ODBCSYSINI and ODBCINI name the running cluster;
CORVIX_MAPPER_REGISTRY the store in which the mapper library is registered,
for the whole mappings of `mapdir`.)
"""
import os
import subprocess
import sys
import tempfile

QFBUILD, CLI, WRITE_DEFS = sys.argv[1], sys.argv[2], sys.argv[3]
STATE = os.environ["CORVIX_POSTGRES_STATE"]
with open(os.path.join(STATE, "port")) as f:
    PORT = f.read().strip()
PSQL = "/usr/lib/postgresql/15/bin/psql"
PASSWORD = "Quor-db-15"
LOGIN_KEY = "00112233445566778899AABBCCDDEEFF0F1E2D3C4B5A69788796A5B4C3D2E1F0"


def local(i):
    return '(var (m "LOCAL" %d 1))' % (i + 2)


def attrs(**kw):
    return ' '.join('(attr "%s" "%s")' % (k, v) for k, v in kw.items())


def param(name, **kw):
    return '(parameter %s)' % attrs(Name=name, MapperName=name, **kw)


INT_IN = dict(Datatype='4', MapperDatatype='1', ColumnSize='10')
TEXT_IN = dict(Datatype='-9', MapperDatatype='0', ColumnSize='40')

PROCEDURES = [
    # mapper name, database name, type, parameters
    ('addOne', 'add_one', '2', [param('n', **INT_IN)]),
    ('answer', 'answer', '2', []),
    ('sumTwo', 'sum_two', '2', [param('a', **INT_IN), param('skipped', Type='5', **INT_IN),
                                param('b', **INT_IN)]),
    ('twice', 'twice', '0', [param('a', **INT_IN),
                             param('doubled', Type='4', Nullable='1', **INT_IN)]),
    ('twiceStrict', 'twice', '0', [param('a', **INT_IN), param('doubled', Type='4', **INT_IN)]),
    ('greet', 'greet', '0', [param('who', **TEXT_IN),
                             param('greeting', Type='4', Nullable='1', **TEXT_IN)]),
    ('failing', 'fail_always', '2', []),
    ('record', 'record_entry', '2', [param('t', **TEXT_IN), param('a', **INT_IN)]),
    ('hostile', 'x; DROP TABLE journal', '0', []),
    ('textLength', 'text_length', '2', [param('t', Datatype='-10', MapperDatatype='0',
                                              ColumnSize='0')]),
    ('bytesLength', 'bytes_length', '2', [param('b', Datatype='-4', MapperDatatype='5',
                                                ColumnSize='0')]),
]

# The declarations' formal counts: the call text has that many placeholders.
FORMALS = {'addOne': 1, 'answer': 0, 'sumTwo': 2, 'twice': 2, 'twiceStrict': 2, 'greet': 2,
           'failing': 0, 'record': 2, 'hostile': 0, 'textLength': 1, 'bytesLength': 1}


def section(commit_all=False, password='(password "%s")' % PASSWORD):
    procs = ''.join('(procedure %s %s)' % (attrs(Name=db, MapperName=m, Type=t), ''.join(ps))
                    for m, db, t, ps in PROCEDURES)
    extra = attrs(CommitAll='1') if commit_all else ''
    return '(section "quortest" (database %s %s %s %s))' % (
        attrs(ODBCSource='ignored', UserName='quor'), password, extra, procs)


def sproc_declarations():
    """A stored-procedure function for every procedure of the section."""
    return ''.join(
        '(entry "%s" (sprocfunction "%s" "quortest" "%s" (params %s)))\n' % (
            m, m, db, ' '.join('(m "p%d" %d 1)' % (i, i) for i in range(FORMALS[m])))
        for m, db, _, _ in PROCEDURES)


def program(body, **kw):
    decls = sproc_declarations()
    return ('(quorfile (version 1 6) (kinds 0 0) (pairs (pair "In" "Out")) (doctype -1 "" "")\n'
            '%s\n(declarations\n'
            '(entry "mainIn" (procedure "mainIn" 6 (texts) (params (m "source" 0 2) (m "target" 1 2))\n'
            '%s))\n%s))' % (section(**kw), body, decls))


def sql(query):
    env = dict(os.environ, PGPASSWORD=PASSWORD)
    out = subprocess.run([PSQL, "-X", "-q", "-A", "-t", "-h", "127.0.0.1", "-p", PORT, "-U", "quor",
                          "-d", "quortest", "-c", query], env=env, check=True,
                         capture_output=True, text=True)
    return out.stdout.strip()


def run(work, name, text, extra_env=None):
    src = os.path.join(work, name + ".qfs")
    qf = os.path.join(work, name + ".qf")
    with open(src, "w", encoding="utf-8") as f:
        f.write(text)
    env = dict(os.environ)
    env.update(extra_env or {})
    subprocess.run([QFBUILD, src, "-o", qf], check=True, env=env)
    out = subprocess.run([CLI, "run", qf, "--input-name", "In"], capture_output=True, env=env)
    return out.stdout.decode("utf-8"), out.returncode, out.stderr.decode("utf-8", "replace")


CASES = [
    ('a function with a return value',
     program('(debug "add" (sproccall "addOne" (int 41)))'), 'add 42\n', 0),
    ('a procedure with a return value and no formals',
     program('(debug "answer" (sproccall "answer"))'), 'answer 42\n', 0),
    ('a return-value parameter between two inputs uses up an argument',
     program('(debug "sum" (sproccall "sumTwo" (int 1) (div (int 1) (int 0)) (int 2)))'),
     'sum 102\n', 0),
    ('output parameters fill the variables',
     program('(debug "result" (sproccall "twice" (int 21) %s))\n(debug "doubled" %s)\n'
             '(assign %s (string "stale"))\n'
             '(debug "result" (sproccall "greet" (string "you") %s))\n(debug "greeting" %s)'
             % (local(0), local(0), local(1), local(1), local(1))),
     'result 0\ndoubled 42\nresult 0\ngreeting Hello, you\n', 0),
    ('a fresh variable for a non-nullable parameter',
     program('(local "int" 0 (m "LOCAL" 2 1))\n'
             '(debug "result" (sproccall "twiceStrict" (int 21) %s))\n(debug "after" (int 1))'
             % local(0)),
     'after 1\n2051 Error: Parameter doubled cannot be set to null\n', 0),
    ('a driver error comes cleaned with its SQLSTATE',
     program('(debug "fail" (sproccall "failing"))'),
     '2049 Error: Could not execute sproc, ERROR: always fails;\n'
     'Error while executing the query [22012]\n', 0),
    # Long inputs are bound whole: the server sees every character and byte.
    ('600,000 characters and 600,000 bytes reach the procedure whole',
     program('(debug "text" (sproccall "textLength" (string "%s")))\n'
             '(debug "bytes" (sproccall "bytesLength" (binary "%s")))'
             % ('abc\u00e9' * 150000, bytes(range(256)).hex().upper() * 2343 + '00' * 192)),
     'text 600000\nbytes 600000\n', 0),
    ('a procedure name that is no identifier never reaches the driver',
     program('(debug "hostile" (sproccall "hostile"))'),
     '2050 Error: Could not allocate sproc call x; DROP TABLE journal: '
     'not a valid procedure name\n', 0),
]


def transactions(work, failures):
    """CommitAll: a completed run commits, a stopped one rolls back; without
    it every call commits by itself."""
    def count(tag):
        return sql("SELECT count(*) FROM journal WHERE tag = '%s'" % tag)

    # Tags of this run only, so that a run against a kept cluster still counts
    # its own rows.
    run_id = str(os.getpid())
    record = '(debug "stored" (gt (sproccall "record" (string "%s") (int 5)) (int 0)))\n'
    stop = '(error "stop" 10002 2)\n'
    for name, calls, commit_all, tag, status, rows in [
        ('commit-all, completed', 1, True, 'cc', 0, '1'),
        ('commit-all, stopped', 1, True, 'cs', 1, '0'),
        ('auto-commit, stopped', 1, False, 'as', 1, '1'),
        ('commit-all, stopped after two calls', 2, True, 'c2', 1, '0'),
    ]:
        tag += run_id
        body = record % tag * calls + (stop if status else '')
        out, rc, err = run(work, 'tx', program(body, commit_all=commit_all))
        if rc != status or count(tag) != rows:
            failures.append('%s: exit %d (want %d), %s rows (want %s)\n%s%s'
                            % (name, rc, status, count(tag), rows, out, err))


def stopped_files_roll_back(work, failures):
    """CommitAll, mapdir over two message files mapped to XML: the first
    records a row and then stops at top level, by a division by zero (2030)
    or by a character XML cannot hold (2053); the second completes. The
    stopped file's row must not be committed by the run after it."""
    env = dict(os.environ, CORVIX_REGISTRY=os.environ["CORVIX_MAPPER_REGISTRY"])
    subprocess.run([WRITE_DEFS, work], check=True, capture_output=True, env=env)
    source = '(dot (m "H01" none 1) (dot (m "HDR" none 2) (var (m "source" 0 2))))'
    head = '(dot (m "#PCDATA" none 1) (dot (m "head" none 2) (var (m "target" 1 2))))'
    note = '(dot (m "note" none 1) (var (m "target" 1 2)))'
    run_id = '-' + str(os.getpid())
    body = ('(debug "stored" (gt (sproccall "record" (concat %s (string "%s")) (int 5)) (int 0)))\n'
            '(if (eq %s (string "divide")) (debug "" (div (int 1) (int 0))) (empty))\n'
            '(assign %s %s) (assign %s %s)' % (source, run_id, source, head, source, note, source))
    decls = sproc_declarations()
    text = ('(quorfile (version 1 6) (kinds 0 1) (pairs (pair "INVOICE" "order")) (doctype -1 "" "")\n'
            '(section "InputPCF" (file "mapper.pcf"))\n'
            '(section "OutputPCF" (xmlpcf (version 1 4) (documents "order")\n'
            '  (target 1 "order" (kind 0) (type 0) (attr "note" 0) (child 2 "head"))\n'
            '  (target 2 "head" (kind 0) (type 0))))\n'
            '%s\n(declarations\n'
            '(entry "mainINVOICE" (procedure "mainINVOICE" 4 (texts) (params (m "source" 0 2)'
            ' (m "target" 1 2))\n%s))\n%s))' % (section(commit_all=True), body, decls))
    src = os.path.join(work, "dir.qfs")
    qf = os.path.join(work, "dir.qf")
    with open(src, "w", encoding="utf-8") as f:
        f.write(text)
    subprocess.run([QFBUILD, src, "-o", qf], check=True, env=env)
    message = 'HDR*%s*1*2*x:1*r*a|b*3**q~LIN*one*1~'
    for name, first, number in (('division by zero', 'divide', '2030'),
                                ('a bell character', 'bell\x07', '2053')):
        indir = os.path.join(work, 'in-' + number)
        outdir = os.path.join(work, 'out-' + number)
        os.makedirs(indir)
        os.makedirs(outdir)
        # UCS-2 with a byte-order mark, so that every character arrives as it is.
        for file, h01 in (('a.txt', first), ('b.txt', 'fine')):
            with open(os.path.join(indir, file), 'wb') as f:
                f.write(b'\xff\xfe' + (message % h01).encode('utf-16-le'))
        out = subprocess.run([CLI, 'mapdir', qf, indir, '*', outdir, '%n.xml',
                              '--stop-on-error', 'on'], capture_output=True, env=env)
        text = out.stdout.decode('utf-8', 'replace')
        tags = sql("SELECT string_agg(tag, ',' ORDER BY tag) FROM journal WHERE tag LIKE '%%%s'"
                   % run_id)
        sql("DELETE FROM journal WHERE tag LIKE '%%%s'" % run_id)
        if tags != 'fine' + run_id or (' %s ' % number) not in ' ' + text:
            failures.append('stopped by %s: the journal holds %r (want only %r)\n%s%s'
                            % (name, tags, 'fine' + run_id, text,
                               out.stderr.decode('utf-8', 'replace')))
        for written in os.listdir(outdir):
            parsed = subprocess.run(['xmllint', '--noout', os.path.join(outdir, written)],
                                    capture_output=True)
            if parsed.returncode != 0:
                failures.append('stopped by %s: %s does not parse: %s'
                                % (name, written, parsed.stderr.decode('utf-8', 'replace')))
        if 'b.xml' not in os.listdir(outdir):
            failures.append('stopped by %s: the second file was not mapped\n%s' % (name, text))


def login_key(work, failures):
    """A password qfbuild encrypted with the store's LoginKey connects only
    when the mapper decrypts with the same key."""
    store = os.path.join(work, "registry")
    with open(store, "w", encoding="utf-8") as f:
        f.write('CORVIX REGISTRY 1\n'
                '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings]\n'
                '"LoginKey"="%s"\n' % LOGIN_KEY)
    os.chmod(store, 0o600)
    keyed = {"CORVIX_REGISTRY": store}
    empty_store = os.path.join(work, "empty-registry")
    with open(empty_store, "w", encoding="utf-8") as f:
        f.write('CORVIX REGISTRY 1\n')
    os.chmod(empty_store, 0o600)
    src = os.path.join(work, "key.qfs")
    qf = os.path.join(work, "key.qf")
    with open(src, "w", encoding="utf-8") as f:
        f.write(program('(debug "add" (sproccall "addOne" (int 41)))'))
    subprocess.run([QFBUILD, src, "-o", qf], check=True, env=dict(os.environ, **keyed))
    with open(qf, "rb") as f:
        if PASSWORD.encode() in f.read() or PASSWORD.encode("utf-16-le") in open(qf, "rb").read():
            failures.append("login key: the password stands in the mapping file in plain text")
    for name, env, want in [('same key', keyed, 'add 42\n'),
                            ('default key', {"CORVIX_REGISTRY": empty_store},
                             '2046 Error: Could not connect to database quortest\n')]:
        out = subprocess.run([CLI, "run", qf, "--input-name", "In"], capture_output=True,
                             env=dict(os.environ, **env))
        got = out.stdout.decode("utf-8")
        if got != want:
            failures.append('login key, %s: got %r, want %r\n%s'
                            % (name, got, want, out.stderr.decode("utf-8", "replace")))


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        empty_store = os.path.join(work, "no-key-registry")
        with open(empty_store, "w", encoding="utf-8") as f:
            f.write('CORVIX REGISTRY 1\n')
        os.chmod(empty_store, 0o600)
        os.environ["CORVIX_REGISTRY"] = empty_store
        for i, (name, text, want, status) in enumerate(CASES):
            out, rc, err = run(work, "case%d" % i, text)
            if out != want or rc != status:
                failures.append('%s: exit %d (want %d)\n--- got\n%s--- want\n%s%s'
                                % (name, rc, status, out, want, err))
        if sql("SELECT count(*) FROM pg_tables WHERE tablename = 'journal'") != '1':
            failures.append('the journal table is gone')
        transactions(work, failures)
        stopped_files_roll_back(work, failures)
        login_key(work, failures)
    for f in failures:
        print('FAIL:', f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
