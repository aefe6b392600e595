#!/usr/bin/python3
"""The XLS peer of the export benchmark: a table of an SQLite file into XLS workbooks with
python xlwt, a new workbook every --per-file rows (a sheet holds 65,536), each with a caption
row: numbers as numbers, dates and date-times with a date format, the rest as text.

    xls_peer.py <database> <select statement> <folder> [--per-file 65000]
"""

import argparse
import datetime
import os
import sqlite3

import xlwt


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("database")
    p.add_argument("select")
    p.add_argument("folder")
    p.add_argument("--per-file", type=int, default=65000)
    args = p.parse_args()
    db = sqlite3.connect(f"file:{args.database}?mode=ro", uri=True)
    cur = db.execute(args.select)
    names = [d[0] for d in cur.description]
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    stamp = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    book = sheet = None
    files = row = 0

    def finish():
        if book is not None:
            book.save(os.path.join(args.folder, f"peer{files}.xls"))

    for values in cur:
        if book is None or row > args.per_file:
            finish()
            files += 1
            book = xlwt.Workbook(encoding="utf-8")
            sheet = book.add_sheet("facts")
            for c, name in enumerate(names):
                sheet.write(0, c, name)
            row = 1
        for c, v in enumerate(values):
            if isinstance(v, str) and len(v) >= 10 and v[4] == "-" and v[7] == "-":
                try:
                    if len(v) == 10:
                        sheet.write(row, c, datetime.datetime.strptime(v, "%Y-%m-%d"), date)
                    else:
                        sheet.write(row, c, datetime.datetime.strptime(v[:19],
                                                                       "%Y-%m-%d %H:%M:%S"),
                                    stamp)
                    continue
                except ValueError:
                    pass
            if isinstance(v, str) and len(v) > 32767:
                v = v[:32767]
            if v is not None:
                sheet.write(row, c, v)
        row += 1
    finish()


if __name__ == "__main__":
    main()
