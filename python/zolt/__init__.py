"""Read ZOLT archives from Python.

    with zolt.open("ARCHIVE.zlt", password="...") as a:
        for m in a.members():
            print(m.name, m.method, m.records)
        for record in a.records(0, translate="e/a", code_table="cp273"):
            ...
        a.extract("out", record_format="text")
    result = zolt.run("deco,zoltf=ARCHIVE.zlt,zolto=[*],opath=out")

Records come from the engine's record-level read interface; extract and run
go through the engine's request language (engine_run). Errors raise
ZoltError with the engine's code and catalogue text; elements of unknown
type passed over in a member's data give a ZoltWarning. Decoding releases the
GIL; two threads may read two archives at the same time (see the README:
runs of the request language are serialised, reads run side by side).
"""

import itertools
import os
import shutil
import tempfile
import warnings
from typing import Iterator, List, NamedTuple, Optional, Union

from . import _zolt

__all__ = ["open", "run", "Archive", "Member", "Result", "ZoltError", "ZoltWarning", "code_table_path",
           "error_text", "extract_request"]

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
_CODE_TABLES = {"cp273": "ISO8859CP273.tab", "cp37": "ISO8859CP37.tab"}
_BATCH_BYTES = 1 << 18


class ZoltError(Exception):
    """An engine code: .code (signed, as engine_run returns it) and .message
    (the catalogue text of the code)."""

    def __init__(self, code: int, message: str):
        super().__init__(code, message)
        self.code = code
        self.message = message

    def __str__(self) -> str:
        return f"{self.code}: {self.message}"


class ZoltWarning(UserWarning):
    """Damage that did not stop the read: elements of unknown type passed
    over in a member's data, so that records of the member may be missing.
    str() is the engine's message (.code 140); .member is the member's name
    (None in an archive without member headers), .count the elements passed
    over, .element_type the type byte of the first, .record the archive
    record it began in (counted from 1) and .offset the offset of its lead
    byte in that record."""

    def __init__(self, code: int, message: str, member: Optional[str], count: int, element_type: int,
                 record: int, offset: int):
        super().__init__(message)
        self.code = code
        self.message = message
        self.member = member
        self.count = count
        self.element_type = element_type
        self.record = record
        self.offset = offset


_zolt.set_error_class(ZoltError)
_startup = _zolt.start(_zolt.__file__)
if _startup != 0:
    raise ImportError(f"zolt: the start-up files next to {_zolt.__file__} could not be loaded "
                      f"(code {_startup})")


class Member(NamedTuple):
    """One member of an archive; None where the archive does not tell."""
    index: int
    name: Optional[str]
    method: Optional[str]
    encryption: Optional[str]
    charset: Optional[str]
    origin: Optional[str]
    record_format: Optional[str]
    record_size: Optional[int]
    records: Optional[int]
    bytes: Optional[int]


class Result(NamedTuple):
    """The outcome of a request: the engine's return code and its log lines."""
    code: int
    log_lines: List[str]


def run(request: str) -> Result:
    """Runs one request of the parameter language (as `zolt REQUEST` does)."""
    code, lines = _zolt.run(request)
    return Result(code, lines)


def error_text(code: int) -> str:
    """The catalogue text of an engine code."""
    return _zolt.error_text(code)


def code_table_path(code_table: str) -> str:
    """The code table file for "cp273", "cp37" or a path of one's own."""
    name = _CODE_TABLES.get(code_table.lower())
    return os.path.join(_PACKAGE_DIR, name) if name else os.fspath(code_table)


def _password_bytes(password) -> Optional[bytes]:
    if password is None:
        return None
    return password.encode("utf-8") if isinstance(password, str) else bytes(password)


# Characters the request language cannot carry inside a value.
_REQUEST_SEPARATORS = (",", ")", "(")


def _request_value(text: str, what: str) -> str:
    if any(c in text for c in _REQUEST_SEPARATORS) or text != text.strip():
        raise ValueError(f"{what} {text!r}: the request language cannot carry ',', '(', ')' "
                         "or leading and trailing blanks in a value")
    return text


def _record_form_items(record_format: str) -> List[str]:
    """The request items of an output record form in the words of `zolt x
    -f`: "fix:N" is the form fix with the record size N, and "text" ends
    its lines in LF; any other form goes in as it stands."""
    form = _request_value(record_format, "record format")
    if form.startswith("fix:"):
        size = form[4:]
        if not (size.isascii() and size.isdigit() and 0 < int(size) < 32768):
            raise ValueError(f"record format {form!r}: fix:N needs a record size N from 1 to 32767")
        return ["orecf=fix", "orecsize=" + str(int(size))]
    if form == "text":
        return ["orecf=text", "orecdelim=0a"]
    return ["orecf=" + form]


