"""Two threads using the module at once."""
import faulthandler
import os
import threading

import zolt
from zolt import _zolt
from conftest import PASSWORD, pack, sample_members


def test_two_threads_read_two_archives_at_once(tmp_path):
    # Big enough that both readers are inside the engine at the same time
    # for many batches; a run of the request language goes on beside them.
    first = pack(tmp_path / "first.zlt", sample_members(seed=11, scale=20), "dc8")
    second = pack(tmp_path / "second.zlt", sample_members(seed=12, scale=20), "adc", "aes")
    expected = {}
    for path, password in ((first, None), (second, PASSWORD)):
        with zolt.open(path, password=password) as a:
            expected[path] = list(a.all_records())

    start = threading.Barrier(3)
    results, errors = {}, []

    def read(path, password):
        try:
            start.wait()
            with zolt.open(path, password=password) as a:
                results[path] = list(a.all_records())
        except Exception as e:  # reported below
            errors.append(e)

    def run_requests():
        try:
            start.wait()
            for _ in range(3):
                results.setdefault("runs", []).append(
                    zolt.run(f"deco,zoltf={first},zolto=[*],opath={tmp_path / 'out'},orecf=var_4b").code)
        except Exception as e:
            errors.append(e)

    threads = [threading.Thread(target=read, args=(first, None)),
               threading.Thread(target=read, args=(second, PASSWORD)),
               threading.Thread(target=run_requests)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert results[first] == expected[first]
    assert results[second] == expected[second]
    assert results["runs"] == [0, 0, 0]


def test_decoding_releases_the_gil(tmp_path):
    # The archive reaches the engine through a pipe that this thread fills
    # while another thread decodes: the pipe holds only a part of it, so
    # the writer can go on only while the decoding call has let go of the
    # GIL. Had it kept the GIL, both would wait for ever; the watchdog then
    # ends the process, and the test fails.
    path = pack(tmp_path / "big.zlt", sample_members(seed=5, scale=20), "cx8")
    data = open(path, "rb").read()
    assert len(data) > 4 * 65536  # several times what a pipe holds
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    counted = {}

    def decode():
        cursor = _zolt.RecordCursor(str(fifo))
        counted["records"] = len(cursor.next_batch(1 << 30))  # one call for the whole archive

    faulthandler.dump_traceback_later(120, exit=True)
    try:
        reader = threading.Thread(target=decode)
        reader.start()
        # Small writes: between two of them this thread needs the GIL again.
        pipe = os.open(fifo, os.O_WRONLY)
        try:
            for start in range(0, len(data), 4096):
                os.write(pipe, data[start:start + 4096])
        finally:
            os.close(pipe)
        reader.join()
    finally:
        faulthandler.cancel_dump_traceback_later()
    assert counted["records"] == 450 * 20


def test_records_are_the_same_on_any_number_of_threads(tmp_path):
    def files(directory):
        return {name: (directory / name).read_bytes() for name in sorted(os.listdir(directory))}

    for method, encryption in (("adc", "aes"), ("adc", "own"), ("dc8", "none"), ("vr8", "none")):
        path = pack(tmp_path / f"{method}-{encryption}.zlt", sample_members(seed=21, scale=5), method, encryption)
        password = PASSWORD if encryption != "none" else None
        with zolt.open(path, password=password, threads=1) as a:
            expected = list(a.all_records())
            counts = [(m.records, m.bytes) for m in a.members()]
            a.extract(tmp_path / "one", record_format="var_4b")
        assert len(expected) > 100
        for threads in (2, 8):
            with zolt.open(path, password=password, threads=threads) as a:
                assert list(a.all_records()) == expected
                assert [(m.records, m.bytes) for m in a.members()] == counts
                a.extract(tmp_path / f"more-{threads}", record_format="var_4b")
            assert files(tmp_path / f"more-{threads}") == files(tmp_path / "one")
    try:
        zolt.open(path, threads=65)
    except ValueError:
        pass
    else:
        raise AssertionError("65 threads accepted")
