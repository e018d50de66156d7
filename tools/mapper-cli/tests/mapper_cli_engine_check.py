#!/usr/bin/env python3
"""Runs whole mappings through `mapper-cli details|map|mapstr|mapdir`: mapping
files assembled with qfbuild over the mapper's test definition, and each
case's standard output, exit status and output files compared with what is
written here. Encoded output files are compared with bytes that Python's own
codecs write.

usage: mapper_cli_engine_check.py QFBUILD MAPPER_CLI WRITE_TEST_DEFINITIONS
"""
import functools
import os
import sys
import tempfile

import mapper_cli_support as support

QFBUILD, CLI, WRITE_DEFS = sys.argv[1], sys.argv[2], sys.argv[3]

COPY_H01 = ('(assign (dot (m "H01" none 1) (dot (m "HDR" none 2) (var (m "target" 1 2))))'
            ' (dot (m "H01" none 1) (dot (m "HDR" none 2) (var (m "source" 0 2)))))')


def program(body=COPY_H01, pairs='(pair "INVOICE" "ORDER")', globals_='', entries=''):
    return ('(quorfile (version 1 6) (kinds 0 0) (pairs %s) (doctype -1 "" "")'
            ' (section "InputPCF" (file "mapper.pcf")) (section "OutputPCF" (file "mapper.pcf"))'
            ' (declarations (entry "mainINVOICE" (procedure "mainINVOICE" 4 (texts)'
            ' (params (m "source" 0 2) (m "target" 1 2)) %s))%s)%s)'
            % (pairs, body, entries, globals_))


PROGRAMS = {
    'copy': program(),
    'nopairs': program(pairs=''),
    'orderonly': program(pairs='(pair "ORDER" "ORDER")'),
    'fatal': program(COPY_H01 + '(error "first" 10001 1) (error "fatal" 10002 2)'),
    # A function calling itself inside 30 nested operators.
    'deep': program('(debug "" (call "f" (int 0)))',
                    entries='(entry "f" (function "f" "int" (texts) (params (m "n" 0 1)) %s))'
                    % ('(add (int 0) ' * 30 + '(call "f" (var (m "n" 0 1)))' + ')' * 30)),
    'globals': program(globals_=' (globals (global "gs" "string" (string "x"))'
                                ' (global "gi" "int" (int 5)))'),
}

VALID = 'HDR*%s*1*2*x:1*r*a|b*3**q~LIN*one*1~'
INVALID = b'HDR*A~LIN*one*1~'
OUT = 'HDR*%s********~'

checks = support.Checks(CLI)
check, run, read = checks.check, checks.run, support.read