def extract_request(archive: str, directory: str, record_format: str = "text",
                    translate: Optional[str] = None, code_table: Optional[str] = None,
                    password=None, key_exit: Optional[str] = None,
                    key_parm: Optional[str] = None, show: Optional[str] = None, threads: int = 0) -> str:
    """The request that unpacks every member of `archive` under its own name
    into `directory`, as `zolt x` does (record forms as `zolt x -f` takes
    them). The password goes in hexadecimal (pax=), so that any byte can be
    part of it."""
    if archive == "-":
        archive = "./-"  # a file of that name: "-" alone is the standard input
    parts = ["deco", "zoltf=" + _request_value(archive, "archive name"), "zolto=[*]",
             "opath=" + _request_value(directory, "directory")]
    parts += _record_form_items(record_format)
    if translate is not None:
        parts.append("translate=" + _request_value(translate, "translate"))
        if code_table is not None:
            parts.append("codetable=" + _request_value(code_table_path(code_table), "code table"))
    secret = _password_bytes(password)
    if secret is not None:
        parts.append("pax=" + secret.hex())
    if key_exit is not None:
        parts.append("kmlib=" + _request_value(key_exit, "key exit"))
    if key_parm is not None:
        parts.append("kmparm=" + _request_value(key_parm, "key parameter"))
    if show is not None:
        parts.append("show=" + _request_value(show, "show"))
    if threads:
        parts.append(f"threads={int(threads)}")
    return ",".join(parts)


class Archive:
    """An archive opened by zolt.open. Each call reads the archive file
    anew, so iterators of several members may be used side by side."""

    def __init__(self, path, password=None, key_exit=None, key_parm=None, threads=0):
        self._spool = None
        threads = int(threads)
        if not 0 <= threads <= 64:
            raise ValueError(f"threads must be 0 to 64, not {threads}")
        self._threads = threads
        if hasattr(path, "read"):
            self._spool = _Spool(path)
            path = self._spool.path
        path = os.fspath(path)
        if not os.path.exists(path):
            raise FileNotFoundError(path)
        self.path = path
        self._password = _password_bytes(password)
        self._key_exit = os.fspath(key_exit) if key_exit is not None else None
        self._key_parm = key_parm
        self._listing = None
        self._members = None
        self._closed = False

    # -- context manager
    def __enter__(self) -> "Archive":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def close(self) -> None:
        self._closed = True
        if self._spool is not None:
            self._spool.close()
            self._spool = None

    def _check_open(self) -> None:
        if self._closed:
            raise ValueError("the archive is closed")

    def _credentials(self) -> dict:
        return {"password": self._password, "key_exit": self._key_exit, "key_parm": self._key_parm,
                "threads": self._threads}

    def _member_listing(self) -> List[dict]:
        if self._listing is None:
            self._listing = _zolt.list_members(self.path)
        return self._listing

    def members(self) -> List[Member]:
        """The members in archive order. Names and attributes come from the
        member headers; records and bytes from decoding the archive once,
        which needs the key when the archive is encrypted (without one they
        come from the member trailers, and are None where there are none)."""
        self._check_open()
        if self._members is None:
            listing = self._member_listing()
            encrypted = any(m["encryption"] not in (None, "none") for m in listing)
            if encrypted and self._password is None and self._key_exit is None:
                rows = listing
            else:
                rows = _zolt.count_members(self.path, **self._credentials())
            self._members = [Member(**row) for row in rows]
        return list(self._members)

    def _member_index(self, member: Union[Member, str, int]) -> int:
        if isinstance(member, Member):
            return member.index
        if isinstance(member, str):
            for m in self._member_listing():
                if m["name"] == member:
                    return m["index"]
            raise KeyError(member)
        index = int(member)
        count = len(self._member_listing())
        if index < 0:
            index += count
        if not 0 <= index < count:
            raise IndexError(f"member index {member} out of range ({count} members)")
        return index

    def _cursor(self, index: int, translate: Optional[str], code_table: Optional[str]):
        table = code_table_path(code_table) if code_table is not None else None
        return _zolt.RecordCursor(self.path, index=index, translate=translate, code_table=table,
                                  **self._credentials())

    def records(self, member: Union[Member, str, int], translate: Optional[str] = None,
                code_table: Optional[str] = None) -> Iterator[bytes]:
        """The records of one member (a Member, its name or its index), one
        bytes object per record, in archive order. translate="e/a" or "a/e"
        translates them with the definitions' table or with code_table
        ("cp273", "cp37" or a code table file)."""
        self._check_open()
        cursor = self._cursor(self._member_index(member), translate, code_table)
        return _records_of(cursor)

    def all_records(self, translate: Optional[str] = None,
                    code_table: Optional[str] = None) -> Iterator[tuple]:
        """(member name, record) for every record of every member, in one
        pass over the archive."""
        self._check_open()
        # starmap, not a generator expression: no frame of the package
        # stands between the caller and the batches' warnings.
        return itertools.chain.from_iterable(itertools.starmap(zip, self.record_batches(translate, code_table)))

    def record_batches(self, translate: Optional[str] = None,
                       code_table: Optional[str] = None) -> Iterator[tuple]:
        """The records of every member in batches of about 256 KiB: (member
        name of each record, records), two lists of the same length."""
        self._check_open()
        cursor = self._cursor(-1, translate, code_table)
        try:
            while not cursor.finished:
                try:
                    records, members = cursor.next_batch(_BATCH_BYTES, True)
                finally:
                    _warn_skipped(cursor)
                names = [name if name else None for name in cursor.member_names()]
                yield list(map(names.__getitem__, members)), records
        finally:
            cursor.close()

    def extract(self, directory, record_format: str = "text", translate: Optional[str] = None,
                code_table: Optional[str] = None, show: Optional[str] = None) -> Result:
        """Unpacks every member under its own name into `directory` (created
        when missing), as `zolt x` does: one request of the parameter
        language through engine_run. Raises ZoltError when the run fails."""
        self._check_open()
        directory = os.fspath(directory)
        os.makedirs(directory, exist_ok=True)
        request = extract_request(self.path, directory, record_format, translate, code_table,
                                  self._password, self._key_exit, self._key_parm, show, self._threads)
        result = run(request)
        if result.code != 0:
            raise ZoltError(result.code, error_text(result.code))
        return result


