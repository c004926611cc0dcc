#pragma once
// The families of functions of the extension module, each bound by its own file.
#include <pybind11/pybind11.h>

namespace tspy {

void bindFiles(pybind11::module_& m);
void bindTerrain(pybind11::module_& m);
void bindStability(pybind11::module_& m);
void bindModel(pybind11::module_& m);
void bindProbability(pybind11::module_& m);
void bindCalibration(pybind11::module_& m);
void bindChecks(pybind11::module_& m);

}  // namespace tspy
