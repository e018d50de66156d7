#!/usr/bin/env python3
"""Runs XML mappings through `mapper-cli map|mapstr`: mapping files assembled
with qfbuild, an XML input described by an XML structure description mapped to
a message of the mapper's test definition, and a message mapped to an XML
output. Message output is compared with golden bytes; XML output goes through
`xmllint --c14n` and is compared with a golden canonical file; Latin-1 output
is decoded with `iconv`.

usage: mapper_cli_xml_check.py QFBUILD MAPPER_CLI WRITE_TEST_DEFINITIONS
"""
import functools
import os
import select
import socket
import subprocess
import sys
import tempfile

import mapper_cli_support as support

QFBUILD, CLI, WRITE_DEFS = sys.argv[1], sys.argv[2], sys.argv[3]
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'xml')

SOURCE = '(var (m "source" 0 2))'
TARGET = '(var (m "target" 1 2))'


def dot(name, kind, base):
    return '(dot (m "%s" none %d) %s)' % (name, kind, base)


def item(kind, collection, index):
    return '(index %d %s (int %d))' % (kind, collection, index)


def hdr(base):
    return dot('HDR', 2, base)


def assign(target, source):
    return '(assign %s %s)' % (target, source)


# The input: doc (content matched) with a required attribute id and an
# optional attribute cur, both with defaults; head, any number of item, any
# number of street/city groups, an optional net/tax group, an optional choice
# of post or courier, an optional typed variant pay (cash with a required amt,
# or card) and an optional empty element flag.
IN_DESCRIPTION = '''(xmlpcf (version 1 4) (documents "doc")
  (target 1 "doc" (kind 0) (type 0) (flags parseContent) (attr "id" 0 required (default "12"))
    (attr "cur" 0 (default "USD"))
    (child 2 "head") (child 0xC0000003 "item") (child 0xC0000004 "addr#Grp1")
    (child 0x4000000B "tot#Grp1") (child 0x4000000E "ship#Grp1")
    (child 0x40000006 "pay") (child 0x40000005 "flag"))
  (target 2 "head" (kind 0) (type 0))
  (target 3 "item" (kind 0) (type 0))
  (target 4 "addr#Grp" (kind 2) (flags isGroup) (child 7 "street") (child 8 "city"))
  (target 5 "flag" (kind 0) (type 3))
  (target 6 "pay" (kind 4) (type 0) (flags typedVariant) (child 9 "cash") (child 10 "card"))
  (target 7 "street" (kind 0) (type 0))
  (target 8 "city" (kind 0) (type 0))
  (target 9 "cash" (kind 0) (type 0) (attr "amt" 0 required (default "0")))
  (target 10 "card" (kind 0) (type 0))
  (target 11 "tot#Grp" (kind 2) (flags isGroup) (child 12 "net") (child 13 "tax"))
  (target 12 "net" (kind 0) (type 0))
  (target 13 "tax" (kind 0) (type 2))
  (target 14 "ship#Grp" (kind 4) (flags isGroup) (child 15 "post") (child 16 "courier"))
  (target 15 "post" (kind 0) (type 0))
  (target 16 "courier" (kind 0) (type 0)))'''

