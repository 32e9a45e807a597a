#!/usr/bin/env python3
"""Unpacks a directory of ZOLT archives on a Dask cluster.

1. Every member of every archive becomes a text file (EBCDIC translated to
   ASCII): OUT/<archive name>/<member name>, one line per record.
2. The records of the customer members (fixed-length EBCDIC records, the
   layout below) become one pandas DataFrame with a column per field,
   written to OUT/customers.csv.

    PYTHONPATH=build/python python3 examples/dask_unpack.py ARCHIVES OUT --workers 2
    PYTHONPATH=build/python python3 examples/dask_unpack.py ARCHIVES OUT --scheduler tcp://HOST:8786

Without --scheduler a LocalCluster with --workers worker processes is
started. With --scheduler the workers must reach the archives and OUT under
the same paths (a shared file system) and import zolt.
"""
import argparse
import glob
import logging
import os
import sys
import time

import pandas as pd
from distributed import Client, LocalCluster

import zolt.dask

# The customer record: (field, first byte, length, type). Text fields are
# stripped of their blank padding, numbers are read as integers.
CUSTOMER_LAYOUT = [
    ("customer", 0, 8, int),
    ("first_name", 8, 12, str),
    ("last_name", 20, 14, str),
    ("street", 34, 18, str),
    ("house", 52, 3, int),
    ("postcode", 56, 5, str),
    ("city", 61, 12, str),
    ("account", 73, 11, int),
    ("amount_cents", 84, 11, int),
    ("opened", 95, 8, str),
    ("status", 103, 1, str),
]
CUSTOMER_LENGTH = 104  # bytes the layout covers; the records may be longer (blank padding)


def split_fields(row):
    """One (archive, member, record) tuple into a dict of the layout's
    fields; the record is already ASCII (latin-1)."""
    archive, member, record = row
    text = record.decode("latin-1")
    fields = {"archive": os.path.basename(archive), "member": member}
    for name, start, length, kind in CUSTOMER_LAYOUT:
        value = text[start:start + length].strip()
        fields[name] = kind(value) if kind is int else value
    return fields


def customer_filter(member_part):
    """Keeps the records of members whose name contains member_part and
    that are long enough for the layout."""
    def is_customer(row):
        _, member, record = row
        return member is not None and member_part in member and len(record) >= CUSTOMER_LENGTH
    return is_customer


def customer_meta():
    columns = {"archive": pd.Series([], dtype=object), "member": pd.Series([], dtype=object)}
    for name, _, _, kind in CUSTOMER_LAYOUT:
        columns[name] = pd.Series([], dtype="int64" if kind is int else object)
    return pd.DataFrame(columns)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("archives", help="directory of archives (*.zlt)")
    parser.add_argument("out", help="output directory")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler, e.g. tcp://host:8786")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--password", help="password of encrypted archives")
    parser.add_argument("--code-table", default="cp273", help="cp273, cp37 or a code table file")
    parser.add_argument("--member", default="KUNDEN", help="part of the customer members' names")
    args = parser.parse_args()

    paths = sorted(glob.glob(os.path.join(os.path.abspath(args.archives), "*.zlt")))
    if not paths:
        sys.exit(f"no *.zlt archives in {args.archives}")
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)

    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, dashboard_address=None,
                               silence_logs=logging.ERROR)
        client = Client(cluster)
    print(f"{len(paths)} archives on {len(client.scheduler_info()['workers'])} workers")

    # 1. One text file per member.
    started = time.perf_counter()
    reports = zolt.dask.extract(paths, out, password=args.password, record_format="text",
                                translate="e/a", code_table=args.code_table)
    for r in reports:
        state = "ok" if r["code"] == 0 else f"code {r['code']}: {r['message']}"
        files = len(r["files"]) if r["files"] is not None else "-"
        print(f"  {os.path.basename(r['archive'])}: {state}, {files} files, {r['bytes']} bytes in {r['directory']}")
    print(f"extracted in {time.perf_counter() - started:.1f} s")

    # 2. The customer records as one DataFrame, fields split by the layout.
    started = time.perf_counter()
    records = zolt.dask.read_records(paths, password=args.password, translate="e/a",
                                     code_table=args.code_table)
    customers = records.filter(customer_filter(args.member)).map(split_fields).to_dataframe(meta=customer_meta())
    frame = customers.compute()
    frame.to_csv(os.path.join(out, "customers.csv"), index=False)
    print(f"{len(frame)} customer records in {time.perf_counter() - started:.1f} s -> {out}/customers.csv")
    if len(frame):
        print(frame.head(5).to_string(index=False))
        print(frame.groupby("city")["amount_cents"].sum().sort_values(ascending=False).head(5).to_string())

    client.close()
    if cluster is not None:
        cluster.close()
    failed = [r for r in reports if r["code"] != 0]
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
