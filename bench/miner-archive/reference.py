#!/usr/bin/python3
"""The miner archive step in Python, beside ours.
    reference.py make WORK   writes WORK/rigel-1.23.2-win.zip (about 55 MB holding a
                             117,359,616-byte entry) and WORK/facts: entry size and digests
    reference.py run WORK    zipfile + hashlib install of the entry; prints "seconds S"."""
import hashlib
import io
import os
import sys
import time
import zipfile

ARCHIVE = "rigel-1.23.2-win.zip"
ENTRY = "rigel-1.23.2-win/rigel.exe"


def make(work):
    size = 117_359_616
    # Half random, half runs of one byte: deflates to about half, as the release does.
    with open("/dev/urandom", "rb") as rng:
        entry = b"".join(rng.read(4096) + bytes([i % 251]) * 4096 for i in range(size // 8192 + 1))[:size]
    path = os.path.join(work, ARCHIVE)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr(ENTRY, entry)
    with open(path, "rb") as f:
        archive_digest = hashlib.sha256(f.read()).hexdigest()
    with open(os.path.join(work, "facts"), "w") as f:
        f.write(f"{size} {archive_digest} {hashlib.sha256(entry).hexdigest()}\n")


def run(work):
    with open(os.path.join(work, "facts")) as f:
        size, archive_digest, entry_digest = f.read().split()
    size = int(size)
    out_dir = os.path.join(work, "ref")
    os.makedirs(out_dir, exist_ok=True)
    start = time.perf_counter()
    with open(os.path.join(work, ARCHIVE), "rb") as f:
        data = f.read()
    assert hashlib.sha256(data).hexdigest() == archive_digest
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        info = z.getinfo(ENTRY)
        assert info.file_size == size
        target = os.path.join(out_dir, "rigel.download")
        h = hashlib.sha256()
        with z.open(info) as src, open(target, "wb") as dst:
            while chunk := src.read(65536):
                dst.write(chunk)
                h.update(chunk)
            dst.flush()
            os.fsync(dst.fileno())
    assert h.hexdigest() == entry_digest
    os.replace(target, os.path.join(out_dir, "rigel"))
    print(f"seconds {time.perf_counter() - start:.4f}")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("make", "run"):
        sys.exit(__doc__)
    (make if sys.argv[1] == "make" else run)(sys.argv[2])
