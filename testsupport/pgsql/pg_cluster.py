#!/usr/bin/env python3
"""Starts and stops the PostgreSQL 15 cluster the database tests run against.

    pg_cluster.py start STATE_DIR SCHEMA.sql
    pg_cluster.py stop STATE_DIR

`start` makes a fresh cluster in a temporary folder (owned by the
"postgres" account when run as root: initdb refuses root), listening only on
127.0.0.1 at a free port picked now, creates the role "quor" with a
password and the database "quortest" with the schema, and writes into
STATE_DIR:
    port            the port
    datadir         the cluster's folder
    odbc/odbcinst.ini, odbc/odbc.ini
                    the ODBC configuration the tests name with ODBCSYSINI and
                    ODBCINI: data source "quortest" through psqlODBC's Unicode
                    driver, "quorlite" and "quorlite_retry" through SQLite's
    schema_done     written last: the cluster is ready
`stop` stops the cluster and removes its folder.
"""
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile

PG_BIN = "/usr/lib/postgresql/15/bin"
ODBC_LIB = "/usr/lib/x86_64-linux-gnu/odbc"
ROLE = "quor"
PASSWORD = "Quor-db-15"
DATABASE = "quortest"


def run_as(user, argv, **kw):
    if user is None:
        return subprocess.run(argv, check=True, **kw)
    return subprocess.run(["runuser", "-u", user, "--"] + argv, check=True, **kw)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def stop(state):
    datadir_file = os.path.join(state, "datadir")
    if not os.path.exists(datadir_file):
        return
    with open(datadir_file) as f:
        base = f.read().strip()
    user = "postgres" if os.geteuid() == 0 else None
    data = os.path.join(base, "data")
    if os.path.exists(os.path.join(data, "postmaster.pid")):
        run_as(user, [PG_BIN + "/pg_ctl", "-D", data, "-m", "fast", "-w", "stop"],
               stdout=subprocess.DEVNULL)
    shutil.rmtree(base, ignore_errors=True)
    os.remove(datadir_file)
    for name in ("port", "schema_done"):
        if os.path.exists(os.path.join(state, name)):
            os.remove(os.path.join(state, name))


def start(state, schema):
    stop(state)
    os.makedirs(os.path.join(state, "odbc"), exist_ok=True)
    user = "postgres" if os.geteuid() == 0 else None
    base = tempfile.mkdtemp(prefix="corvix-pg-")
    write(os.path.join(state, "datadir"), base + "\n")
    os.chmod(base, 0o755)
    if user:
        entry = pwd.getpwnam(user)
        os.chown(base, entry.pw_uid, entry.pw_gid)
    data = os.path.join(base, "data")
    run_as(user, [PG_BIN + "/initdb", "-D", data, "-U", "postgres", "-A", "trust",
                  "-E", "UTF8", "--no-sync", "--locale=C"], stdout=subprocess.DEVNULL)
    # Password logins over TCP, so that the descriptions' passwords matter;
    # the local socket stays trusted for setting up.
    write_hba = "local all all trust\nhost all all 127.0.0.1/32 scram-sha-256\n"
    conf = os.path.join(data, "postgresql.conf")
    hba = os.path.join(data, "pg_hba.conf")
    for attempt in range(10):
        port = free_port()
        run_as(user, ["tee", hba], input=write_hba.encode(), stdout=subprocess.DEVNULL)
        settings = ("\nlisten_addresses = '127.0.0.1'\nport = %d\n"
                    "unix_socket_directories = '%s'\nfsync = off\nmax_connections = 200\n"
                    % (port, base))
        run_as(user, ["tee", "-a", conf], input=settings.encode(), stdout=subprocess.DEVNULL)
        started = subprocess.run(
            (["runuser", "-u", user, "--"] if user else []) +
            [PG_BIN + "/pg_ctl", "-D", data, "-l", os.path.join(base, "log"), "-w", "start"],
            stdout=subprocess.DEVNULL)
        if started.returncode == 0:
            break
    else:
        sys.exit("pg_cluster: the cluster did not start")

    psql = [PG_BIN + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", base, "-p", str(port)]
    run_as(user, psql + ["-U", "postgres", "-d", "postgres", "-c",
                         "CREATE ROLE %s LOGIN PASSWORD '%s'" % (ROLE, PASSWORD)])
    run_as(user, psql + ["-U", "postgres", "-d", "postgres", "-c",
                         "CREATE DATABASE %s OWNER %s" % (DATABASE, ROLE)])
    with open(schema, "rb") as f:
        run_as(user, psql + ["-U", ROLE, "-d", DATABASE], input=f.read())

    odbc = os.path.join(state, "odbc")
    # The drivers stay loaded after their last connection closes, so that a
    # leak report can still name the library a block came from.
    write(os.path.join(odbc, "odbcinst.ini"),
          "[PostgreSQL Unicode]\nDriver=%s/psqlodbcw.so\nDontDLClose=1\n\n"
          "[SQLite3]\nDriver=%s/libsqlite3odbc.so\nDontDLClose=1\n" % (ODBC_LIB, ODBC_LIB))
    # Statements are prepared on the client: prepared on the server before
    # its parameters are bound, psqlODBC drops the arguments of a call with a
    # return value ("{? = call f(?)}" reaches the server as f()).
    write(os.path.join(odbc, "odbc.ini"),
          "[%s]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%d\nDatabase=%s\n"
          "UseServerSidePrepare=0\n\n"
          "[quorlite]\nDriver=SQLite3\nDatabase=%s/lite.db\n\n"
          "[quorlite_retry]\nDriver=SQLite3\nDatabase=%s/retry/lite.db\n"
          % (DATABASE, port, DATABASE, state, state))
    write(os.path.join(state, "port"), "%d\n" % port)
    write(os.path.join(state, "schema_done"), "ok\n")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "start":
        start(os.path.abspath(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "stop":
        stop(os.path.abspath(sys.argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
