"""terrastab's QGIS plugin: a Processing provider whose algorithms call the terrastab
Python package in QGIS's own Python (terrastab:slope, terrastab:pipelinecohesive, ...).

The folder is named apart from the Python package (terrastab) so that the plugin
folder on QGIS's path never hides the package it calls."""


def classFactory(iface):
    from .plugin import TerrastabPlugin
    return TerrastabPlugin(iface)
