"""Drives idlist over a practice without insurance options: imports a CSV of
UPINs, checks the printed log, the written ubtaxids.lst (bytes built here),
the dump and the export."""
import os
import struct
import subprocess
import sys
import tempfile

idlist = sys.argv[1]


def run(*args, code=0):
    p = subprocess.run([idlist, *args], capture_output=True)
    assert p.returncode == code, (args, p.returncode, p.stdout, p.stderr)
    return p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


with tempfile.TemporaryDirectory() as d:
    csv = os.path.join(d, "in.csv")
    with open(csv, "wb") as f:
        f.write(b"EIN,12-3456789,upin,u1\r\nEIN,123456789,UPIN,U1\r\n")
    out, err = run("import", d, csv)
    assert "Cannot process before insurance options file is fixed!" in err, err
    assert out == (
        "INFORMATION: Importing Tax ID list from: %s\r\n"
        "WARNING: Line 2: Tax ID '123456789' already has a UPIN of U1 associated with it\r\n"
        "INFORMATION: Import complete, 2 lines processed with 0 errors, 1 warnings\r\n" % csv
    ), out

    def s(t):
        return bytes([len(t)]) + t

    expected = (
        b"\x01\x00\xff\xff\x01\x00\x0a\x00CTaxIdInfo" + s(b"123456789") + struct.pack("<i", 1)
        + b"\x01\x00\xff\xff\x01\x00\x08\x00CPinInfo" + s(b"U1") + struct.pack("<ii", -1, 1)
    )
    with open(os.path.join(d, "ubtaxids.lst"), "rb") as f:
        assert f.read() == expected

    out, _ = run("dump", os.path.join(d, "ubtaxids.lst"))
    assert out == "123456789 1 EIN\n  UPIN U1 payer=-1\n", out

    exported = os.path.join(d, "out.csv")
    run("export", d, exported)
    with open(exported, "rb") as f:
        assert f.read() == b"EIN,123456789,UPIN,U1\r\n"

    with open(os.path.join(d, "bad.lst"), "wb") as f:
        f.write(expected[:-3])
    _, err = run("dump", os.path.join(d, "bad.lst"), code=1)
    assert "unexpected end" in err, err

    # A name list written by hand: default type 1, "BOB" twice (the type
    # read last holds), names printed in byte order.
    names = os.path.join(d, "ubinsnam.lst")
    with open(names, "wb") as f:
        f.write(struct.pack("<iH", 1, 3) + s(b"BOB") + struct.pack("<i", 0)
                + s(b"ACME CLINIC") + struct.pack("<i", 1) + s(b"BOB") + struct.pack("<i", 1))
    out, _ = run("names-dump", names)
    assert out == "1\nACME CLINIC|1\nBOB|1\n", out
    with open(names, "wb") as f:
        f.write(struct.pack("<iH", 0, 2) + s(b"X"))
    _, err = run("names-dump", names, code=1)
    assert "ubinsnam.lst" in err, err
    # names-import: into a missing list (role 4, ubotbnam.lst), then again
    # with every duplicate skipped or overwritten; odd lines and unknown
    # types are answered Yes (skipped) and shown on stderr.
    nd = os.path.join(d, "names")
    os.mkdir(nd)
    csv = os.path.join(nd, "in.csv")
    with open(csv, "wb") as f:
        f.write(b'"doe, john",person\r\nacme,ORGANIZATION\r\nx,y,z\r\nrobo,Robot\r\n')
    out, err = run("names-import", nd, "4", csv)
    assert out == "0\nACME|1\nDOE, JOHN|0\n", out
    assert "more than two columns" in err and "Robot" in err, err
    with open(os.path.join(nd, "ubotbnam.lst"), "rb") as f:
        assert f.read() == (struct.pack("<iH", 0, 2) + s(b"ACME") + struct.pack("<i", 1)
                            + s(b"DOE, JOHN") + struct.pack("<i", 0))
    with open(csv, "wb") as f:
        f.write(b"acme,Person\r\nnew,Organization\r\n")
    out, _ = run("names-import", nd, "4", csv, "--skip")
    assert out == "0\nACME|1\nDOE, JOHN|0\nNEW|1\n", out
    out, _ = run("names-import", nd, "4", csv, "--overwrite")
    assert out == "0\nACME|0\nDOE, JOHN|0\nNEW|1\n", out
    run("names-import", nd, "9", csv, code=2)
    run("names-import", nd, "4", csv, "--maybe", code=2)
    run("frob", code=2)
print("ok")
