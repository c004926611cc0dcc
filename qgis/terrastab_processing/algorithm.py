"""One Processing algorithm class for every row of the table: it turns the row's
parameter kinds into QGIS parameters, reads the layers with terrastab.read, calls
the Python package in this process and writes the results with terrastab.write."""

import logging
import os
import tempfile
import warnings

from qgis.core import (QgsMapLayer, QgsProcessing, QgsProcessingAlgorithm, QgsProcessingException,
                       QgsProcessingOutputNumber, QgsProcessingParameterBand, QgsProcessingParameterBoolean,
                       QgsProcessingParameterDefinition, QgsProcessingParameterEnum,
                       QgsProcessingParameterFileDestination, QgsProcessingParameterFolderDestination,
                       QgsProcessingParameterMapLayer, QgsProcessingParameterNumber,
                       QgsProcessingParameterRasterDestination, QgsProcessingParameterRasterLayer,
                       QgsProcessingParameterString, QgsRasterFileWriter, QgsVectorFileWriter, QgsVectorLayer)

from . import styles, table


def _terrastab():
    """The Python package, or None when this Python cannot import it."""
    try:
        import terrastab
    except ImportError:
        return None
    return terrastab


class Stopped(Exception):
    """Raised in the progress callable when the user cancels: the core stops and no
    result escapes."""


class _FeedbackLog(logging.Handler):
    """The core's messages (records of the logger "terrastab") in the algorithm's log."""

    def __init__(self, feedback):
        super().__init__(logging.DEBUG)
        self._feedback = feedback

    def emit(self, record):
        text = record.getMessage()
        if record.levelno >= logging.ERROR:
            self._feedback.reportError(text)
        elif record.levelno >= logging.INFO:
            self._feedback.pushInfo(text)
        else:
            self._feedback.pushDebugInfo(text)


def _with_unit(label, unit):
    return f"{label} ({unit})" if unit else label


def _advanced(parameter, advanced):
    if advanced:
        parameter.setFlags(parameter.flags() | QgsProcessingParameterDefinition.FlagAdvanced)
    return parameter


def _help(parameter, text):
    if text:
        parameter.setHelp(text)
    return parameter


def _number(name, label, default, minimum, maximum, integer, optional):
    kind = QgsProcessingParameterNumber.Integer if integer else QgsProcessingParameterNumber.Double
    p = QgsProcessingParameterNumber(name, label, kind, default, optional)
    if minimum is not None:
        p.setMinimum(minimum)
    if maximum is not None:
        p.setMaximum(maximum)
    return p


def qgis_parameters(spec):
    """The QGIS parameters of one parameter kind of the table."""
    t = table
    if isinstance(spec, t.Grid):
        p = [_help(QgsProcessingParameterRasterLayer(spec.name, spec.label, None, spec.optional), spec.help)]
        if spec.name == "INPUT":
            p.append(_advanced(QgsProcessingParameterBand("BAND", "Band", 1, "INPUT", True), True))
        return p
    if isinstance(spec, t.Layer):
        return [QgsProcessingParameterMapLayer(spec.name, spec.label, None, spec.optional,
                                               [QgsProcessing.TypeVectorAnyGeometry, QgsProcessing.TypeRaster])]
    if isinstance(spec, t.Number):
        p = _number(spec.name, _with_unit(spec.label, spec.unit), spec.default, spec.minimum, spec.maximum,
                    spec.integer, spec.optional)
        return [_advanced(_help(p, spec.help), spec.advanced)]
    if isinstance(spec, t.Choice):
        p = QgsProcessingParameterEnum(spec.name, spec.label, list(spec.options), False, spec.default, False, True)
        return [_advanced(_help(p, spec.help), spec.advanced)]
    if isinstance(spec, t.Flag):
        return [_advanced(_help(QgsProcessingParameterBoolean(spec.name, spec.label, spec.default), spec.help),
                          spec.advanced)]
    if isinstance(spec, t.Text):
        return [_help(QgsProcessingParameterString(spec.name, spec.label, spec.default, False, spec.optional),
                      spec.help)]
    if isinstance(spec, t.Soil):
        label = _with_unit(spec.label, spec.unit)
        if spec.distributions:
            number = QgsProcessingParameterString(spec.name, label + ": number or distribution", None, False, True)
            number.setHelp("A number, or uniform:MIN:MAX, triangular:MIN:MODE:MAX, normal:MEAN:SD, "
                           "lognormal:MEAN:SD" + (", gumbel:LOCATION:SCALE" if spec.name == "RECHARGE" else ""))
        else:
            number = _number(spec.name, label, None, spec.minimum, spec.maximum, False, True)
            number.setHelp(spec.help or "")
        grid = QgsProcessingParameterRasterLayer(spec.name + "_GRID", label + ": grid of per-cell values", None,
                                                 True)
        grid.setHelp(f"In place of {spec.name}: a grid of the first grid's cells; a nodata cell gives nodata.")
        return [number, grid]
    if isinstance(spec, t.Output):
        return [QgsProcessingParameterRasterDestination(spec.name, spec.label, None, spec.optional,
                                                        not spec.optional)]
    if isinstance(spec, t.TableOutput):
        return [QgsProcessingParameterFileDestination(spec.name, spec.label, "CSV files (*.csv)", None, True, False)]
    if isinstance(spec, t.Folder):
        return [QgsProcessingParameterFolderDestination(spec.name, spec.label, None, True, False)]
    if isinstance(spec, t.Value):
        return []
    raise TypeError(f"no QGIS parameter for {spec!r}")


