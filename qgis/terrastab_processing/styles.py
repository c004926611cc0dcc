"""How the outputs look when QGIS loads them: log10(q/T) in the seven stability
classes of terrastab-ops map, the class raster with the classes' colours and names,
the hillshade in greys."""

import math

from qgis.core import (QgsColorRampShader, QgsContrastEnhancement, QgsPalettedRasterRenderer,
                       QgsProcessingLayerPostProcessorInterface, QgsRasterShader, QgsSingleBandGrayRenderer,
                       QgsSingleBandPseudoColorRenderer)
from qgis.PyQt.QtGui import QColor


def class_bounds(terrastab):
    """The lowest value of each class from the second to the last, found from
    terrastab.stability_classes itself (each lower bound belongs to its class), so
    the colours follow the package's table of classes."""
    import numpy as np

    def code(v):
        return int(terrastab.stability_classes(np.array([[v]], dtype=np.float64))[0, 0])

    bounds = []
    lo = -10.0
    for k in range(2, len(terrastab.STABILITY_CLASSES) + 1):
        hi = 10.0
        if code(hi) < k:
            raise ValueError(f"class {k} holds no value up to +10")
        a = lo  # code(a) < k <= code(hi)
        while math.nextafter(a, hi) != hi:
            mid = (a + hi) / 2.0
            if mid in (a, hi):
                mid = math.nextafter(a, hi)
            if code(mid) >= k:
                hi = mid
            else:
                a = mid
        bounds.append(hi)
        lo = hi
    return bounds


def qovert_shader(terrastab):
    """A discrete colour ramp of log10(q/T): each item holds the values up to its
    own, so a class ends just below the next class's lowest value."""
    classes = terrastab.STABILITY_CLASSES
    tops = [math.nextafter(b, -math.inf) for b in class_bounds(terrastab)] + [math.inf]
    ramp = QgsColorRampShader(-10.0, 10.0)
    ramp.setColorRampType(QgsColorRampShader.Discrete)
    ramp.setColorRampItemList([QgsColorRampShader.ColorRampItem(top, QColor(c.colour), f"{c.name} ({c.range})")
                               for top, c in zip(tops, classes)])
    ramp.setClip(False)
    return ramp


def qovert_renderer(layer, terrastab):
    shader = QgsRasterShader()
    shader.setRasterShaderFunction(qovert_shader(terrastab))
    return QgsSingleBandPseudoColorRenderer(layer.dataProvider(), 1, shader)


def classes_renderer(layer, terrastab):
    classes = [QgsPalettedRasterRenderer.Class(c.code, QColor(c.colour), f"{c.name} ({c.range})")
               for c in terrastab.STABILITY_CLASSES]
    return QgsPalettedRasterRenderer(layer.dataProvider(), 1, classes)


def hillshade_renderer(layer, terrastab):
    renderer = QgsSingleBandGrayRenderer(layer.dataProvider(), 1)
    contrast = QgsContrastEnhancement(layer.dataProvider().dataType(1))
    contrast.setContrastEnhancementAlgorithm(QgsContrastEnhancement.StretchToMinimumMaximum)
    contrast.setMinimumValue(1.0)
    contrast.setMaximumValue(255.0)
    renderer.setContrastEnhancement(contrast)
    return renderer


RENDERERS = {"qovert": qovert_renderer, "classes": classes_renderer, "hillshade": hillshade_renderer}


class Styler(QgsProcessingLayerPostProcessorInterface):
    """Gives a loaded output its renderer."""

    def __init__(self, make):
        super().__init__()
        self._make = make

    def postProcessLayer(self, layer, context, feedback):
        import terrastab
        if layer is not None and layer.isValid():
            layer.setRenderer(self._make(layer, terrastab))
            layer.triggerRepaint()


# One post-processor per style for the life of the plugin: QGIS keeps only a
# pointer to it until the layer is loaded, after the algorithm object is gone.
STYLERS = {name: Styler(make) for name, make in RENDERERS.items()}


def attach(context, path, style, name):
    """Loads the output with its style when QGIS loads it into a project."""
    if not context.willLoadLayerOnCompletion(path):
        return
    details = context.layerToLoadOnCompletionDetails(path)
    details.name = name
    if style:
        details.setPostProcessor(STYLERS[style])
