"""read_records and extract on a LocalCluster with two worker processes
give what the single-process path gives."""
import csv
import logging
import os
import shutil
import subprocess
import sys

import pytest

import distributed

import zolt
import zolt.dask
from conftest import BIN_DIR, PASSWORD, pack, sample_members, zolt_cli

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "dask_unpack.py")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=logging.ERROR)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


@pytest.fixture(scope="module")
def archive_dir(tmp_path_factory):
    folder = tmp_path_factory.mktemp("cluster")
    plain = [pack(folder / f"plain-{m}.zlt", sample_members(seed=20 + n), m)
             for n, m in enumerate(["cx8", "dc8", "vr8"])]
    secret = [pack(folder / f"secret-{n}.zlt", sample_members(seed=30 + n), "adc", "aes") for n in range(2)]
    return folder, plain, secret


def single_process_records(paths, password=None):
    rows = []
    for path in paths:
        with zolt.open(path, password=password) as a:
            rows.extend((path, member, record) for member, record in a.all_records())
    return rows


def test_read_records_on_the_cluster(client, archive_dir):
    _, plain, secret = archive_dir
    bag = zolt.dask.read_records(plain)
    assert bag.npartitions == len(plain)
    with distributed.get_task_stream(client) as tasks:
        computed = bag.compute()
    assert sorted(computed) == sorted(single_process_records(plain))
    ran_on = {t["worker"] for t in tasks.data}
    assert ran_on and ran_on <= set(client.scheduler_info()["workers"])

    translated = zolt.dask.read_records(secret, password=PASSWORD, translate="e/a", code_table="cp273")
    expected = []
    for path in secret:
        with zolt.open(path, password=PASSWORD) as a:
            expected.extend((path, m, r) for m, r in a.all_records(translate="e/a", code_table="cp273"))
    assert sorted(translated.compute()) == sorted(expected)


def test_to_dataframe_has_the_three_columns(client, archive_dir):
    _, plain, _ = archive_dir
    frame = zolt.dask.read_records(plain).to_dataframe()
    assert list(frame.columns) == ["archive", "member", "record"]
    local = frame.compute()
    expected = single_process_records(plain)
    assert len(local) == len(expected)
    assert sorted(zip(local.archive, local.member, local.record)) == sorted(expected)


def test_extract_on_the_cluster_writes_what_extract_writes(client, archive_dir, tmp_path):
    folder, plain, secret = archive_dir
    damaged = folder / "damaged.zlt"
    damaged.write_bytes(open(plain[0], "rb").read()[:5000])
    (folder / "again").mkdir(exist_ok=True)
    same_name = folder / "again" / os.path.basename(plain[0])
    same_name.write_bytes(open(plain[0], "rb").read())
    reports = zolt.dask.extract(plain + [str(damaged), str(same_name)], tmp_path / "cluster",
                                record_format="text", translate="e/a")
    by_archive = {r["archive"]: r for r in reports}
    first, again = by_archive[plain[0]], by_archive[str(same_name)]
    assert again["directory"] == first["directory"] + "-2"
    assert (again["code"], again["files"], again["bytes"]) == (0, first["files"], first["bytes"])
    assert by_archive[str(damaged)]["code"] != 0 and by_archive[str(damaged)]["message"]
    for path in plain:
        report = by_archive[path]
        assert report["code"] == 0
        with zolt.open(path) as a:
            a.extract(tmp_path / "local" / os.path.basename(path), record_format="text", translate="e/a")
            names = sorted(m.name for m in a.members())
        local = tmp_path / "local" / os.path.basename(path)
        assert report["files"] == names == sorted(os.listdir(local))
        for name in names:
            assert (tmp_path / "cluster" / os.path.splitext(os.path.basename(path))[0] / name).read_bytes() == \
                (local / name).read_bytes()
        assert report["bytes"] == sum((local / n).stat().st_size for n in names)

    # A wrong password is reported per archive, with the engine's code.
    wrong = zolt.dask.extract(secret, tmp_path / "wrong", password="falsch")
    assert [r["code"] for r in wrong] == [29, 29]


def test_nothing_is_read_on_the_client(client, tmp_path):
    # The bag and its frame are made before the archives exist: only the
    # workers open them, when the graph runs.
    paths = [str(tmp_path / f"later-{n}.zlt") for n in range(2)]
    bag = zolt.dask.read_records(paths)
    frame = bag.to_dataframe()
    assert bag.npartitions == 2 and list(frame.columns) == ["archive", "member", "record"]
    for n, path in enumerate(paths):
        pack(path, sample_members(seed=40 + n), "cx8")
    expected = sorted(single_process_records(paths))
    assert sorted(bag.compute()) == expected
    assert sorted(frame.compute().itertuples(index=False, name=None)) == expected


def test_example_on_a_scheduler_address(client, tmp_path):
    # The example, run as a user runs it, against the cluster's scheduler
    # address: per-member text files as zolt x writes them, and the
    # customer records split into fields.
    sample = os.path.join(BIN_DIR, "samples", "sample.zlt")
    archives = tmp_path / "archives"
    archives.mkdir()
    for name in ("north.zlt", "south.zlt"):
        shutil.copy(sample, archives / name)
    out = tmp_path / "out"
    done = subprocess.run([sys.executable, EXAMPLE, str(archives), str(out), "--scheduler", client.scheduler.address,
                           "--password", "zolt-demo"], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr

    password_file = tmp_path / "password"
    password_file.write_text("zolt-demo")
    status, stderr = zolt_cli("x", sample, "-d", str(tmp_path / "cli"), "-f", "text", "--translate", "e/a",
                              "--code-table", "cp273", "--password-file", str(password_file), "-q")
    assert status == 0, stderr
    names = sorted(os.listdir(tmp_path / "cli"))
    assert len(names) == 3
    for folder in ("north", "south"):
        assert sorted(os.listdir(out / folder)) == names
        for name in names:
            assert (out / folder / name).read_bytes() == (tmp_path / "cli" / name).read_bytes()

    with zolt.open(sample, password="zolt-demo") as a:
        customers = list(a.records("PROD.KUNDEN.DATEN", translate="e/a", code_table="cp273"))
    with open(out / "customers.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == 2 * len(customers) == 1000
    north = [r for r in rows if r["archive"] == "north.zlt"]
    assert [int(r["customer"]) for r in north] == [int(c[0:8]) for c in customers]
    assert [r["city"] for r in north] == [c[61:73].decode("latin-1").strip() for c in customers]
