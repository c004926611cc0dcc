"""Rasters read as GDAL means them and written only where their values fit: a
band's scale and offset, a mask band as nodata, complex bands refused, drivers
that cannot hold Float64 cells and cog=True with another name or driver refused
before anything is written, a geographic .prj beside a text grid refused. The
fixtures are VRT files over ArcInfo text grids, so no GDAL binding is needed."""

import os

import numpy as np
import pytest

from conftest import UTM32N_WKT, terrastab, write_arcinfo

ROWS, COLS = 6, 8
CELL = 10.0


def raw_cells():
    r, c = np.mgrid[0:ROWS, 0:COLS]
    return np.round(40.0 * r + 13.0 * c + 25.0 * np.sin(c * 0.9 + r))


def vrt(path, source, data_type, *, nodata=None, scale=None, offset=None, mask=None, srs=UTM32N_WKT):
    """A VRT of one band over the ArcInfo grid `source`, with what the case needs."""
    extra = ""
    if nodata is not None:
        extra += f"<NoDataValue>{nodata!r}</NoDataValue>"
    if scale is not None:
        extra += f"<Scale>{scale!r}</Scale>"
    if offset is not None:
        extra += f"<Offset>{offset!r}</Offset>"
    mask_band = ""
    if mask is not None:
        mask_band = (f'<MaskBand><VRTRasterBand dataType="Byte"><SimpleSource><SourceFilename relativeToVRT="1">'
                     f"{os.path.basename(mask)}</SourceFilename><SourceBand>1</SourceBand></SimpleSource>"
                     f"</VRTRasterBand></MaskBand>")
    srs_xml = f"<SRS>{srs.replace('&', '&amp;').replace('<', '&lt;')}</SRS>" if srs else ""
    text = (f'<VRTDataset rasterXSize="{COLS}" rasterYSize="{ROWS}">{srs_xml}'
            f"<GeoTransform>600000, {CELL}, 0, {5100000 + CELL * ROWS}, 0, {-CELL}</GeoTransform>"
            f'<VRTRasterBand dataType="{data_type}" band="1">{extra}<SimpleSource>'
            f'<SourceFilename relativeToVRT="1">{os.path.basename(source)}</SourceFilename>'
            f"<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand>{mask_band}</VRTDataset>")
    with open(path, "w") as f:
        f.write(text)
    return str(path)


def snapshot(folder):
    return {name: (folder / name).read_bytes() for name in sorted(os.listdir(folder))}


def test_scale_offset_and_masks_read_as_gdal_means_them(tmp_path):
    raw = raw_cells()
    with_nodata = raw.copy()
    with_nodata[2, 3] = -32768.0
    write_arcinfo(tmp_path / "raw.asc", with_nodata, CELL, 600000.0, 5100000.0, nodata=-99999.0)
    scaled = vrt(tmp_path / "scaled.vrt", tmp_path / "raw.asc", "Int16", nodata=-32768, scale=0.1, offset=100.0)
    got = terrastab.read(scaled)
    expected = with_nodata * 0.1 + 100.0
    valid = with_nodata != -32768.0
    assert got.nodata == -32768.0 * 0.1 + 100.0
    assert np.array_equal(got.valid(), valid)
    assert got.data[valid].tobytes() == expected[valid].tobytes()
    reference = terrastab.Raster(np.where(valid, expected, got.nodata), CELL, xllcorner=600000.0,
                                 yllcorner=5100000.0, nodata=got.nodata)
    assert terrastab.slope(got).data.tobytes() == terrastab.slope(reference).data.tobytes()

    # Masked zeros: nodata, no cliff.
    zeros = raw * 0.1 + 100.0
    mask = np.full(raw.shape, 255.0)
    for r, c in ((1, 2), (1, 3), (4, 6)):
        zeros[r, c] = 0.0
        mask[r, c] = 0.0
    write_arcinfo(tmp_path / "zeros.asc", zeros, CELL, 600000.0, 5100000.0, nodata=-99999.0)
    write_arcinfo(tmp_path / "mask.asc", mask, CELL, 600000.0, 5100000.0, nodata=-99999.0)
    masked = vrt(tmp_path / "masked.vrt", tmp_path / "zeros.asc", "Float64", mask=tmp_path / "mask.asc")
    got = terrastab.read(masked)
    assert np.array_equal(got.valid(), mask != 0)
    assert got.nodata == -9999.0
    slope = terrastab.slope(got)
    assert np.all(slope.data[slope.valid()] < 1.0)


def test_what_cannot_be_read_or_held_is_refused(tmp_path):
    raw = raw_cells()
    write_arcinfo(tmp_path / "raw.asc", raw, CELL, 600000.0, 5100000.0)
    complex_band = vrt(tmp_path / "complex.vrt", tmp_path / "raw.asc", "CFloat64")
    write_arcinfo(tmp_path / "geo.asc", raw, 0.01, 10.0, 45.0)
    (tmp_path / "geo.prj").write_text('GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,'
                                      '298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]]\n')
    inputs = snapshot(tmp_path)
    with pytest.raises(OSError, match=r"complex\.vrt: band 1 holds complex numbers \(CFloat64\)"):
        terrastab.read(complex_band)
    with pytest.raises(OSError, match=r"geo\.asc: the coordinate system 'WGS 84' is geographic"):
        terrastab.read(tmp_path / "geo.asc")

    out = tmp_path / "out"
    out.mkdir()
    g = terrastab.Raster(raw, CELL, xllcorner=600000.0, yllcorner=5100000.0, crs=UTM32N_WKT)
    refusals = [
        (dict(path=out / "x.png", driver="PNG"), "x.png: the GDAL driver PNG cannot hold Float64 or Float32 cells "
                                                  "(it writes Byte UInt16), so the values would be lost"),
        (dict(path=out / "x.png", driver="PNG", float32=True), "the GDAL driver PNG cannot hold"),
        (dict(path=out / "x.jpg", driver="JPEG"), "the GDAL driver JPEG cannot hold"),
        (dict(path=out / "x.gif", driver="GIF"), "the GDAL driver GIF cannot hold"),
        (dict(path=out / "x.asc", cog=True), "cog=True writes a Cloud-Optimized GeoTIFF, which the output"),
        (dict(path=out / "x.tif", cog=True, driver="ENVI"), "cog=True writes a Cloud-Optimized GeoTIFF, not ENVI"),
    ]
    for kwargs, message in refusals:
        path = kwargs.pop("path")
        with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
            terrastab.write(path, g, **kwargs)
        assert os.listdir(out) == []
    # The neighbours that are fine.
    terrastab.write(out / "x.txt", g, driver="AAIGrid")
    terrastab.write(out / "c.tif", g, cog=True)
    terrastab.write(out / "d.tif", g, cog=True, driver="GTiff")
    assert {"x.txt", "c.tif", "d.tif"} <= set(os.listdir(out))
    for name, data in inputs.items():
        assert (tmp_path / name).read_bytes() == data
