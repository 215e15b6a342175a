"""Checks with astropy the layout of files written by the library.

Arguments: a plain image file, a compressed image file and a table file.
Prints one line per failed check and exits 1 if any failed.
"""
import sys

import numpy as np
from astropy.io import fits

plain, compressed, tables = sys.argv[1:4]
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


with fits.open(plain) as f:
    check(len(f) == 1, f"plain: {len(f)} HDUs")
    check(isinstance(f[0], fits.PrimaryHDU), "plain: no primary image")
    check(f[0].header["BITPIX"] == -64, "plain: BITPIX")
    check(f[0].header.get("EXTNAME") == "INTENSITY", "plain: EXTNAME")
    check(f[0].data.shape == (3, 4), f"plain: shape {f[0].data.shape}")
    check(f[0].data[2, 3] == 23.5, "plain: pixel (3, 2)")
    check(f[0].header.get("DATE-OBS") == "2024-05-01", "plain: DATE-OBS as text")
    check(f[0].header.get("CODE") == "007", "plain: CODE as text")
    check(f[0].header.get("COUNT") == 3000, "plain: COUNT as integer")
    check(isinstance(f[0].header.get("CDELT1"), float), "plain: CDELT1 as float")

with fits.open(compressed) as f:
    check(len(f) == 2, f"compressed: {len(f)} HDUs")
    check(f[0].header["NAXIS"] == 0, "compressed: primary not empty")
    check(isinstance(f[1], fits.CompImageHDU), "compressed: no compressed image")
    check(f[1].header["BITPIX"] == 32, "compressed: BITPIX")
    check(f[1]._header.get("ZCMPTYPE") == "RICE_1", "compressed: not Rice")
    check(f[1].name.upper() == "CORONALHOLEMAP", f"compressed: EXTNAME {f[1].name}")
    data = f[1].data
    check(data.dtype.kind == "i", "compressed: integer pixels")
    check(data[0, 0] == -1 and data[1, 2] == 7, "compressed: pixels")

with fits.open(tables) as f:
    table = f["Regions"]
    check(isinstance(table, fits.BinTableHDU), "tables: Regions is no binary table")
    columns = {c.name: c.format for c in table.columns}
    check(columns.get("ID") == "J", f"tables: ID format {columns.get('ID')}")
    check(columns.get("AREA") == "D", f"tables: AREA format {columns.get('AREA')}")
    check(columns.get("HEKID") == "6A", f"tables: HEKID format {columns.get('HEKID')}")
    check(list(table.data["ID"]) == [0, 1, -1], f"tables: ID {list(table.data['ID'])}")
    check(np.allclose(table.data["AREA"], [1.5, 2.5, 0.0]), "tables: AREA")
    check(list(table.data["HEKID"]) == ["a", "abcdef", ""], f"tables: HEKID {list(table.data['HEKID'])}")
    chain = f["ChainCodes"]
    check(list(chain.data["X3"]) == [1, 5] and list(chain.data["Y3"]) == [2, 6], "tables: chain pair")

for line in failures:
    print(line)
sys.exit(1 if failures else 0)
