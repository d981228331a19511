#!/bin/sh
# SQLite's .import of a CSV file with a header row (as quorbanel-export writes it) into a
# new table of the header's columns, with an index on each of the columns the store
# indexes (SEARCH CODE, POSTAL CODE, PHONE NUMBER), made before the rows go in. SQLite's
# defaults otherwise: a rollback journal, synchronous FULL. The peer figure of
# bench/import_bench.cpp. Usage: sqlite_import.sh FILE.csv DB
set -eu
csv=$1
db=$2
columns=$(head -n 1 "$csv" | sed 's/^\xEF\xBB\xBF//; s/\r$//; s/","/" TEXT,"/g; s/"$/" TEXT/')
sqlite3 "$db" <<SQL
CREATE TABLE t($columns);
CREATE INDEX search_code ON t("SEARCH CODE");
CREATE INDEX postal_code ON t("POSTAL CODE");
CREATE INDEX phone_number ON t("PHONE NUMBER");
.import --csv --skip 1 $csv t
SQL
