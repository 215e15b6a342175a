"""Files written by astropy for the library to read: <dir>/scaled.fits (int16
with BSCALE/BZERO/BLANK), nan.fits (float32 with NaN), rice.fits (Rice
compressed int32 after an empty primary), cube.fits (3-D), header.fits
(long string, HIERARCH keyword, date and numbers)."""
import sys

import numpy as np
from astropy.io import fits

folder = sys.argv[1]

stored = np.array([[0, 1, -32768], [10, -5, 7]], dtype=np.int16)
hdu = fits.PrimaryHDU(stored, do_not_scale_image_data=True)
hdu.header["BSCALE"] = 2.0
hdu.header["BZERO"] = 100.0
hdu.header["BLANK"] = -32768
hdu.writeto(f"{folder}/scaled.fits", overwrite=True)

fits.PrimaryHDU(np.array([[1.5, np.nan], [-2.0, 0.0]], dtype=np.float32)).writeto(
    f"{folder}/nan.fits", overwrite=True)

labels = (np.arange(50 * 40, dtype=np.int32).reshape(40, 50) % 17) - 3
fits.HDUList([fits.PrimaryHDU(), fits.CompImageHDU(labels, compression_type="RICE_1", name="LABELS")]).writeto(
    f"{folder}/rice.fits", overwrite=True)

fits.PrimaryHDU(np.ones((4, 3, 2), dtype=np.float64)).writeto(f"{folder}/cube.fits", overwrite=True)

header = fits.Header()
header["DATE-OBS"] = "2024-05-01T00:00:12.340"
header["CDELT1"] = (0.6, "[arcsec/pix]")
header["NUMBER"] = 42
header["LONGTEXT"] = "word " * 30
header["HIERARCH SOLAR LONG NAME"] = 7
fits.PrimaryHDU(np.zeros((2, 2)), header=header).writeto(f"{folder}/header.fits", overwrite=True)
