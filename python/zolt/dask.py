"""Unpacking many archives on a Dask cluster.

    from distributed import Client, LocalCluster
    import zolt.dask

    client = Client(LocalCluster(n_workers=2, threads_per_worker=1))   # or Client("tcp://host:8786")
    bag = zolt.dask.read_records(paths, password="...", translate="e/a", code_table="cp273")
    frame = bag.to_dataframe()            # columns archive, member, record
    reports = zolt.dask.extract(paths, "out", record_format="text")

Both build a graph of one task per archive; the client only holds the paths.
The workers open the archives themselves, so they need the package (zolt on
their PYTHONPATH or installed) and the archive paths readable on their
machines (a shared file system, or paths that every worker can reach).
"""

import itertools
import os
from typing import Iterable, Iterator, List, Optional, Union

import dask.bag as db
from dask.base import tokenize
from dask.bag.core import reify
import pandas as pd

import zolt

__all__ = ["RecordBag", "read_records", "extract", "extract_archive", "records_of_archive"]


RECORD_META = pd.DataFrame({"archive": pd.Series([], dtype=object),
                            "member": pd.Series([], dtype=object),
                            "record": pd.Series([], dtype=object)})


class RecordBag(db.Bag):
    """A dask.bag.Bag of (archive, member, record) tuples whose
    to_dataframe() knows its columns without computing a partition."""

    def to_dataframe(self, meta=None, columns=None, optimize_graph=True):
        if meta is None and columns is None:
            meta = RECORD_META
        return super().to_dataframe(meta=meta, columns=columns, optimize_graph=optimize_graph)


def _paths(paths: Union[str, os.PathLike, Iterable]) -> List[str]:
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    result = [os.fspath(p) for p in paths]
    if not result:
        raise ValueError("no archive paths given")
    return result


def _record_batches(path: str, password=None, translate: Optional[str] = None,
                    code_table: Optional[str] = None, key_exit: Optional[str] = None,
                    key_parm: Optional[str] = None) -> Iterator[Iterator[tuple]]:
    with zolt.open(path, password=password, key_exit=key_exit, key_parm=key_parm) as a:
        for names, records in a.record_batches(translate=translate, code_table=code_table):
            yield zip(itertools.repeat(path), names, records)


def records_of_archive(path: str, **options) -> Iterator[tuple]:
    """(archive, member, record) for every record of every member of one
    archive, as they are decoded (runs on a worker)."""
    return itertools.chain.from_iterable(_record_batches(path, **options))


def _read_partition(paths: List[str], options: dict) -> Iterator[tuple]:
    # Lazy: a partition that flows into map, filter or sum is never held
    # whole in the worker's memory.
    return itertools.chain.from_iterable(records_of_archive(path, **options) for path in paths)


def read_records(paths, password=None, *, translate: Optional[str] = None,
                 code_table: Optional[str] = None, key_exit: Optional[str] = None,
                 key_parm: Optional[str] = None) -> RecordBag:
    """A Bag of (archive, member, record) tuples, one partition per archive.
    Nothing is read until the bag is computed, and then on the workers."""
    names = [os.path.abspath(p) for p in _paths(paths)]
    options = dict(password=password, translate=translate, code_table=code_table,
                   key_exit=key_exit, key_parm=key_parm)
    # One task per archive. reify makes a partition a list where it is the
    # end of the graph; where map, filter or sum follow, dask's optimiser
    # drops it and the records stream through them.
    name = "zolt-read-records-" + tokenize(names, options)
    graph = {(name, i): (reify, (_read_partition, [path], options)) for i, path in enumerate(names)}
    return RecordBag(graph, name, len(names))


def _archive_folders(paths: List[str]) -> List[str]:
    """A folder name per archive: its file name without the extension, with
    -2, -3, ... where two archives would share one."""
    folders, taken = [], set()
    for path in paths:
        base = os.path.basename(path.rstrip("/")) or "archive"
        stem = os.path.splitext(base)[0] or base
        folder, n = stem, 1
        while folder in taken:
            n += 1
            folder = f"{stem}-{n}"
        taken.add(folder)
        folders.append(folder)
    return folders


def extract_archive(path: str, directory: str, folder: Optional[str] = None, **options) -> dict:
    """Unpacks one archive as `zolt x` does (runs on a worker) and reports:
    archive, directory, code (0 success), message, files (written, relative
    to the directory) and bytes (their size). A failed run is reported, not
    raised, so that one damaged archive does not stop the others. The
    outputs go into directory/folder; without a folder, straight into the
    directory, and files and bytes are None (other archives may write there
    too)."""
    target = os.path.join(directory, folder) if folder else directory
    os.makedirs(target, exist_ok=True)
    request = zolt.extract_request(path, target, **options)
    result = zolt.run(request)
    # Only a folder of its own tells which files this archive wrote.
    written = _files_under(target) if folder else None
    return {
        "archive": path,
        "directory": target,
        "code": result.code,
        "message": "" if result.code == 0 else zolt.error_text(result.code),
        "files": written,
        "bytes": sum(os.path.getsize(os.path.join(target, f)) for f in written) if written is not None else None,
    }


def _files_under(directory: str) -> List[str]:
    found = []
    for root, _, files in os.walk(directory):
        for name in files:
            found.append(os.path.relpath(os.path.join(root, name), directory))
    return sorted(found)


def _extract_partition(jobs: List[tuple], directory: str, options: dict) -> List[dict]:
    return [extract_archive(path, directory, folder, **options) for path, folder in jobs]


def extract(paths, directory, password=None, *, record_format: str = "text",
            translate: Optional[str] = None, code_table: Optional[str] = None,
            key_exit: Optional[str] = None, key_parm: Optional[str] = None,
            per_archive: bool = True, compute: bool = True, scheduler=None):
    """Unpacks every archive on the workers, one output per member as
    `zolt x` does, into DIRECTORY/<archive name without extension>/ (-2,
    -3, ... added where two archives have the same name), or, with
    per_archive=False, all into DIRECTORY (where equal member names of
    different archives overwrite each other). Returns one report per archive
    (see extract_archive), or the Bag of them with compute=False."""
    names = [os.path.abspath(p) for p in _paths(paths)]
    directory = os.path.abspath(os.fspath(directory))
    options = dict(record_format=record_format, translate=translate, code_table=code_table,
                   password=password, key_exit=key_exit, key_parm=key_parm)
    folders = _archive_folders(names) if per_archive else [None] * len(names)
    bag = db.from_sequence(list(zip(names, folders)), npartitions=len(names)).map_partitions(
        _extract_partition, directory, options)
    if not compute:
        return bag
    return bag.compute(scheduler=scheduler) if scheduler is not None else bag.compute()
