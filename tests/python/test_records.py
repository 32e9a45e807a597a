"""Records, members and errors of the package against the packer's input and
against the command-line program."""
import ctypes
import io
import json
import os
import shutil
import subprocess
import threading
import warnings

import pytest

import _zolt_testpack
import zolt
from conftest import BIN_DIR, CASES, PASSWORD, pack, read_var_4b, sample_members, zolt_cli


def password_of(encryption):
    return PASSWORD if encryption != "none" else None


@pytest.mark.parametrize("method,encryption", CASES)
def test_records_equal_input_and_zolt_output(archives, tmp_path, method, encryption):
    path, members = archives[(method, encryption)]
    password = password_of(encryption)
    with zolt.open(path, password=password) as a:
        listed = a.members()
        assert [m.name for m in listed] == [m["name"] for m in members]
        assert [m.records for m in listed] == [len(m["records"]) for m in members]
        assert [m.bytes for m in listed] == [sum(map(len, m["records"])) for m in members]
        # NDC blocks travel in ADC frames; the engine's report names them ADC too.
        assert {m.method for m in listed} == {"ADC" if method == "ndc" else method.upper()}
        assert {m.encryption for m in listed} == {"zolt" if encryption == "own" else encryption}
        by_index = [list(a.records(i)) for i in range(len(members))]
        assert by_index == [m["records"] for m in members]
        assert list(a.records("TEXT.BRIEFE")) == members[1]["records"]
        assert list(a.records(listed[2])) == members[2]["records"]
        translated = [list(a.records(i, translate="e/a", code_table="cp273")) for i in range(len(members))]

    # The same records through the command-line program, written with a
    # length prefix so that every byte of every record can be compared.
    request = f"deco,zoltf={path},zolto=[*],opath={tmp_path / 'plain'},orecf=var_4b"
    request_ea = (f"deco,zoltf={path},zolto=[*],opath={tmp_path / 'ea'},orecf=var_4b,translate=e/a,"
                  f"codetable={os.path.join(BIN_DIR, 'ISO8859CP273.tab')}")
    if password:
        request += f",pas={password}"
        request_ea += f",pas={password}"
    for req in (request, request_ea):
        status, stderr = zolt_cli(req)
        assert status == 0, stderr
    for i, m in enumerate(members):
        assert read_var_4b(tmp_path / "plain" / m["name"]) == by_index[i]
        assert read_var_4b(tmp_path / "ea" / m["name"]) == translated[i]
    assert translated[0][0][:8] == members[0]["records"][0][:8].decode("cp037").encode("latin-1")


@pytest.mark.parametrize("method,encryption", CASES)
def test_members_without_a_key_list_what_zolt_l_lists(archives, method, encryption):
    # Attributes from the member headers; for an encrypted archive the counts
    # only where member trailers hold them (AES archives), else None.
    path, _ = archives[(method, encryption)]
    done = subprocess.run([os.path.join(BIN_DIR, "zolt"), "l", "--json", path], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    listed = json.loads(done.stdout)
    fields = ["name", "method", "encryption", "charset", "origin", "record_format", "record_size"]
    if encryption != "none":
        fields += ["records", "bytes"]
    with zolt.open(path) as a:
        members = a.members()
    assert [{f: getattr(m, f) for f in fields} for m in members] == [{f: row[f] for f in fields} for row in listed]
    assert [m.record_size for m in members] == [60, None, None]
    assert [m.records is None for m in members] == [encryption == "own"] * 3


def test_all_records_in_archive_order(archives):
    path, members = archives[("dc8", "none")]
    with zolt.open(path) as a:
        got = list(a.all_records())
    assert got == [(m["name"], r) for m in members for r in m["records"]]


def test_file_object_reads_like_the_path(archives, tmp_path):
    path, members = archives[("adc", "aes")]
    with open(path, "rb") as f, zolt.open(io.BufferedReader(f), password=PASSWORD) as a:
        assert list(a.records(0)) == members[0]["records"]
        assert a.extract(tmp_path / "out", record_format="var_4b").code == 0
        assert os.path.exists(a.path)
    assert [read_var_4b(tmp_path / "out" / m["name"]) for m in members] == [m["records"] for m in members]
    assert not os.path.exists(a.path)  # the in-memory copy is gone after close


# Record forms in the words of `zolt x -f`: text lines end in LF, fix:N
# pads every record to N bytes.
@pytest.mark.parametrize("record_format", ["text", "fix:320", "var_4b"])
def test_extract_writes_what_zolt_x_writes(archives, tmp_path, record_format):
    path, _ = archives[("ndc", "own")]
    with zolt.open(path, password=PASSWORD) as a:
        result = a.extract(tmp_path / "py", record_format=record_format, translate="e/a", code_table="cp37")
    assert result.code == 0 and result.log_lines
    password_file = tmp_path / "password"
    password_file.write_text(PASSWORD)
    status, stderr = zolt_cli("x", path, "-d", str(tmp_path / "cli"), "-f", record_format, "--translate", "e/a",
                              "--code-table", "cp37", "--password-file", str(password_file), "-q")
    assert status == 0, stderr
    names = sorted(os.listdir(tmp_path / "cli"))
    assert sorted(os.listdir(tmp_path / "py")) == names and len(names) == 3
    for name in names:
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes()
    customers = (tmp_path / "py" / "KUNDEN.STAMM").read_bytes()
    if record_format == "text":
        assert customers.count(b"\n") == 200 and b"\r" not in customers
    if record_format == "fix:320":
        assert len(customers) == 200 * 320


def test_extract_reads_a_file_named_dash(archives, tmp_path, monkeypatch):
    # "-" alone in a request is the standard input; the file goes in as ./-.
    path, members = archives[("cx8", "none")]
    shutil.copy(path, tmp_path / "-")
    monkeypatch.chdir(tmp_path)
    with zolt.open("-") as a:
        assert a.extract(tmp_path / "out", record_format="var_4b").code == 0
    assert [read_var_4b(tmp_path / "out" / m["name"]) for m in members] == [m["records"] for m in members]


def test_extract_refuses_a_fix_form_without_a_size(archives, tmp_path):
    path, _ = archives[("cx8", "none")]
    with zolt.open(path) as a:
        for form in ("fix:", "fix:0", "fix:32768", "fix:1x"):
            with pytest.raises(ValueError):
                a.extract(tmp_path / "out", record_format=form)


def test_key_exit_gives_the_key(archives, tmp_path):
    path, members = archives[("adc", "aes")]
    key_file = tmp_path / "key"
    key_file.write_bytes(PASSWORD.encode())
    exit_library = os.path.join(BIN_DIR, "zoltkme.so")
    with zolt.open(path, key_exit=exit_library, key_parm=f"keyfile={key_file}") as a:
        assert list(a.records(2)) == members[2]["records"]
        assert a.extract(tmp_path / "out").code == 0
    assert sorted(os.listdir(tmp_path / "out")) == sorted(m["name"] for m in members)
    with zolt.open(path, password=PASSWORD, key_exit=exit_library, key_parm=f"keyfile={key_file}") as a:
        assert error_code(lambda: list(a.records(0))).code == 348  # a password and an exit
    with zolt.open(path, key_exit=str(tmp_path / "missing.so")) as a:
        assert error_code(lambda: list(a.records(0))).code == 40  # the library cannot be loaded


PR_GET_DUMPABLE, PR_SET_DUMPABLE = 3, 4
_libc = ctypes.CDLL(None, use_errno=True)


def dumpable():
    return _libc.prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)


