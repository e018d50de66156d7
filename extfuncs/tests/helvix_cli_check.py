#!/usr/bin/env python3
"""Calls Helvix's functions through `mapper-cli call`, and runs a mapping
program that calls Helvix and a test module through `mapper-cli run`, with a
registry store whose ExternalDll keys name the build's module directories.
Each case's whole output is compared with the text written here.

usage: helvix_cli_check.py QFBUILD MAPPER_CLI HELVIX_DIR TEST_MODULE_DIR
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile

QFBUILD, CLI, HELVIX_DIR, TEST_MODULE_DIR = sys.argv[1:5]

THROWS = '2010 Error: Error occured when calling external function "%s"'

# (function, arguments, expected line)
CALLS = [
    ('StrLeft', ['s:abc', 'i:5'], 'string abc'),
    ('StrLeft', ['s:abc', 'i:-1'], 'string abc'),
    ('StrLeft', ['s:abc', 'i:0'], 'string '),
    ('StrLeft', ['s:abc', 'i:2'], 'string ab'),
    ('StrRight', ['s:abc', 'i:5'], 'string abc'),
    ('StrRight', ['s:abc', 'i:0'], 'string '),
    ('StrRight', ['s:abc', 'i:2'], 'string bc'),
    ('StrRight', ['s:abc', 'i:-1'], THROWS % 'StrRight'),
    ('StrMid', ['s:abcdef', 'i:2', 'i:-1'], 'string cdef'),
    ('StrMid', ['s:abc', 'i:3', 'i:1'], 'string '),
    ('StrMid', ['s:abc', 'i:4', 'i:1'], 'string '),
    ('StrMid', ['s:abcdef', 'i:1', 'i:2'], 'string bc'),
    ('StrMid', ['s:abcdef', 'i:4', 'i:9'], 'string ef'),
    ('StrMid', ['s:abc', 'i:-1', 'i:1'], THROWS % 'StrMid'),
    ('IsNumeric', ['s:'], 'boolean true'),
    ('IsNumeric', ['s:12.5'], 'boolean true'),
    ('IsNumeric', ['s:1.2.3'], 'boolean true'),
    ('IsNumeric', ['s:...'], 'boolean true'),
    ('IsNumeric', ['s:-5'], 'boolean false'),
    ('IsNumeric', ['s: 5'], 'boolean false'),
    ('IsNumeric', ['s:1e3'], 'boolean false'),
    ('IsNumeric', ['s:\u0663'], 'boolean false'),  # a digit, but not an ASCII one
    ('StrToInt', ['s:  42abc'], 'int 42'),
    ('StrToInt', ['s:abc'], 'int 0'),
    ('StrToInt', ['s:\t-17'], 'int -17'),
    ('StrToInt', ['s:99999999999'], 'int 2147483647'),
    ('StrToInt', ['i:7'], 'int 0'),
    ('IntToStr', ['i:-5'], 'string -5'),
    ('IntToStr', ['i:2147483647'], 'string 2147483647'),
    ('IntToStr', ['s:5'], 'string 0'),
    ('StrToDbl', ['s:1.5e2x'], 'double 150'),
    ('StrToDbl', ['s: -0.25'], 'double -0.25'),
    ('StrToDbl', ['s:x1'], 'double 0'),
    ('StrToDbl', ['d:2.5'], 'double 0'),
    ('DblToStr', ['d:100'], 'string 100'),
    ('DblToStr', ['d:0.1'], 'string 0.1'),
    ('DblToStr', ['d:1e-7'], 'string 0'),
    ('DblToStr', ['d:2.5'], 'string 2.5'),
    ('DblToStr', ['d:3'], 'string 3'),
    ('DblToStr', ['d:0'], 'string 0'),
    ('DblToStr', ['d:-0'], 'string -0'),
    ('DblToStr', ['d:1.23456789'], 'string 1.234568'),
    # Beyond any fixed buffer: the whole "%f" text (Python's printf writes it).
    ('DblToStr', ['d:1e60'], 'string ' + ('%f' % 1e60).rstrip('0').rstrip('.')),
    ('DblToStr', ['i:3'], 'string 0.'),
    ('StrFind', ['s:hello', 's:l'], 'int 2'),
    ('StrFind', ['s:hello', 's:'], 'int 0'),
    ('StrFind', ['s:hi', 's:high'], 'int -1'),
    ('StrSize', ['s:hello'], 'int 5'),
    ('StrSize', ['s:'], 'int 0'),
    ('StrSize', ['s:\u00e9\U0001F600'], 'int 3'),
    ('StrToUpper', ['s:abc \u00e9z'], 'string ABC \u00e9Z'),
    ('StrToLower', ['s:ABC \u00c9Z'], 'string abc \u00c9z'),
    ('StrTrim', ['s: \t x y \r\n'], 'string x y'),
    ('StrTrim', ['s: \t \t '], 'string '),
    ('StrTrim', ['s:\x0b\x0cx\x0c\x0b'], 'string x'),
    ('StrTrimL', ['s: \tx '], 'string x '),
    ('StrTrimL', ['s:  '], 'string '),
    ('StrTrimR', ['s: x\r\n'], 'string  x'),
    ('StrTrimR', ['s:  '], 'string '),
    ('DblToInt', ['d:-2.9'], 'int -2'),
    ('DblToInt', ['d:2.9'], 'int 2'),
    ('DblToInt', ['i:7'], 'int 7'),
    ('DblToInt', ['d:1e12'], 'int 2147483647'),
    ('IntToDbl', ['i:3'], 'double 3'),
    ('IntToDbl', ['i:-2147483648'], 'double -2147483648'),
    ('Round', ['d:1234', 'i:-2'], 'double 1200'),
    ('Round', ['d:-2.5', 'i:0'], 'double -2'),
    ('Round', ['d:2.5', 'i:0'], 'double 3'),
    ('Round', ['d:0.125', 'i:2'], 'double 0.13'),
    ('Round', ['d:1.005', 'i:2'], 'double 1'),  # the double lies just below 1.005
    ('SquareRoot', ['d:-4'], 'double -1'),
    ('SquareRoot', ['d:0'], 'double 0'),
    ('SquareRoot', ['d:16'], 'double 4'),
    ('SquareRoot', ['d:nan'], 'double -1'),
    ('StrRegFind', ['s:abc123', 's:[0-9]+'], 'int 3'),
    ('StrRegFind', ['s:abc', 's:('], 'int -1'),
    ('StrRegFind', ['s:abc', 's:x'], 'int -1'),
    ('StrRegFind', ['s:abc', 's:'], 'int 0'),
    ('StrRegFind', ['s:abba', 's:(b)\\1'], 'int 1'),
    ('StrRegFind', ['s:ab12c', 's:[[:digit:]]{2}'], 'int 2'),
    ('StrRegFind', ['s:a]b', 's:[\\]]'], 'int 1'),
    ('StrRegFind', ['s:\U0001F600x', 's:x'], 'int 2'),
    # Dates, with the time zone fixed.
    ('DateAddDays', ['s:28/02/2003', 'i:1', 'b:false'], 'string 01/03/2003'),
    ('DateAddDays', ['s:12/31/2003', 'i:1', 'b:true'], 'string 01/01/2004'),
    ('DateAddDays', ['s:05/04/2003', 'i:-5', 'b:false'], 'string 31/03/2003'),
    ('DateAddDays', ['s:20030405', 'i:1', 'b:false'], 'string 20030405'),
    ('DateAddDays', ['s:05/04', 'i:1', 'b:false'], 'string 05/04'),
    ('SQLServGetDateTimeString', ['i:1700', 'i:13', 'i:0', 'i:24', 'i:-1', 'i:60', 'i:1000'],
     'string 1753-12-01 23:00:59.999'),
    ('SQLServGetSmallDateTimeString', ['i:2003', 'i:4', 'i:5', 'i:6', 'i:7'],
     'string 2003-04-05 06:07:00'),
    ('FormatTime', ['s:%Y-%m-%d', 'i:2003', 'i:13', 'i:1', 'i:0', 'i:0', 'i:0'],
     'string 2004-01-01'),
    ('FormatTime', ['s:%d %B %Y %H:%M', 'i:2003', 'i:4', 'i:5', 'i:6', 'i:7', 'i:8'],
     'string 05 April 2003 06:07'),
    ('GetRegString', ['s:HKEY_CURRENT_USER', 's:SOFTWARE\\Corvix Tests', 's:Greeting'],
     'string hello from the machine'),
    ('GetRegString', ['s:HKEY_USERS', 's:SOFTWARE\\Corvix Tests', 's:Greeting'],
     'string hello from the users'),
    ('GetRegString', ['s:HKEY_LOCAL_MACHINE', 's:SOFTWARE\\Corvix Tests', 's:Missing'], 'empty'),
    # The mapper's own settings, whatever the spelling, and everything beneath
    # them stay closed: they hold the key to the databases' passwords.
    ('GetRegString', ['s:HKEY_CURRENT_USER', 's:SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings',
                      's:LoginKey'], 'empty'),
    ('GetRegString', ['s:HKEY_LOCAL_MACHINE', 's:software\\qel\\velmira mapper\\mapper settings',
                      's:LoginKey'], 'empty'),
    ('GetRegString', ['s:HKEY_CURRENT_USER',
                      's:\\SOFTWARE\\\\Qel\\Velmira Mapper\\MAPPER SETTINGS\\', 's:LoginKey'], 'empty'),
    ('GetRegString', ['s:HKEY_LOCAL_MACHINE',
                      's:SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings\\Namespaces', 's:a.qf'],
     'empty'),
    # Beside them, other keys still read.
    ('GetRegString', ['s:HKEY_LOCAL_MACHINE', 's:SOFTWARE\\Qel\\Velmira Mapper\\Other', 's:Shown'],
     'string visible'),
    ('GetRegString', ['s:HKEY_USERS', 's:SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings',
                      's:LoginKey'], 'string not the mapper\'s'),
    # Through the mapper: what the module does not publish is not found.
    ('SQLServExtractDateTime', ['s:2003-04-05 06:07:08.123'],
     '2009 Fatal Error: Could not find function "SQLServExtractDateTime" in external module '
     '"Helvix"'),
    ('strmid', ['s:abc', 'i:1', 'i:1'],
     '2009 Fatal Error: Could not find function "strmid" in external module "Helvix"'),
]

STORE = '''CORVIX REGISTRY 1
[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\ExternalDll]
"Standard"="%s"
[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ulmor\\Velmira Mapper\\ExternalDll]
"Tests"="%s"
[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvix Tests]
"Greeting"="hello from the machine"
[HKEY_USERS\\SOFTWARE\\Corvix Tests]
"Greeting"="hello from the users"
[HKEY_CURRENT_USER\\SOFTWARE\\Corvix Tests]
"Greeting"="hello from the user"
[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings]
"LoginKey"="00112233445566778899AABBCCDDEEFF0F1E2D3C4B5A69788796A5B4C3D2E1F0"
"MaxRecursionDepth"=dword:00000400
[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings\\Namespaces]
"a.qf"="x`"
[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qel\\Velmira Mapper\\Other]
"Shown"="visible"
[HKEY_USERS\\SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings]
"LoginKey"="not the mapper's"
'''

# A program that calls Helvix through a function path, the test module's
# procedure through a statement (it sets its first argument to the sum of the
# other two), a throwing Helvix call, and a procedure of a module that does
# not exist.
PROGRAM = '''(quorfile (version 1 6) (kinds 0 0) (pairs) (doctype -1 "" "")
(declarations
(entry "main" (procedure "main" 4 (texts) (params (m "source" 0 2) (m "target" 1 2))
  (debug "mid" (extcall "StrMid" (string "abcdef") (int 2) (int -1)))
  (assign (var (m "LOCAL" 2 1)) (extcall "StrToUpper" (string "quiet")))
  (debug "upper" (var (m "LOCAL" 2 1)))
  (xcall "AddInto" (var (m "LOCAL" 3 1)) (int 40) (int 2))
  (debug "sum" (var (m "LOCAL" 3 1)))
  (debug "right" (extcall "StrRight" (string "abc") (int -1)))
  (xcall "Missing" (int 1))
  (debug "after" (int 1))))
(entry "StrMid" (extfunction "StrMid" "Helvix" (params (m "s" 0 1) (m "p" 1 1) (m "n" 2 1))))
(entry "StrToUpper" (extfunction "StrToUpper" "Helvix.dll" (params (m "s" 0 1))))
(entry "StrRight" (extfunction "StrRight" "Helvix" (params (m "s" 0 1) (m "n" 1 1))))
(entry "AddInto" (extprocedure "AddInto" "TestMod" (params (m "o" 0 1) (m "a" 1 1) (m "b" 2 1))))
(entry "Missing" (extprocedure "Missing" "nosuchmodule" (params (m "x" 0 1))))))
'''

PROGRAM_OUTPUT = ('mid cdef\nupper QUIET\nsum 42\nafter 1\n'
                  + THROWS % 'StrRight' + '\n'
                  '2035 Error: Unexpected error when executing external procedure\n')


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        store = os.path.join(work, 'registry')
        with open(store, 'w', encoding='utf-8') as f:
            f.write(STORE % (HELVIX_DIR, TEST_MODULE_DIR))
        os.chmod(store, 0o600)
        # The module directories come from the store only: a module the
        # current directory holds is never taken.
        env = dict(os.environ, CORVIX_REGISTRY=store, TZ='EST5EDT,M3.2.0,M11.1.0')

        def call(case):
            function, args, expected = case
            run = subprocess.run([CLI, 'call', 'Helvix', function] + args, capture_output=True,
                                 env=env, cwd=work, timeout=300)
            output = run.stdout.decode('utf-8')
            if output != expected + '\n' or run.returncode != 0:
                return ('FAIL %s %r\n  expected: %r\n  got (%d): %r\n  stderr: %s'
                        % (function, args, expected, run.returncode, output,
                           run.stderr.decode(errors='replace')))
            return None

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            failures += [r for r in pool.map(call, CALLS) if r]

        # Usage errors.
        for args in (['call'], ['call', 'Helvix'], ['call', 'Helvix', 'StrSize', 'x:1'],
                     ['call', 'Helvix', 'StrSize', 'i:abc'], ['call', 'Helvix', 'StrSize', 'b:yes'],
                     ['call', 'Helvix', 'StrSize', 'd:1x']):
            run = subprocess.run([CLI] + args, capture_output=True, env=env)
            if run.returncode != 2 or run.stdout:
                failures.append('FAIL usage %r: %d %r' % (args, run.returncode, run.stdout))

        # A mapping program.
        source = os.path.join(work, 'program.qfs')
        compiled = os.path.join(work, 'program.qf')
        with open(source, 'w', encoding='utf-8') as f:
            f.write(PROGRAM)
        built = subprocess.run([QFBUILD, source, '-o', compiled], capture_output=True, text=True)
        if built.returncode != 0:
            failures.append('FAIL qfbuild: %s' % built.stderr)
        else:
            run = subprocess.run([CLI, 'run', compiled], capture_output=True, env=env,
                                 timeout=300)
            output = run.stdout.decode('utf-8')
            if output != PROGRAM_OUTPUT or run.returncode != 0:
                failures.append('FAIL program\n  expected: %r\n  got (%d): %r\n  stderr: %s'
                                % (PROGRAM_OUTPUT, run.returncode, output,
                                   run.stderr.decode(errors='replace')))
    for f in failures:
        print(f)
    total = len(CALLS) + 7
    print('%d of %d cases failed' % (len(failures), total))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
