"""Archives for the Python tests, made with the project's packer."""
import os
import random
import subprocess

import pytest

import _zolt_testpack

BIN_DIR = os.environ.get("ZOLT_TEST_BIN_DIR", os.path.join(os.getcwd(), "bin"))
PASSWORD = "geheim-7"

# Every method, and both ciphers of the methods that can be encrypted.
CASES = [("cx8", "none"), ("cx7", "none"), ("vr8", "none"), ("adc", "none"), ("ndc", "none"),
         ("dc8", "none"), ("adc", "own"), ("adc", "aes"), ("ndc", "own"), ("ndc", "aes")]

# Text bytes in EBCDIC (cp037 maps the letters and digits used here).
def ebcdic(text):
    return text.encode("cp037")


def sample_members(seed, scale=1):
    """Three members: fixed-length EBCDIC customer records, text lines of
    varying length (some empty, some with trailing blanks), and binary
    records of random bytes."""
    rng = random.Random(seed)
    names = ["MEIER", "SCHULZ", "KOCH", "BAUER", "WOLF", "NEUMANN"]
    customers = [ebcdic(f"{i:08d}{rng.choice(names):<12}{rng.randint(0, 99999999):010d}".ljust(60))
                 for i in range(200 * scale)]
    lines = [ebcdic(" ".join(rng.choice(names) for _ in range(rng.randint(0, 12))) + " " * rng.randint(0, 3))
             for _ in range(150 * scale)]
    binary = [bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 300))) for _ in range(100 * scale)]
    return [
        {"name": "KUNDEN.STAMM", "records": customers, "record_format": 1, "record_size": 60},
        {"name": "TEXT.BRIEFE", "records": lines, "record_format": 0},
        {"name": "DATEN.BINAER", "records": binary, "record_format": 0},
    ]


def pack(path, members, method, encryption="none"):
    password = PASSWORD if encryption != "none" else ""
    _zolt_testpack.pack(str(path), members, method, encryption, password)
    return str(path)


@pytest.fixture(scope="session")
def archives(tmp_path_factory):
    """{(method, encryption): (path, members)} for every case."""
    folder = tmp_path_factory.mktemp("archives")
    made = {}
    for n, (method, encryption) in enumerate(CASES):
        members = sample_members(seed=n)
        made[(method, encryption)] = (pack(folder / f"{method}-{encryption}.zlt", members, method, encryption),
                                      members)
    return made


def zolt_cli(*args):
    """Runs the command-line program; returns (exit status, stderr)."""
    done = subprocess.run([os.path.join(BIN_DIR, "zolt"), *args], capture_output=True, text=True)
    return done.returncode, done.stderr


def read_var_4b(path):
    """Records of a file written with orecf=var_4b: a 2-byte big-endian
    length (record + 4), two pad bytes, the record."""
    data = open(path, "rb").read()
    records, pos = [], 0
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 2], "big") - 4
        records.append(data[pos + 4:pos + 4 + length])
        pos += 4 + length
    assert pos == len(data)
    return records
