#pragma once
// The number options of terrastab-ops are those every command-line program of the
// project shares (options/number_options.h).
#include "options/number_options.h"

namespace ops_cli {

using options::addDecimal;
using options::addMaxPasses;
using options::addWhole;
using options::parseDecimal;
using options::parseWhole;

}  // namespace ops_cli