def _given(parameters, name):
    value = parameters.get(name)
    return value is not None and value != ""


def _help_text(row):
    lines = [row.summary, "", f"terrastab-ops {row.subcommand} computes the same cells."]
    for option, why in row.left_out:
        lines.append(f"Not here: {option}: {why}.")
    return "\n".join(lines)


class TerrastabAlgorithm(QgsProcessingAlgorithm):
    def __init__(self, row):
        super().__init__()
        self._row = row

    # -- what QGIS shows
    def createInstance(self):
        return TerrastabAlgorithm(self._row)

    def name(self):
        return self._row.name

    def displayName(self):
        return self._row.label

    def group(self):
        return self._row.group

    def groupId(self):
        return self._row.group.lower().replace(" ", "")

    def shortHelpString(self):
        return _help_text(self._row)

    def helpUrl(self):
        return ""

    def canExecute(self):
        if _terrastab() is None:
            return False, ("the terrastab Python package cannot be imported by QGIS's Python: install the "
                           "terrastab Debian package, or put the build's python folder on PYTHONPATH")
        return True, ""

    def initAlgorithm(self, config=None):
        for spec in self._row.parameters:
            if isinstance(spec, table.Value):
                self.addOutput(QgsProcessingOutputNumber(spec.name, spec.label))
            for p in qgis_parameters(spec):
                self.addParameter(p)

    # -- a run
    def _layer_path(self, layer, name):
        if layer.providerType() != "gdal":
            raise QgsProcessingException(f"{name}: {layer.name()} is not a file GDAL reads "
                                         f"(provider {layer.providerType()}); save it as a GeoTIFF first")
        return layer.source()

    def _grid(self, ts, parameters, name, context, optional, band=1):
        if not _given(parameters, name):
            if optional:
                return None, None
            raise QgsProcessingException(self.invalidRasterError(parameters, name))
        layer = self.parameterAsRasterLayer(parameters, name, context)
        if layer is None:
            raise QgsProcessingException(self.invalidRasterError(parameters, name))
        path = self._layer_path(layer, name)
        return ts.read(path, band), path

    def _inventory(self, ts, parameters, context, feedback, scratch):
        layer = self.parameterAsLayer(parameters, "INVENTORY", context)
        if layer is None:
            raise QgsProcessingException(self.invalidSourceError(parameters, "INVENTORY"))
        if layer.type() == QgsMapLayer.RasterLayer:
            return ts.read(self._layer_path(layer, "INVENTORY")), layer.source()
        source = layer.source()
        if layer.providerType() == "ogr" and "|" not in source and os.path.isfile(source):
            return source, source
        # A layer of a larger file, a filtered or an in-memory layer: its features
        # as a file of their own, which the inventory reader takes whole.
        path = os.path.join(scratch, "inventory.gpkg")
        options = QgsVectorFileWriter.SaveVectorOptions()
        options.driverName = "GPKG"
        error = QgsVectorFileWriter.writeAsVectorFormatV2(layer, path, context.transformContext(), options)
        if error[0] != QgsVectorFileWriter.NoError:
            raise QgsProcessingException(f"INVENTORY: cannot copy {layer.name()} for the run: {error[1]}")
        feedback.pushInfo(f"INVENTORY: {layer.name()} copied to {path}")
        return path, source

    def _arguments(self, ts, parameters, context, feedback, scratch):
        """The Python keywords of the row's function, and the paths of the inputs."""
        a, inputs, record = {}, [], {}
        for spec in self._row.parameters:
            key = spec.name.lower()
            option = table.option_of(spec.name)[2:]
            if isinstance(spec, table.Grid):
                band = self.parameterAsInt(parameters, "BAND", context) if spec.name == "INPUT" else 1
                a[key], path = self._grid(ts, parameters, spec.name, context, spec.optional, band or 1)
                if path:
                    inputs.append(path)
            elif isinstance(spec, table.Layer):
                a[key], path = self._inventory(ts, parameters, context, feedback, scratch)
                inputs.append(path)
            elif isinstance(spec, table.Number):
                if not _given(parameters, spec.name) and spec.default is None:
                    if not spec.optional:
                        raise QgsProcessingException(f"{spec.name} is required")
                    continue
                a[key] = (self.parameterAsInt if spec.integer else self.parameterAsDouble)(parameters, spec.name,
                                                                                            context)
                record[option] = a[key]
            elif isinstance(spec, table.Choice):
                a[key] = self.parameterAsEnumString(parameters, spec.name, context)
                record[option] = a[key]
            elif isinstance(spec, table.Flag):
                a[key] = self.parameterAsBoolean(parameters, spec.name, context)
                record[option] = a[key]
            elif isinstance(spec, table.Text):
                if _given(parameters, spec.name):
                    a[key] = self.parameterAsString(parameters, spec.name, context)
                    record[option] = a[key]
            elif isinstance(spec, table.Soil):
                grid, path = self._grid(ts, parameters, spec.name + "_GRID", context, True)
                number = _given(parameters, spec.name)
                if grid is not None and number:
                    raise QgsProcessingException(f"give {spec.name} or {spec.name}_GRID, not both")
                if grid is not None:
                    a[key + "_grid"] = grid
                    inputs.append(path)
                    record[option] = path
                elif number:
                    if spec.distributions:
                        text = self.parameterAsString(parameters, spec.name, context).strip()
                        try:
                            a[key] = float(text)
                        except ValueError:
                            a[key] = text
                    else:
                        a[key] = self.parameterAsDouble(parameters, spec.name, context)
                    record[option] = a[key]
                elif spec.required:
                    raise QgsProcessingException(f"give {spec.name} (a number) or {spec.name}_GRID (a grid)")
            elif isinstance(spec, (table.Output, table.TableOutput, table.Folder)):
                dest = self._destination(spec, parameters, context)
                if dest:
                    a[key] = dest
        return a, inputs, record

    def _destination(self, spec, parameters, context):
        if isinstance(spec, table.Output):
            return self.parameterAsOutputLayer(parameters, spec.name, context)
        if isinstance(spec, table.TableOutput):
            return self.parameterAsFileOutput(parameters, spec.name, context)
        return self.parameterAsString(parameters, spec.name, context) if _given(parameters, spec.name) else ""

    def processAlgorithm(self, parameters, context, feedback):
        ts = _terrastab()
        if ts is None:
            raise QgsProcessingException(self.canExecute()[1])
        with tempfile.TemporaryDirectory(prefix="terrastab-qgis-") as scratch:
            try:
                a, inputs, record = self._arguments(ts, parameters, context, feedback, scratch)
            except (ValueError, OSError) as error:
                raise QgsProcessingException(str(error)) from None
            results = self._compute(ts, a, feedback)
            return self._write(ts, a, inputs, record, results, context, feedback)

    def _compute(self, ts, a, feedback):
        def progress(fraction):
            if feedback.isCanceled():
                raise Stopped()
            if fraction >= 0.0:
                feedback.setProgress(100.0 * fraction)

        if feedback.isCanceled():
            raise QgsProcessingException("stopped before the run: cancelled")
        log = logging.getLogger("terrastab")
        handler = _FeedbackLog(feedback)
        log.addHandler(handler)
        try:
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                results = self._row.run(ts, a, progress)
        except Stopped:
            raise QgsProcessingException("stopped: cancelled; nothing was written") from None
        except (ValueError, OSError, MemoryError) as error:
            raise QgsProcessingException(f"{self._row.subcommand}: {error}") from None
        finally:
            log.removeHandler(handler)
        for w in caught:
            feedback.pushWarning(str(w.message))
        if feedback.isCanceled():
            raise QgsProcessingException("stopped: cancelled; nothing was written")
        return results

    def _write(self, ts, a, inputs, record, results, context, feedback):
        """Writes every output asked for, after all are computed; a failure removes
        those this run wrote."""
        outputs = {}
        planned = []
        for spec in self._row.parameters:
            if isinstance(spec, table.Value):
                value = results.get(spec.name)
                outputs[spec.name] = value
                feedback.pushInfo(f"{spec.label}: {value:.15g}" if isinstance(value, float) else
                                  f"{spec.label}: {value}")
                continue
            if not isinstance(spec, (table.Output, table.TableOutput, table.Folder)):
                continue
            dest = a.get(spec.name.lower())
            if not dest:
                continue
            if results.get(spec.name) is None:
                raise QgsProcessingException(f"{spec.name} is not given by this run (see the algorithm's help)")
            planned.append((spec, dest))
        for spec, dest in planned:
            if os.path.exists(dest) and not (os.path.isfile(dest) or os.path.isdir(dest)):
                raise QgsProcessingException(f"{spec.name}: {dest} is a device, FIFO or socket, not a file to "
                                             "write")
            for source in inputs:
                if os.path.exists(dest) and os.path.exists(source) and os.path.samefile(dest, source):
                    raise QgsProcessingException(f"{spec.name}: {dest} is an input of the run; choose another file")
        written = []
        try:
            for spec, dest in planned:
                value = results[spec.name]
                if isinstance(spec, table.Output):
                    self._write_raster(ts, dest, value, spec, record)
                    written.append(dest)
                    styles.attach(context, dest, spec.style, spec.label)
                elif isinstance(spec, table.TableOutput):
                    _write_text(dest, value)
                    written.append(dest)
                else:
                    os.makedirs(dest, exist_ok=True)
                    for percent, grid in value.items():
                        path = os.path.join(dest, f"quantile-{percent}.tif")
                        self._write_raster(ts, path, grid, table.Output(spec.name, spec.label,
                                                                        "critical-rainfall-quantile"), record)
                        written.append(path)
                outputs[spec.name] = dest
        except (ValueError, OSError) as error:
            for path in written:
                _remove_quietly(path)
            raise QgsProcessingException(f"{self._row.subcommand}: {error}") from None
        return outputs

    def _write_raster(self, ts, dest, raster, spec, record):
        ext = os.path.splitext(dest)[1].lower()
        driver = None
        if ext not in (".asc", ".grd", ".tif", ".tiff"):
            driver = QgsRasterFileWriter.driverForExtension(ext.lstrip(".")) or None
        parameters = {k: v for k, v in record.items() if not isinstance(v, bool) or v}
        if spec.kind == "stability-class":
            # Codes 0 to 7, 0 the nodata: exact in 32-bit cells.
            ts.write(dest, raster, kind=spec.kind, parameters=parameters, driver=driver, float32=True)
        else:
            ts.write(dest, raster, kind=spec.kind, parameters=parameters, driver=driver)


def _write_text(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    fd, scratch = tempfile.mkstemp(prefix=".terrastab-", dir=folder)
    try:
        with os.fdopen(fd, "w", newline="\n") as f:
            f.write(text)
        os.replace(scratch, path)
    except BaseException:
        _remove_quietly(scratch)
        raise


def _remove_quietly(path):
    try:
        os.remove(path)
    except OSError:
        pass
