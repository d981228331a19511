#!/usr/bin/env python3
"""SQLite's figures for the store's interactive actions and its rebuild, beside
store_bench and letters_bench: a table of the CSV export's columns holding 1,000,000
rows, with an index on each of the columns the store indexes (SEARCH CODE, POSTAL CODE,
PHONE NUMBER), made by sqlite_import.sh. Each statement runs in its own transaction with
synchronous=FULL, in rollback-journal mode (SQLite's default) and in WAL mode:

  INSERT        a new row (NEW)
  DELETE        a row by its rowid (DELETE)
  UPDATE index  the SEARCH CODE of a row (the save of an indexed line)
  UPDATE plain  the Street of a row (the save of a plain line)
  REINDEX       the three indexes (REBUILD)

Prints the median and the quartiles of each in milliseconds.
Usage: sqlite_ops.py FILE.csv WORKDIR [REPEATS]  (FILE.csv: bench/generated.h's generatedCsv)
"""
import os
import random
import sqlite3
import statistics
import subprocess
import sys
import time


def timed(con, sql, args=()):
    t = time.perf_counter()
    con.execute(sql, args)
    return (time.perf_counter() - t) * 1000


def show(name, mode, ms):
    q = statistics.quantiles(ms, n=4) if len(ms) > 1 else [ms[0]] * 3
    print(f"sqlite {mode:8} {name:13} median {statistics.median(ms):8.3f} ms  "
          f"quartiles {q[0]:.3f}-{q[2]:.3f} ms  runs {len(ms)}", flush=True)


def main():
    csv, work = sys.argv[1], sys.argv[2]
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    os.makedirs(work, exist_ok=True)
    db = os.path.join(work, "ops.db")
    made = db + ".made"
    if not os.path.exists(made):
        for p in (db, db + "-wal", db + "-shm", db + "-journal"):
            if os.path.exists(p):
                os.remove(p)
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run(["sh", os.path.join(here, "sqlite_import.sh"), csv, db], check=True)
        open(made, "w").close()
    rng = random.Random(7)
    for mode in ("DELETE", "WAL"):
        con = sqlite3.connect(db, isolation_level=None)  # autocommit: one transaction a statement
        con.execute(f"PRAGMA journal_mode={mode}")
        con.execute("PRAGMA synchronous=FULL")
        con.execute("SELECT count(*) FROM t").fetchone()  # the file in the page cache
        cols = [r[1] for r in con.execute("PRAGMA table_info(t)")]
        row = con.execute("SELECT * FROM t WHERE rowid = 1").fetchone()
        top = con.execute("SELECT max(rowid) FROM t").fetchone()[0]
        marks = ",".join("?" * len(cols))
        ins, dele, upi, upp = [], [], [], []
        for k in range(repeats):
            ins.append(timed(con, f"INSERT INTO t VALUES ({marks})", row))
            made_id = con.execute("SELECT last_insert_rowid()").fetchone()[0]
            dele.append(timed(con, "DELETE FROM t WHERE rowid = ?", (made_id,)))
            r = rng.randint(1, top)
            upi.append(timed(con, 'UPDATE t SET "SEARCH CODE" = ? WHERE rowid = ?',
                             ("ZZZZ%06d" % k if k % 2 else "0%06d" % k, r)))
            upp.append(timed(con, 'UPDATE t SET "Street" = ? WHERE rowid = ?', ("%d High Street" % k, r)))
        show("INSERT", mode, ins)
        show("DELETE", mode, dele)
        show("UPDATE index", mode, upi)
        show("UPDATE plain", mode, upp)
        show("REINDEX", mode, [timed(con, "REINDEX") for _ in range(3)])
        con.execute("PRAGMA journal_mode=DELETE")
        con.close()


if __name__ == "__main__":
    main()