def test_key_from_the_exit_stays_out_of_core_dumps(archives, tmp_path):
    path, members = archives[("adc", "aes")]
    exit_library = os.path.join(BIN_DIR, "zoltkme.so")
    assert _libc.prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0
    # The exit reads the key from a FIFO: the writer's open returns while
    # the exit is in its call, and the state is taken there.
    fifo = tmp_path / "key.fifo"
    os.mkfifo(fifo)
    during_exit = []

    def give_key():
        with open(fifo, "wb") as f:
            during_exit.append(dumpable())
            f.write(PASSWORD.encode())

    writer = threading.Thread(target=give_key, daemon=True)
    writer.start()
    try:
        with zolt.open(path, key_exit=exit_library, key_parm=f"keyfile={fifo}") as a:
            assert list(a.records(2)) == members[2]["records"]
    finally:
        if writer.is_alive():  # the exit never opened the FIFO: let the writer go
            os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
        writer.join()
    assert during_exit == [0]
    assert dumpable() == 1  # the key is wiped and the handle closed: the state before is back
    # An exit that fails leaves the state as it was.
    with zolt.open(path, key_exit=exit_library, key_parm=f"keyfile={tmp_path / 'missing.key'}") as a:
        assert error_code(lambda: list(a.records(0))).code == 43
    assert dumpable() == 1


def error_code(call):
    with pytest.raises(zolt.ZoltError) as caught:
        call()
    return caught.value


@pytest.mark.parametrize("password", [None, "falsch"])
def test_wrong_or_missing_password_is_29(archives, tmp_path, password):
    for case in [("adc", "own"), ("ndc", "aes")]:
        path, _ = archives[case]
        with zolt.open(path, password=password) as a:
            e = error_code(lambda: list(a.records(1)))
            assert e.code == 29 and "passw" in e.message.lower()  # password, Passwort
            if password is not None:
                assert error_code(a.members).code == 29
            assert error_code(lambda: a.extract(tmp_path / "out")).code == 29