def _records_of(cursor) -> Iterator[bytes]:
    return itertools.chain.from_iterable(_batches_of(cursor))


def _batches_of(cursor) -> Iterator[list]:
    try:
        while not cursor.finished:
            try:
                batch = cursor.next_batch(_BATCH_BYTES)
            finally:
                _warn_skipped(cursor)
            yield batch
    finally:
        cursor.close()


def _warn_skipped(cursor) -> None:
    """A ZoltWarning for each member read to its end in the last batch that
    had unknown elements passed over; also when the batch failed. Raised
    for the code that iterates the records (two frames up, over the
    generator)."""
    for notice in cursor.take_skipped():
        warnings.warn(ZoltWarning(*notice), stacklevel=3)


class _Spool:
    """An archive given as a binary file object, copied into an anonymous
    in-memory file (memfd) that the engine opens by its /proc/self/fd name;
    a temporary file where memfd is not available."""

    def __init__(self, fileobj):
        self._fd = None
        self._temp = None
        if hasattr(os, "memfd_create") and os.path.isdir("/proc/self/fd"):
            self._fd = os.memfd_create("zolt-archive", os.MFD_CLOEXEC)
            with os.fdopen(os.dup(self._fd), "wb") as out:
                shutil.copyfileobj(fileobj, out, 1 << 20)
            self.path = f"/proc/self/fd/{self._fd}"
        else:
            self._temp = tempfile.NamedTemporaryFile(prefix="zolt-", suffix=".zlt", delete=False)
            with self._temp:
                shutil.copyfileobj(fileobj, self._temp, 1 << 20)
            self.path = self._temp.name

    def close(self) -> None:
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None
        if self._temp is not None:
            os.unlink(self._temp.name)
            self._temp = None


def open(path, password=None, key_exit=None, key_parm=None, threads=0) -> Archive:  # noqa: A001
    """Opens an archive: a path, or a binary file object (read into memory).
    password: str or bytes; key_exit: a key-management exit library, with
    key_parm its parameter text; threads: the threads that decode the
    archive's blocks (0, the default: one per core; 1: none besides the
    caller's). The records are the same for any number."""
    return Archive(path, password, key_exit, key_parm, threads)