H05 = dot('H05', 3, hdr(TARGET))
H06 = dot('children', 3, dot('H06', 2, hdr(TARGET)))
H09 = dot('H09', 3, hdr(TARGET))
ITEMS = dot('item', 3, SOURCE)
TOT = dot('tot#Grp1', 2, SOURCE)
CUR = dot('cur', 1, SOURCE)
IN_BODY = ''.join([
    assign(dot('H01', 1, hdr(TARGET)), dot('#PCDATA', 1, dot('head', 2, SOURCE))),
    '(if %s %s (empty))' % (dot('#EmptyExists', 1, dot('flag', 2, SOURCE)),
                            assign(dot('H02', 1, hdr(TARGET)), '(int 1)')),
    assign(dot('H03', 1, hdr(TARGET)), dot('#PCDATA', 1, dot('tax', 2, TOT))),
    assign(dot('AMT01', 1, dot('H04', 2, hdr(TARGET))),
           dot('#PCDATA', 1, dot('courier', 2, dot('ship#Grp1', 4, SOURCE)))),
    assign(item(1, H05, 0), dot('#PCDATA', 1, item(2, ITEMS, 0))),
    assign(item(1, H05, 1), dot('#PCDATA', 1, item(2, ITEMS, 2))),
    assign(item(1, H06, 0), dot('#PCDATA', 1, dot('net', 2, TOT))),
    assign(dot('H07', 1, hdr(TARGET)), dot('id', 1, SOURCE)),
    # An assignment from an attribute the input lacks writes nothing, default
    # or not; an expression that reads it takes the default.
    assign(item(1, H06, 1), CUR),
    assign(dot('AMT01', 1, dot('H08', 2, hdr(TARGET))), '(concat (string "") %s)' % CUR),
    assign(item(1, H09, 0),
           dot('#PCDATA', 1, dot('city', 2, item(2, dot('addr#Grp1', 3, SOURCE), 0)))),
    assign(item(1, H09, 1), dot('amt', 1, dot('cash', 2, dot('pay', 4, SOURCE)))),
])

IN_PROGRAM = ('(quorfile (version 1 6) (kinds 1 0) (pairs (pair "doc" "ORDER")) (doctype -1 "" "")'
              ' (section "InputPCF" %s) (section "OutputPCF" (file "mapper.pcf"))'
              ' (declarations (entry "maindoc" (procedure "maindoc" 4 (texts)'
              ' (params (m "source" 0 2) (m "target" 1 2)) %s))))' % (IN_DESCRIPTION, IN_BODY))

# The output: order with a required attribute id (default 1), an optional
# attribute note, head, one or more item and an optional tail.
OUT_DESCRIPTION = '''(xmlpcf (version 1 4) (documents "order")
  (target 1 "order" (kind 0) (type 0) (attr "id" 0 required (default "1")) (attr "note" 0)
    (child 2 "head") (child 0x80000003 "item") (child 0x40000004 "tail"))
  (target 2 "head" (kind 0) (type 0))
  (target 3 "item" (kind 0) (type 0))
  (target 4 "tail" (kind 0) (type 0)))'''

OUT_ITEMS = dot('item', 3, TARGET)
H01 = dot('H01', 1, hdr(SOURCE))
# Written out of description order: tail, the second item, the first, head.
OUT_BODY = ''.join([
    assign(dot('#PCDATA', 1, dot('tail', 2, TARGET)), H01),
    assign(dot('#PCDATA', 1, item(2, OUT_ITEMS, 1)), item(1, dot('H09', 3, hdr(SOURCE)), 0)),
    assign(dot('#PCDATA', 1, item(2, OUT_ITEMS, 0)), item(1, dot('H05', 3, hdr(SOURCE)), 0)),
    assign(dot('#PCDATA', 1, dot('head', 2, TARGET)), H01),
    assign(dot('note', 1, TARGET), H01),
])

OUT_PROGRAM = ('(quorfile (version 1 6) (kinds 0 1) (pairs (pair "INVOICE" "order")) (doctype -1 "" "")'
               ' (section "InputPCF" (file "mapper.pcf")) (section "OutputPCF" %s)'
               ' (declarations (entry "mainINVOICE" (procedure "mainINVOICE" 4 (texts)'
               ' (params (m "source" 0 2) (m "target" 1 2)) %s))))' % (OUT_DESCRIPTION, OUT_BODY))

MESSAGE = 'HDR*\u00e9<&*1*2*x:1*r*a|b*3**q~LIN*one*1~'

checks = support.Checks(CLI)
check, run, read = checks.check, checks.run, support.read


