#!/usr/bin/env bash
# The miner archive step: ours against Python's zipfile + hashlib on the same
# archive (about 55 MB holding a 117,359,616-byte entry), best of 3 each; the
# ratio below 1 is faster. Also our peak memory against the archive + 32 MB.
# Each side runs in its own process (a process's peak memory survives exec).
set -euo pipefail
build=${1:-build}
bench="$build/bench/miner-archive/miner_archive_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import hashlib, os, sys, zipfile
work = sys.argv[1]
size = 117_359_616
# Half random, half runs of one byte: deflates to about half, as the release does.
rng = open("/dev/urandom", "rb")
entry = b"".join(rng.read(4096) + bytes([i % 251]) * 4096 for i in range(size // 8192 + 1))[:size]
path = os.path.join(work, "rigel-1.23.2-win.zip")
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    z.writestr("rigel-1.23.2-win/rigel.exe", entry)
archive_digest = hashlib.sha256(open(path, "rb").read()).hexdigest()
open(os.path.join(work, "facts"), "w").write(f"{size} {archive_digest} {hashlib.sha256(entry).hexdigest()}\n")
PY
read -r size archive_digest entry_digest < "$work/facts"
"$bench" "$work/rigel-1.23.2-win.zip" "$size" "$archive_digest" "$entry_digest" 3 > "$work/ours.json"

/usr/bin/python3 - "$work" <<'PY'
import hashlib, io, json, os, sys, time, zipfile
work = sys.argv[1]
size, archive_digest, entry_digest = open(os.path.join(work, "facts")).read().split()
size = int(size)
path = os.path.join(work, "rigel-1.23.2-win.zip")

def reference():
    out_dir = os.path.join(work, "ref")
    os.makedirs(out_dir, exist_ok=True)
    start = time.perf_counter()
    data = open(path, "rb").read()
    assert hashlib.sha256(data).hexdigest() == archive_digest
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        info = z.getinfo("rigel-1.23.2-win/rigel.exe")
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
    return time.perf_counter() - start

ref = min(reference() for _ in range(3))
ours = json.load(open(os.path.join(work, "ours.json")))
archive_mb = os.path.getsize(path) / 2**20
peak_mb = ours["peak_kb"] / 1024
print(f"{'case':44} {'ours':>9} {'ref':>9} {'ratio':>6}")
print(f"{'miner archive %.0f MB -> 117 MB entry (s)' % archive_mb:44} {ours['best_seconds']:9.3f} {ref:9.3f} {ours['best_seconds'] / ref:6.2f}")
print(f"{'peak memory (MB) vs archive + 32 MB':44} {peak_mb:9.1f} {archive_mb + 32:9.1f} {peak_mb / (archive_mb + 32):6.2f}")
PY
