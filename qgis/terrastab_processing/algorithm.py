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


def qgis_parameters(param):
    """The QGIS parameters of one parameter kind of the table."""
    t = table
    if isinstance(param, t.Grid):
        p = [_help(QgsProcessingParameterRasterLayer(param.name, param.label, None, param.optional), param.help)]
        if param.name == "INPUT":
            p.append(_advanced(QgsProcessingParameterBand("BAND", "Band", 1, "INPUT", True), True))
        return p
    if isinstance(param, t.Layer):
        return [QgsProcessingParameterMapLayer(param.name, param.label, None, param.optional,
                                               [QgsProcessing.TypeVectorAnyGeometry, QgsProcessing.TypeRaster])]
    if isinstance(param, t.Number):
        p = _number(param.name, _with_unit(param.label, param.unit), param.default, param.minimum, param.maximum,
                    param.integer, param.optional)
        return [_advanced(_help(p, param.help), param.advanced)]
    if isinstance(param, t.Choice):
        p = QgsProcessingParameterEnum(param.name, param.label, list(param.options), False, param.default, False, True)
        return [_advanced(_help(p, param.help), param.advanced)]
    if isinstance(param, t.Flag):
        return [_advanced(_help(QgsProcessingParameterBoolean(param.name, param.label, param.default), param.help),
                          param.advanced)]
    if isinstance(param, t.Text):
        return [_help(QgsProcessingParameterString(param.name, param.label, param.default, False, param.optional),
                      param.help)]
    if isinstance(param, t.Soil):
        label = _with_unit(param.label, param.unit)
        if param.distributions:
            number = QgsProcessingParameterString(param.name, label + ": number or distribution", None, False, True)
            number.setHelp("A number, or uniform:MIN:MAX, triangular:MIN:MODE:MAX, normal:MEAN:SD, "
                           "lognormal:MEAN:SD" + (", gumbel:LOCATION:SCALE" if param.name == "RECHARGE" else ""))
        elif param.ranges:
            number = QgsProcessingParameterString(param.name, label + ": number or range", None, False, True)
            number.setHelp("A number, MIN:MAX:STEP (a grid search) or MIN:MAX (sampled by SEARCH lhs:N)")
        else:
            number = _number(param.name, label, None, param.minimum, param.maximum, False, True)
            number.setHelp(param.help or "")
        grid = QgsProcessingParameterRasterLayer(param.name + "_GRID", label + ": grid of per-cell values", None,
                                                 True)
        grid.setHelp(f"In place of {param.name}: a grid of the first grid's cells; a nodata cell gives nodata.")
        return [number, grid]
    if isinstance(param, t.Output):
        return [QgsProcessingParameterRasterDestination(param.name, param.label, None, param.optional,
                                                        not param.optional)]
    if isinstance(param, t.TableOutput):
        return [QgsProcessingParameterFileDestination(param.name, param.label, "CSV files (*.csv)", None, True, False)]
    if isinstance(param, t.Folder):
        return [QgsProcessingParameterFolderDestination(param.name, param.label, None, True, False)]
    if isinstance(param, t.Value):
        return []
    raise TypeError(f"no QGIS parameter for {param!r}")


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
        for param in self._row.parameters:
            if isinstance(param, table.Value):
                self.addOutput(QgsProcessingOutputNumber(param.name, param.label))
            for p in qgis_parameters(param):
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
        for param in self._row.parameters:
            key = param.name.lower()
            option = table.option_of(param.name)[2:]
            if isinstance(param, table.Grid):
                band = self.parameterAsInt(parameters, "BAND", context) if param.name == "INPUT" else 1
                a[key], path = self._grid(ts, parameters, param.name, context, param.optional, band or 1)
                if path:
                    inputs.append(path)
            elif isinstance(param, table.Layer):
                a[key], path = self._inventory(ts, parameters, context, feedback, scratch)
                inputs.append(path)
            elif isinstance(param, table.Number):
                if not _given(parameters, param.name) and param.default is None:
                    if not param.optional:
                        raise QgsProcessingException(f"{param.name} is required")
                    continue
                a[key] = (self.parameterAsInt if param.integer else self.parameterAsDouble)(parameters, param.name,
                                                                                            context)
                record[option] = a[key]
            elif isinstance(param, table.Choice):
                a[key] = self.parameterAsEnumString(parameters, param.name, context)
                record[option] = a[key]
            elif isinstance(param, table.Flag):
                a[key] = self.parameterAsBoolean(parameters, param.name, context)
                record[option] = a[key]
            elif isinstance(param, table.Text):
                if _given(parameters, param.name):
                    a[key] = self.parameterAsString(parameters, param.name, context)
                    record[option] = a[key]
            elif isinstance(param, table.Soil):
                grid, path = self._grid(ts, parameters, param.name + "_GRID", context, True)
                number = _given(parameters, param.name)
                if grid is not None and number:
                    raise QgsProcessingException(f"give {param.name} or {param.name}_GRID, not both")
                if grid is not None:
                    a[key + "_grid"] = grid
                    inputs.append(path)
                    record[option] = path
                elif number:
                    if param.distributions or param.ranges:
                        text = self.parameterAsString(parameters, param.name, context).strip()
                        try:
                            a[key] = float(text)
                        except ValueError:
                            a[key] = text
                    else:
                        a[key] = self.parameterAsDouble(parameters, param.name, context)
                    record[option] = a[key]
                elif param.required:
                    raise QgsProcessingException(f"give {param.name} (a number) or {param.name}_GRID (a grid)")
            elif isinstance(param, (table.Output, table.TableOutput, table.Folder)):
                dest = self._destination(param, parameters, context)
                if dest:
                    a[key] = dest
        return a, inputs, record

    def _destination(self, param, parameters, context):
        if isinstance(param, table.Output):
            return self.parameterAsOutputLayer(parameters, param.name, context)
        if isinstance(param, table.TableOutput):
            return self.parameterAsFileOutput(parameters, param.name, context)
        return self.parameterAsString(parameters, param.name, context) if _given(parameters, param.name) else ""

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
        for param in self._row.parameters:
            if isinstance(param, table.Value):
                value = results.get(param.name)
                outputs[param.name] = value
                feedback.pushInfo(f"{param.label}: {value:.15g}" if isinstance(value, float) else
                                  f"{param.label}: {value}")
                continue
            if not isinstance(param, (table.Output, table.TableOutput, table.Folder)):
                continue
            dest = a.get(param.name.lower())
            if not dest:
                continue
            if results.get(param.name) is None:
                raise QgsProcessingException(f"{param.name} is not given by this run (see the algorithm's help)")
            planned.append((param, dest))
        for param, dest in planned:
            if os.path.exists(dest) and not (os.path.isfile(dest) or os.path.isdir(dest)):
                raise QgsProcessingException(f"{param.name}: {dest} is a device, FIFO or socket, not a file to "
                                             "write")
            for source in inputs:
                if os.path.exists(dest) and os.path.exists(source) and os.path.samefile(dest, source):
                    raise QgsProcessingException(f"{param.name}: {dest} is an input of the run; choose another file")
        written = []
        try:
            for param, dest in planned:
                value = results[param.name]
                if isinstance(param, table.Output):
                    self._write_raster(ts, dest, value, param, record)
                    written.append(dest)
                    styles.attach(context, dest, param.style, param.label)
                elif isinstance(param, table.TableOutput):
                    _write_text(dest, value)
                    written.append(dest)
                else:
                    os.makedirs(dest, exist_ok=True)
                    for percent, grid in value.items():
                        path = os.path.join(dest, f"quantile-{percent}.tif")
                        self._write_raster(ts, path, grid, table.Output(param.name, param.label,
                                                                        "critical-rainfall-quantile"), record)
                        written.append(path)
                outputs[param.name] = dest
        except (ValueError, OSError) as error:
            for path in written:
                _remove_quietly(path)
            raise QgsProcessingException(f"{self._row.subcommand}: {error}") from None
        return outputs

    def _write_raster(self, ts, dest, raster, param, record):
        ext = os.path.splitext(dest)[1].lower()
        driver = None
        if ext not in (".asc", ".grd", ".tif", ".tiff"):
            driver = QgsRasterFileWriter.driverForExtension(ext.lstrip(".")) or None
        parameters = {k: v for k, v in record.items() if not isinstance(v, bool) or v}
        if param.kind == "stability-class":
            # Codes 0 to 7, 0 the nodata: exact in 32-bit cells.
            ts.write(dest, raster, kind=param.kind, parameters=parameters, driver=driver, float32=True)
        else:
            ts.write(dest, raster, kind=param.kind, parameters=parameters, driver=driver)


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