def main():
    with tempfile.TemporaryDirectory() as tmp:
        maps = support.build_maps(QFBUILD, WRITE_DEFS, tmp,
                                  (('in', IN_PROGRAM), ('out', OUT_PROGRAM)))
        put = functools.partial(support.write, tmp)

        # ---- XML input ----
        out = os.path.join(tmp, 'in.out')
        check('xml to message', run(['map', maps['in'], os.path.join(DATA, 'orders_in.xml'), out]),
              ('', 0))
        # A UTF-8 input gives UTF-8 output with a byte-order mark. The golden:
        # H01 head, H02 1 for the flag, H03 tax, H04 the courier, H05 the first
        # and third item, H06 net alone (cur is absent), H07 id, H08 cur's
        # default, H09 the first city and cash's amount.
        check('xml to message: bytes', read(out),
              b'\xef\xbb\xbf' + read(os.path.join(DATA, 'orders_in.golden')))

        # A value holding a separator of the message (X12 has no escape for
        # them) would write segments nobody mapped: it is an error of the
        # run naming the field, stopping it with stop-on-error, and the file
        # does not hold it either way.
        with open(os.path.join(DATA, 'orders_in.xml'), 'rb') as f:
            evil = f.read().replace(b'<head>H&#233;</head>', b'<head>EVIL~LIN*INJECTED*9~HDR*X</head>')
        source = put('evil.xml', evil)
        refused = ('1015 Mapping Error: Invalid characters in field HDR/H01: the value holds a '
                   'separator of the output message and is not written\n')
        golden = read(os.path.join(DATA, 'orders_in.golden'))
        for stop, status in (('on', 1), ('off', 0)):
            target = os.path.join(tmp, 'evil-%s.out' % stop)
            check('separator in a value, stop-on-error %s' % stop,
                  run(['map', maps['in'], source, target, '--stop-on-error', stop]),
                  (refused, status))
            check('separator in a value, stop-on-error %s: the file' % stop, read(target),
                  b'\xef\xbb\xbf' + golden.replace('HDR*Hé*'.encode('utf-8'), b'HDR**'))

        broken = b'<doc><head>x</head>'
        check('5009', run(['map', maps['in'], put('broken.xml', broken), out]),
              ('5009 Input Error: Premature end of data in tag doc line 1 ( <doc><head>x</head> )\n', 1))
        check('5001', run(['mapstr', maps['in']], broken),
              ('5001 Input Error: Premature end of data in tag doc line 1 ( <doc><head>x</head> )\n', 1))
        check('5008', run(['map', maps['in'], put('other.xml', b'<other/>'), out]),
              ("5008 Input Fatal Error: Given input document isn't of known type ( other )\n", 1))
        check('5004', run(['mapstr', maps['in']], b'<other/>'),
              ("5004 Input Fatal Error: Given input document isn't of known type ( other )\n", 1))
        # A file that does not exist is a failed load with the system's reason.
        missing = os.path.join(tmp, 'missing.xml')
        check('missing input', run(['map', maps['in'], missing, out]),
              ('5009 Input Error: No such file or directory\n', 1))
        # A DOCTYPE naming a DTD on the network: nothing is fetched and the
        # input maps.
        check('doctype not fetched',
              run(['mapstr', maps['in']],
                  b'<!DOCTYPE doc SYSTEM "http://127.0.0.1:9/x.dtd"><doc id="9"><head>x</head></doc>'),
              ('HDR*x******9*USD*~\n', 0))

        # Neither a DTD on the network nor one on disk is read: a listener
        # that the URL names sees no connection, and the attribute default the
        # file declares is not the one the mapping gets.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(('127.0.0.1', 0))
        listener.listen(4)
        dtd = put('doc.dtd', b'<!ATTLIST doc cur CDATA "DTD">')
        try:
            for name, system in (('network', 'http://127.0.0.1:%d/doc.dtd' % listener.getsockname()[1]),
                                 ('file', 'file://' + dtd), ('path', dtd)):
                data = ('<!DOCTYPE doc SYSTEM "%s"><doc id="9"><head>x</head></doc>' % system).encode()
                check('DTD on the %s not read' % name, run(['mapstr', maps['in']], data),
                      ('HDR*x******9*USD*~\n', 0))
            # A connection attempt would wait in the listener's backlog.
            check('no connection to the DTD URL', select.select([listener], [], [], 0)[0], [])
        finally:
            listener.close()

        # The declared input encoding decides the message output's encoding:
        # none and "UTF-8" are UTF-8 (with a byte-order mark), ISO-8859-1 is
        # the ANSI code page, any other name falls back to UCS-2.
        body = '<doc id="9"><head>\u00e9</head></doc>'
        expected_text = 'HDR*\u00e9******9*USD*~'
        cases = (
            ('none', body.encode('utf-8'), '', b'\xef\xbb\xbf' + expected_text.encode('utf-8')),
            ('utf-8', ('<?xml version="1.0" encoding="UTF-8"?>' + body).encode('utf-8'), '',
             b'\xef\xbb\xbf' + expected_text.encode('utf-8')),
            ('latin-1', ('<?xml version="1.0" encoding="ISO-8859-1"?>' + body).encode('latin-1'),
             '', expected_text.encode('cp1252')),
            ('windows-1252',
             ('<?xml version="1.0" encoding="windows-1252"?>' + body).encode('cp1252'),
             '1154 Output Error: Cannot use encoding scheme of input for output encoding as it is'
             ' not supported (defaulting to Unicode)\n',
             b'\xff\xfe' + expected_text.encode('utf-16-le')),
        )
        for name, data, errors, expected in cases:
            target = os.path.join(tmp, 'enc-%s.out' % name)
            check('input encoding %s' % name,
                  run(['map', maps['in'], put('enc-%s.xml' % name, data), target]), (errors, 0))
            check('input encoding %s: bytes' % name, read(target), expected)

        # ---- XML output ----
        message = put('message.txt', MESSAGE.encode('utf-8'))
        golden = read(os.path.join(DATA, 'order_out.c14n'))
        xml_out = os.path.join(tmp, 'order.xml')
        check('message to xml', run(['map', maps['out'], message, xml_out]), ('', 0))
        canonical = subprocess.run(['xmllint', '--c14n', xml_out], capture_output=True, check=True)
        check('message to xml: canonical', canonical.stdout, golden)
        check('message to xml: declaration', read(xml_out).split(b'\r\n')[0], b'<?xml version="1.0"?>')
        check('no placeholder left', b'C__Unknown_Variant__' in read(xml_out), False)

        text, status = run(['mapstr', maps['out']], MESSAGE.encode('utf-8'))
        check('mapstr status', status, 0)
        check('mapstr gives the same document', text.encode('utf-8'), read(xml_out) + b'\n')

        latin = os.path.join(tmp, 'latin.xml')
        check('latin-1 output',
              run(['map', maps['out'], message, latin, '--encoding', 'other:ISO-8859-1']), ('', 0))
        data = read(latin)
        check('latin-1 declaration', data.split(b'\r\n')[0],
              b'<?xml version="1.0" encoding="ISO-8859-1"?>')
        check('latin-1 bytes: one byte for e-acute', b'\xe9' in data and b'\xc3\xa9' not in data, True)
        decoded = subprocess.run(['iconv', '-f', 'ISO-8859-1', '-t', 'UTF-8', latin],
                                 capture_output=True, check=True).stdout
        check('latin-1 through iconv', decoded, read(xml_out).replace(
            b'<?xml version="1.0"?>', b'<?xml version="1.0" encoding="ISO-8859-1"?>'))
        canonical = subprocess.run(['xmllint', '--c14n', latin], capture_output=True, check=True)
        check('latin-1 canonical', canonical.stdout, golden)

        check('unknown encoding name',
              run(['map', maps['out'], message, latin, '--encoding', 'other:NOPE']),
              ('1151 Input Error: Output encoding scheme not recognised by XML DOM - NOPE\n', 1))

        # Characters XML cannot hold, in element text (tail, head) and in an
        # attribute (note): each write is refused with 2053 naming the
        # character and where it was to go. With stop-on-error off the run
        # goes on without them; on, the first stops it. Whatever is written
        # parses. Tab, line feed, carriage return and a character beyond the
        # first 65,536 pass. The inputs are UCS-2, so that a lone surrogate
        # and U+0000 reach the mapping as they are.
        template = 'HDR*%s*1*2*x:1*r*a|b*3**q~LIN*one*1~'
        refused = (('U+0007', 'bell\x07'), ('U+001F', 'us\x1f'), ('U+D800', 'lone \ud800'),
                   ('U+FFFE', 'not \ufffe'))
        accepted = (('tab', 'a\tb'), ('line feed', 'a\nb'), ('carriage return', 'a\rb'),
                    ('U+1F600', 'smile \U0001F600'))
        for code, h01 in refused + accepted:
            data = b'\xff\xfe' + (template % h01).encode('utf-16-le', 'surrogatepass')
            source = put('chars/%s.txt' % code.replace(' ', '-'), data)
            for stop in ('off', 'on'):
                target = os.path.join(tmp, 'chars', '%s-%s.xml' % (code.replace(' ', '-'), stop))
                text, status = run(['map', maps['out'], source, target, '--stop-on-error', stop])
                if (code, h01) in accepted:
                    check('%s passes, stop-on-error %s' % (code, stop), (text, status), ('', 0))
                    document = subprocess.run(['xmllint', '--c14n', target], capture_output=True)
                    want = h01.replace('\r', '&#xD;').encode('utf-8')
                    check('%s kept, stop-on-error %s' % (code, stop),
                          (document.returncode, b'<head>' + want + b'</head>' in document.stdout),
                          (0, True))
                    continue
                lines = ['2053 Mapping Error: Unexpected XML DOM error occured: the character %s '
                         'cannot be written in XML (%s)' % (code, where)
                         for where in ('/order/tail', '/order/head', '/order/@note')]
                if stop == 'on':
                    check('%s stops the run' % code, (text, status), (lines[0] + '\n', 1))
                else:
                    check('%s recorded, the run goes on' % code, (text, status),
                          ('\n'.join(lines) + '\n', 0))
                if os.path.exists(target):
                    parsed = subprocess.run(['xmllint', '--noout', target], capture_output=True)
                    check('%s, stop-on-error %s: the file parses' % (code, stop),
                          (parsed.returncode, parsed.stderr), (0, b''))

        # U+0000 before the end of the input is reported with its offset
        # (2053), and nothing after it is lost: with stop-on-error off the
        # whole text is read, and the zero is then refused by the XML output
        # like any character XML cannot hold; on, the input is refused.
        nul = put('chars/U+0000.txt',
                  b'\xff\xfe' + (template % 'nul\x00x').encode('utf-16-le'))
        nul_out = os.path.join(tmp, 'chars', 'U+0000.xml')
        check('U+0000 before the end, stop-on-error off',
              run(['map', maps['out'], nul, nul_out, '--stop-on-error', 'off']),
              ('2053 Input Error: The input holds a zero character at byte 16, before its end'
               ' ( %s )\n' % nul +
               '\n'.join('2053 Mapping Error: Unexpected XML DOM error occured: the character '
                         'U+0000 cannot be written in XML (%s)' % where
                         for where in ('/order/tail', '/order/head', '/order/@note')) + '\n', 0))
        document = subprocess.run(['xmllint', '--c14n', nul_out], capture_output=True)
        check('U+0000: the fields after it are read, in a file that parses',
              (document.returncode, b'<item>q</item>' in document.stdout), (0, True))
        os.remove(nul_out)
        check('U+0000 before the end, stop-on-error on',
              run(['map', maps['out'], nul, nul_out, '--stop-on-error', 'on']),
              ('2053 Input Error: The input holds a zero character at byte 16, before its end'
               ' ( %s )\n' % nul, 1))
        check('U+0000, stop-on-error on: no output', os.path.exists(nul_out), False)

        # A four-byte UTF-8 character makes the input UTF-8, and the XML output
        # keeps it.
        smile = put('smile.txt', (template % 'smile \U0001F600').encode('utf-8'))
        smile_out = os.path.join(tmp, 'smile.xml')
        check('emoji message to xml', run(['map', maps['out'], smile, smile_out]), ('', 0))
        check('emoji kept', '<head>smile \U0001F600</head>'.encode('utf-8') in read(smile_out),
              True)
        check('emoji output declares no other encoding', read(smile_out).split(b'\r\n')[0],
              b'<?xml version="1.0"?>')

        # A full device is a failed save with its reason; the device stays a
        # device.
        if os.path.exists('/dev/full'):
            check('/dev/full', run(['map', maps['out'], message, '/dev/full']),
                  ('1050 Output Fatal Error: the document could not be saved to "/dev/full": '
                   'No space left on device ( /dev/full )\n', 1))
            check('/dev/full stays a device', os.path.isfile('/dev/full'), False)

    checks.finish()


main()