def main():
    with tempfile.TemporaryDirectory() as tmp:
        maps = support.build_maps(QFBUILD, WRITE_DEFS, tmp, PROGRAMS.items())
        put = functools.partial(support.write, tmp)

        header = 'Mapping from Velmira 3 documents, to Velmira 3 documents.\r\n'
        # details
        check('details', run(['details', maps['copy']]), (header + 'INVOICE -> ORDER\r\n', 0))
        check('details without pairs', run(['details', maps['nopairs']]), (header, 0))
        missing = os.path.join(tmp, 'missing.qf')
        check('details of a missing file', run(['details', missing]),
              ('Mapping from Unknown documents, to Unknown documents.\r\n'
               '1002 Definition Fatal Error: Could not load Quor code from file ( %s )\n' % missing, 1))

        # map: validation errors kept without stop-on-error, failure with it
        bad = put('bad.txt', INVALID)
        out = os.path.join(tmp, 'bad.out')
        text, status = run(['map', maps['copy'], bad, out, '--stop-on-error', 'off'])
        lines = text.splitlines()
        check('6007 kept: status', status, 0)
        check('6007 kept: entries', bool(lines) and all(l.startswith('6007 Input Error: ') for l in lines), True)
        check('6007 kept: output', read(out), (OUT % 'A').encode())
        check('6007 with stop-on-error', run(['map', maps['copy'], bad, out])[1], 1)

        good = put('good.txt', (VALID % 'A').encode())
        check('6008', run(['map', maps['orderonly'], good, out]),
              ("6008 Input Fatal Error: Given input document isn't of a known type for this "
               'mapping ( INVOICE )\n', 1))
        check('6009', run(['mapstr', maps['orderonly']], (VALID % 'A').encode()),
              ("6009 Input Fatal Error: Given input document isn't of a known type for this "
               'mapping ( INVOICE )\n', 1))
        check('6004', run(['mapstr', maps['copy']], b'nothing'),
              ('6004 Input Fatal Error: Could not parse input string ( nothing )\n', 1))
        check('mapstr', run(['mapstr', maps['copy']], (VALID % 'A').encode()), (OUT % 'A' + '\n', 0))

        # A run stopped by a fatal error fails with stop-on-error off too, and
        # the output is still written.
        fatal_out = os.path.join(tmp, 'fatal.out')
        check('fatal run', run(['map', maps['fatal'], good, fatal_out, '--stop-on-error', 'off']),
              ('10002 Mapping Fatal Error: [USER ERROR] fatal\n'
               '10001 Mapping Error: [USER ERROR] first\n', 1))
        check('fatal run output', read(fatal_out), (OUT % 'A').encode())

        # Runaway recursion through nested operators stops the mapping with
        # 2022, in the host process too, never a signal.
        check('deep recursion', run(['map', maps['deep'], good, os.path.join(tmp, 'deep.out')]),
              ('2022 Mapping Error: Maximum recursion depth exceeded in function "f"\n', 1))

        # A full device is a failed write with the system's reason.
        if os.path.exists('/dev/full'):
            check('/dev/full', run(['map', maps['copy'], good, '/dev/full']),
                  ('1050 Output Fatal Error: Could not write output file: No space left on device'
                   ' ( /dev/full )\n', 1))

        # Globals: a long for a string global has no effect; a string for an
        # int global fails.
        check('long for a string global',
              run(['map', maps['globals'], good, out, '--global', 'gs=i:7', '--show-global', 'gs',
                   '--global', 'gi=i:9', '--show-global', 'gi']),
              ('gs = string x\ngi = long 9\n', 0))
        check('string for an int global',
              run(['map', maps['globals'], good, out, '--global', 'gi=s:7']), ('', 1))

        # Encodings: output as the input came, or as chosen.
        def encoding_case(name, data, expected, *options, errors=''):
            path = put('enc/' + name, data)
            target = os.path.join(tmp, 'enc', name + '.out')
            text, status = run(['map', maps['copy'], path, target, '--stop-on-error', 'off'] + list(options))
            check('encoding %s: status' % name, (text, status), (errors, 0))
            if status == 0:
                check('encoding %s: bytes' % name, read(target), expected)

        valid_e = VALID % '\u00e9'
        out_e = OUT % '\u00e9'
        encoding_case('fe-ff', b'\xfe\xff' + valid_e.encode('utf-16-be'),
                      b'\xfe\xff' + out_e.encode('utf-16-be'))
        encoding_case('ff-fe', b'\xff\xfe' + valid_e.encode('utf-16-le'),
                      b'\xff\xfe' + out_e.encode('utf-16-le'))
        encoding_case('le-no-bom', valid_e.encode('utf-16-le'), out_e.encode('utf-16-le'))
        encoding_case('be-no-bom', valid_e.encode('utf-16-be'), out_e.encode('utf-16-be'))
        encoding_case('utf-8', valid_e.encode('utf-8'), out_e.encode('utf-8'))
        encoding_case('utf-8-bom', valid_e.encode('utf-8-sig'), out_e.encode('utf-8-sig'))
        encoding_case('latin', valid_e.encode('cp1252'), out_e.encode('cp1252'))
        # A four-byte sequence makes the file UTF-8 like any other, and the
        # output keeps its four bytes.
        encoding_case('four-byte', (VALID % 'smile \U0001F600').encode('utf-8'),
                      (OUT % 'smile \U0001F600').encode('utf-8'))
        encoding_case('to-utf8', valid_e.encode('cp1252'), out_e.encode('utf-8-sig'),
                      '--encoding', 'utf8')
        encoding_case('to-ucs2-no-bom', valid_e.encode('utf-8'), out_e.encode('utf-16-le'),
                      '--encoding', 'ucs2', '--bom', 'off')
        # Scan length -5 takes every file without a byte-order mark as
        # ISO-8859-1.
        encoding_case('scan-0', valid_e.encode('utf-8'),
                      (OUT % valid_e.encode('utf-8')[4:6].decode('cp1252')).encode('utf-8-sig'),
                      '--scan-length', '-5', '--encoding', 'utf8')
        # A zero at offset 12 is not seen by a scan of 10 bytes.
        encoding_case('scan-10', b'HDR*A*1*2**~\x00', (OUT % 'A').encode('cp1252'),
                      '--scan-length', '10',
                      errors='6007 Input Error: Required field missing ( HDR/H04 )\n'
                      '6007 Input Error: Required field missing ( HDR/H09 )\n')
        # A surrogate pair at code units 2047 and 2048 of the output.
        long_h01 = 'a' * 2043 + '\U0001F600'
        encoding_case('surrogates', (VALID % long_h01).encode('utf-8-sig'),
                      (OUT % long_h01).encode('utf-8-sig'),
                      errors='6007 Input Error: Field too long: 2045 > 80 ( HDR/H01 )\n')
        check('other for a message output',
              run(['map', maps['copy'], good, out, '--encoding', 'other:X']),
              ('1152 Input Error: Encoding not supported for EDI outputs (Ascii, UTF-8, USC2 '
               'supported)\n', 1))

        # mapdir
        indir = os.path.join(tmp, 'in')
        put('in/claims.edi', (VALID % 'c').encode())
        put('in/zz.edi', b'garbage')
        put('in/a.b.c', (VALID % 'a').encode())
        # A sub-directory sorting between the files is neither mapped nor counted.
        put('in/b-sub/x.edi', (VALID % 'x').encode())
        for fmt, names in (('%n.out', {'claims.out': 'c', 'a.out': 'a'}),
                           ('out%i.txt', {'out1.txt': 'a', 'out2.txt': 'c'}),
                           ('%n%e', {'ab.c': 'a', 'claimsedi': 'c'}),
                           ('', {'a.b.c': 'a', 'claims.edi': 'c'})):
            outdir = tempfile.mkdtemp(dir=tmp)
            text, status = run(['mapdir', maps['copy'], indir, '*', outdir, fmt])
            check('mapdir %s' % fmt, (text, status),
                  ('6006 Input Fatal Error: Could not parse input file [ zz.edi ] ( %s\\zz.edi )\n'
                   % indir, 0))
            for name, value in names.items():
                path = os.path.join(outdir, name)
                check('mapdir %s %s' % (fmt, name),
                      read(path) if os.path.exists(path) else None, (OUT % value).encode())
            check('mapdir %s: files' % fmt, sorted(os.listdir(outdir)), sorted(names))
        check('mapdir none matching', run(['mapdir', maps['copy'], indir, '*.none', outdir, '']),
              ('1055 Input Fatal Error: Search of input directory failed\n', 1))
        os.makedirs(os.path.join(tmp, 'empty'))
        check('mapdir empty', run(['mapdir', maps['copy'], os.path.join(tmp, 'empty'), '*', outdir, '']),
              ('', 0))

    checks.finish()


main()
