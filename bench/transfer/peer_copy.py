#!/usr/bin/env python3
"""What a user would write instead of Korvex: copy an ODBC query into an SQLite file with pyodbc.

Usage: peer_copy.py CONNECTION-STRING STATEMENT SQLITE-FILE
Prints the number of rows copied."""
import sqlite3
import sys

import pyodbc


def main():
    connection_string, statement, target = sys.argv[1:4]
    source = pyodbc.connect(connection_string, autocommit=True)
    cursor = source.cursor()
    cursor.execute(statement)
    columns = [d[0] for d in cursor.description]
    db = sqlite3.connect(target)
    db.execute("pragma journal_mode=wal")
    db.execute("pragma synchronous=normal")
    db.execute("create table if not exists items (" + ", ".join(f'"{c}"' for c in columns) + ")")
    insert = "insert into items values (" + ",".join("?" * len(columns)) + ")"
    copied = 0
    while True:
        rows = cursor.fetchmany(1000)
        if not rows:
            break
        db.executemany(insert, [tuple(r) for r in rows])
        db.commit()
        copied += len(rows)
    db.close()
    print(copied)


if __name__ == "__main__":
    main()