def damaged_copies(path, folder):
    """A truncated copy, a copy with bytes changed in the middle of the data,
    and a file that is no archive at all."""
    data = open(path, "rb").read()
    truncated = folder / "truncated.zlt"
    truncated.write_bytes(data[: len(data) * 2 // 3])
    changed = bytearray(data)
    for i in range(len(data) // 2, len(data) // 2 + 64):
        changed[i] ^= 0x5A
    flipped = folder / "changed.zlt"
    flipped.write_bytes(bytes(changed))
    other = folder / "other.zlt"
    other.write_bytes(b"no archive here\n" * 50)
    return {"truncated": truncated, "changed": flipped, "other": other}


def outcome_of_package(path, password):
    try:
        with zolt.open(path, password=password) as a:
            return 0, [list(a.records(i)) for i in range(len(a.members()))]
    except zolt.ZoltError as e:
        assert e.message == zolt.error_text(e.code) and e.message
        return e.code, None


# Bytes changed inside CX8 or DC8 data without check words decode to other
# records, for the engine as for the package; AES detects them.
@pytest.mark.parametrize("case,changed_fails", [(("cx8", "none"), False), (("dc8", "none"), False),
                                                (("adc", "aes"), True)])
def test_damaged_archive_raises_the_code_of_the_engine_run(archives, tmp_path, case, changed_fails):
    path, _ = archives[case]
    password = password_of(case[1])
    for kind, damaged in damaged_copies(path, tmp_path).items():
        code, records = outcome_of_package(damaged, password)
        out = tmp_path / kind
        run = zolt.run(f"deco,zoltf={damaged},zolto=[*],opath={out},orecf=var_4b"
                       + (f",pas={PASSWORD}" if password else ""))
        assert code == run.code, (kind, code, run.code)
        if kind != "changed" or changed_fails:
            assert code != 0, kind
        if code == 0:
            names = [m.name for m in zolt.open(damaged, password=password).members()]
            assert records == [read_var_4b(out / name) for name in names]


def with_unknown_elements(data, members):
    """The archive with an element of unknown type (0x05) inserted behind
    the header of each of `members`, the lengths of the first physical
    record grown to hold them; and where each begins in that record
    (counted from its length word, behind the 2-byte prefix)."""
    unknown = bytes([0x00, 0x03, 0x05, 0xAA, 0xBB])
    offsets = {}
    for member in members:
        at = data.index(member.encode("ascii")) + len(member)
        damaged = bytearray(data[:at] + unknown + data[at:])
        for field in (0, 2):
            grown = int.from_bytes(damaged[field:field + 2], "big") + len(unknown)
            damaged[field:field + 2] = grown.to_bytes(2, "big")
        data, offsets[member] = bytes(damaged), at - 2
    return data, offsets


def test_unknown_elements_give_warnings_that_name_member_and_offset(tmp_path):
    members = [{"name": "BRIEF", "records": [b"Sehr geehrte Damen und Herren,", b"", b"mit Gruss"]},
               {"name": "KUNDEN", "records": [b"%08d MEIER" % i for i in range(40)]},
               {"name": "ENDE", "records": [b"Summe 40"]}]
    clean = tmp_path / "clean.zlt"
    _zolt_testpack.pack(str(clean), members, "cx8", "none", "", "ascii")
    data, offsets = with_unknown_elements(clean.read_bytes(), ["BRIEF", "ENDE"])
    path = tmp_path / "unknown.zlt"
    path.write_bytes(data)
    run = zolt.run(f"deco,zoltf={path},zolto=[*],opath={tmp_path / 'out'},show=error")
    assert run.code == 0, run.log_lines
    engine_lines = [line for line in run.log_lines if "140:" in line]
    assert len(engine_lines) == 2, run.log_lines

    records = [m["records"] for m in members]
    with zolt.open(path) as a:
        reads = {
            "the member": (lambda: list(a.records("BRIEF")), records[0], ["BRIEF"]),
            "the member after it": (lambda: list(a.records("KUNDEN")), records[1], []),
            "the last member": (lambda: list(a.records("ENDE")), records[2], ["ENDE"]),
            "every member": (lambda: [r for _, r in a.all_records()], sum(records, []), ["BRIEF", "ENDE"]),
        }
        for label, (read, expected_records, warned_members) in reads.items():
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                assert read() == expected_records, label
            notices = [w for w in caught if issubclass(w.category, zolt.ZoltWarning)]
            assert [w.message.member for w in notices] == warned_members, label
            for w in notices:
                n = w.message
                assert isinstance(n, UserWarning)
                assert (n.code, n.count, n.element_type, n.record, n.offset) == (140, 1, 0x05, 1,
                                                                                 offsets[n.member])
                # The engine's message 140, as the run logs it for the member.
                assert any(line.endswith(str(n)) for line in engine_lines), (engine_lines, str(n))
                assert w.filename == __file__  # raised where the records are read


def test_run_returns_code_and_log():
    ok = zolt.run("list")
    assert ok.code == 0 and ok.log_lines
    bad = zolt.run("deco,zoltf=")
    assert bad.code != 0 and any(str(bad.code) in line or "ERROR" in line for line in bad.log_lines)


def test_member_lookup_errors(archives):
    path, _ = archives[("cx8", "none")]
    with zolt.open(path) as a:
        with pytest.raises(KeyError):
            a.records("NO.SUCH.MEMBER")
        with pytest.raises(IndexError):
            a.records(3)
        assert list(a.records(-1)) == list(a.records(2))
    with pytest.raises(ValueError):
        list(a.records(0))  # closed
    with pytest.raises(FileNotFoundError):
        zolt.open("/nonexistent/archive.zlt")
