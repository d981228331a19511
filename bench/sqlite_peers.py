#!/usr/bin/env python3
"""SQLite's figures beside the store's, on the same rows: the generated store of
1,000,000 records (bench/generated.h) exported to CSV by quorbanel-export and imported
by bench/sqlite_import.sh into a table with an index on each of the three indexed
columns. Then, each the median of several runs with the database in the page cache:
PRAGMA quick_check, a scan of the fourteen name-line columns for a text no row holds
(LIKE, which ignores case, and GLOB, which does not, as the trawl does not), REINDEX,
and one-row INSERT, DELETE and UPDATE of an indexed column with synchronous=FULL under a
rollback journal and under WAL. quick_check and the LIKE scan are also timed with the
database's file dropped from the page cache first (posix_fadvise DONTNEED).

Usage: bench/sqlite_peers.py BUILD [RUNS]   (BUILD: the build folder, e.g. build)
Needs Debian's sqlite3 for the import and python3's sqlite3 module for the rest. The
files live in $QUORBANEL_BENCH_DIR (default /tmp/quorbanel-bench)."""
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time

RECORDS = 1000000


def bench_dir():
    return os.environ.get("QUORBANEL_BENCH_DIR") or "/tmp/quorbanel-bench"


def store(build):
    """The generated store, made as bench/generated.cpp makes it when it is missing."""
    d = os.path.join(bench_dir(), "n%d" % RECORDS)
    if os.path.exists(os.path.join(d, "db/contacts.nad")) and not os.path.exists(os.path.join(d, ".making")):
        return d
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    open(os.path.join(d, ".making"), "w").close()
    subprocess.run([os.path.join(build, "tools/quorbanel-init"), d], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(build, "tools/quorbanel-gen"), str(RECORDS), d], check=True,
                   stdout=subprocess.DEVNULL)
    os.remove(os.path.join(d, ".making"))
    return d


def csv_of(build, d):
    out = os.path.join(bench_dir(), "sqlite", "store%d.csv" % RECORDS)
    if not os.path.exists(out):
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run([os.path.join(build, "tools/companions/quorbanel-export"), d, out + ".part"], check=True,
                       stdout=subprocess.DEVNULL)
        os.rename(out + ".part", out)
    return out


def evict(path):
    for p in (path, path + "-wal", path + "-shm", path + "-journal"):
        if os.path.exists(p):
            fd = os.open(p, os.O_RDONLY)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(fd)


def timed(f):
    t = time.perf_counter()
    f()
    return time.perf_counter() - t


def median_of(runs, f, before=None):
    times = []
    for _ in range(runs):
        if before:
            before()
        times.append(timed(f))
    return statistics.median(times)


def show(what, seconds):
    unit, value = ("ms", seconds * 1e3)
    print("%-52s %10.2f %s" % (what, value, unit), flush=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    if not shutil.which("sqlite3"):
        sys.exit("sqlite3 (Debian's sqlite3) is not installed: the import needs it")
    csv = csv_of(build, store(build))
    db = os.path.join(bench_dir(), "sqlite", "store%d.db" % RECORDS)
    for p in (db, db + "-wal", db + "-shm", db + "-journal"):
        if os.path.exists(p):
            os.remove(p)
    here = os.path.dirname(os.path.abspath(__file__))
    print("SQLite %s, %d rows, %d runs each (medians)" % (sqlite3.sqlite_version, RECORDS, runs))
    show(".import of the CSV into the indexed table",
         timed(lambda: subprocess.run([os.path.join(here, "sqlite_import.sh"), csv, db], check=True)))
    con = sqlite3.connect(db, isolation_level=None)
    con.execute("PRAGMA synchronous=FULL")
    cols = [r[1] for r in con.execute("PRAGMA table_info(t)")][:14]  # the fourteen name lines
    rows = con.execute("SELECT count(*) FROM t").fetchone()[0]
    if rows != RECORDS - 100:  # the generated store deletes 100 of its records
        print("(the table holds %d rows)" % rows)

    def quick():
        if con.execute("PRAGMA quick_check").fetchone()[0] != "ok":
            sys.exit("quick_check found problems")

    def scan(op, pattern):
        where = " OR ".join('"%s" %s ?' % (c, op) for c in cols)
        sql = "SELECT count(*) FROM t WHERE " + where
        return lambda: con.execute(sql, [pattern] * len(cols)).fetchone()

    con.execute("SELECT count(*) FROM t").fetchone()
    quick()  # the whole file into the page cache
    show("PRAGMA quick_check", median_of(runs, quick))
    show("scan of 14 name columns, LIKE '%no such text%'", median_of(runs, scan("LIKE", "%no such text%")))
    show("scan of 14 name columns, GLOB '*no such text*'", median_of(runs, scan("GLOB", "*no such text*")))
    show("REINDEX", median_of(runs, lambda: con.execute("REINDEX")))
    show("PRAGMA quick_check, file evicted first", median_of(runs, quick, lambda: evict(db)))
    show("LIKE scan, file evicted first", median_of(runs, scan("LIKE", "%no such text%"), lambda: evict(db)))
    quick()
    values = ",".join("?" * len([r for r in con.execute("PRAGMA table_info(t)")]))
    width = len(values.split(","))
    for mode in ("DELETE", "WAL"):
        con.execute("PRAGMA journal_mode=%s" % mode).fetchone()
        name = "rollback journal" if mode == "DELETE" else "WAL"
        made = []
        show("INSERT of one row, synchronous=FULL, %s" % name,
             median_of(runs * 4, lambda: made.append(
                 con.execute("INSERT INTO t VALUES(%s)" % values, ["NEW"] * width).lastrowid)))
        ids = list(made)
        k = [0]

        def update():
            con.execute('UPDATE t SET "SEARCH CODE"=? WHERE rowid=?', ["ZZZ%d" % k[0], ids[k[0] % len(ids)]])
            k[0] += 1

        show("UPDATE of SEARCH CODE, synchronous=FULL, %s" % name, median_of(runs * 4, update))
        show("DELETE of one row, synchronous=FULL, %s" % name,
             median_of(len(ids), lambda: con.execute("DELETE FROM t WHERE rowid=?", [ids.pop()])))
        con.execute("PRAGMA wal_checkpoint(TRUNCATE)") if mode == "WAL" else None
    con.execute("PRAGMA journal_mode=DELETE").fetchone()
    con.close()


if __name__ == "__main__":
    main()
