"""The terrastab Processing provider: the algorithms of the table."""

from qgis.core import QgsProcessingProvider

from . import table
from .algorithm import TerrastabAlgorithm


class TerrastabProvider(QgsProcessingProvider):
    def id(self):
        return "terrastab"

    def name(self):
        return "terrastab"

    def longName(self):
        return "terrastab: terrain analysis and shallow-landslide stability"

    def loadAlgorithms(self):
        for row in table.ALGORITHMS:
            self.addAlgorithm(TerrastabAlgorithm(row))
